// How a calling thread waits for the reply of its remote call.
//
// By default it sleeps until its reply slot is done. A host whose threads
// share a lock that others need while one of them waits (the interpreter)
// installs hooks: the thread lets go of the host before it blocks, takes it
// back after, and between slices of the wait asks the host whether the call
// is to be given up (a signal handler that raised). A call given up is
// withdrawn from the registry, so that its late reply is dropped, and ends by
// throwing CallAbandoned: the host has already recorded why. A wait that
// finds itself in the child of a fork (forked by what the host ran between
// slices) ends at once, the call failing as not connected, and touches
// nothing the call left with the parent.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/frame.hpp"
#include "core/reply_slot.hpp"

namespace halvex {

class PipeWriter;

struct CallWaitHooks {
    // Before the thread blocks: lets go of the host; what it returns is handed
    // to resume.
    void* (*suspend)() noexcept;
    // After the wait (or a slice of it): takes the host back. Not noexcept:
    // a host that is ending may end the thread here instead (the interpreter
    // does, through a forced unwind), and that unwind must pass through every
    // frame up to the thread's start.
    void (*resume)(void* state);
    // With the host taken back, between slices: true gives the call up.
    bool (*give_up)() noexcept;
};

// How often a waiting call asks give_up.
inline constexpr std::chrono::milliseconds CALL_WAIT_SLICE{50};

// Installs the hooks (nullptr: the plain wait). Set once, at start-up.
void set_call_wait_hooks(const CallWaitHooks* hooks) noexcept;

// The end of a call its host gave up.
struct CallAbandoned {};

// Waits for the slot of the call registered under id, with the host let go,
// and moves its result out. Throws CallAbandoned, after withdrawing the call,
// when the host gives it up.
ReplySlot::Taken wait_for_reply(ReplySlot& slot, std::uint64_t id);

// Sleeps for the duration, with the host let go, asking it between slices as
// a waiting call does (a caller that polls the terminal waits so between
// two polls). Throws CallAbandoned when the host gives the wait up.
void sleep_with_host_let_go(std::chrono::milliseconds duration);

// Writes the call's frame through writer, then waits as wait_for_reply does,
// letting go of the host once for both: the thread takes it back when the
// reply is in or a slice has passed, not between the write and the wait,
// which would queue it for the host behind the other threads only to let go
// of it again at once. A frame that did not go out fails the call as not
// connected. Given up while its frame is still in line for the pipe, the call
// takes the frame back; one being written is finished by the writer.
ReplySlot::Taken send_and_wait_for_reply(ReplySlot& slot, std::uint64_t id, PipeWriter& writer, Frame frame);

// Writes a frame that nothing answers, with the host let go, asking it between
// slices as a waiting call does; true when every byte went out. Throws
// CallAbandoned when the host gives the write up (the frame taken back as
// above).
bool write_with_host_let_go(PipeWriter& writer, Frame frame);

}  // namespace halvex
