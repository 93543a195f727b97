// The terminal pipe link: the task that opens both pipes at start-up, then
// reads every incoming frame and routes it (replies to the pending-call
// registry, pushed messages to the push dispatcher), and that fails every
// waiting call when the link ends. Outgoing frames go through the writer slot
// (core/pipe_writer.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/pipe.hpp"

namespace halvex {

class PipeWriter;

// Starts the link task on RUNTIME and blocks until it has placed the writer
// pipe in the writer slot or stopped. Without a terminal it reports
// "连接 HVX 失败！" on standard error and the module stays unconnected.
void spawn_pipe_link();

// The largest incoming frame the link accepts. The length field could ask for
// up to 4 GiB; a frame beyond this ends the link like a malformed one, before
// anything is allocated for it.
inline constexpr std::uint32_t MAX_INCOMING_FRAME = 1u << 30;

// Receives every pushed message (kind other than reply), one at a time, on the
// link's thread: the message's type name and its body, the bytes of its own
// frame after the message header (valid until it returns; a decoder reads
// within them and nothing of the next frame). It must not fail or block: the
// link reads no further frame until it returns. The default ignores every
// push.
using PushDispatcher = void (*)(std::string name, std::span<const std::uint8_t> body);
void set_push_dispatcher(PushDispatcher dispatcher) noexcept;

// Routes one whole incoming frame (header included): a reply to the call
// registered under its request id, a push to the push dispatcher. False when
// the frame is malformed (shorter than a header, a header that does not
// decode or that its payload cannot hold, a kind outside 0 to 5, a push
// without a name): the link must end.
bool route_incoming_frame(std::span<const std::uint8_t> frame);

// Starts the link on its two pipes: write_pipe goes into writer's slot
// together with what ends the link when a write on it breaks off, then the
// reader starts on read_pipe's executor (a write that broke off before the
// reader's start ends it at its first read). A start that fails (for want of
// memory) throws and leaves the slot empty.
//
// The reader reads and routes frames until end of stream, a read error, a
// malformed frame or a write through writer that broke off part-way. Then
// the link ends: the writer's slot is emptied first, so that no later call
// can write and then wait for ever, every pending call fails with
// "调用接口失败，和HVX断开连接！", the read pipe is closed and on_end (if any)
// runs.
void start_link(PipeStream read_pipe, PipeStream write_pipe, PipeWriter& writer, std::function<void()> on_end = {});

// The link belongs to the process that made the process-wide writer (the
// one that loaded the module). In any other, a fork child however it was
// forked, the link and the runtimes' threads stayed with that process: every
// call fails at once as not connected, log lines are dropped, and the end of
// the process waits for nothing. Nothing of the parent's link is touched:
// its locks may have been held by threads that do not exist here, and its
// pipes are still the parent's.
//
// The interpreter's fork hook also marks its child (forget_link_after_fork,
// on the child's one thread), which a child's own children inherit: one of
// them that happened to get the ended parent's process id is still known.
void forget_link_after_fork() noexcept;
// True in such a process.
bool link_forgotten() noexcept;

}  // namespace halvex
