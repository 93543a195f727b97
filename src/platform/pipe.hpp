// Client side of the terminal's two local pipes.
//
// On Windows these are named pipes opened with CreateFileW and driven by the
// I/O completion port of the io_context. Elsewhere each pipe is a Unix-domain
// stream socket named after the pipe's last component, in the directory given
// by HVX_PIPE_DIR (default /tmp); that variable exists only for this stand-in.
//
// Opening never waits: a missing or busy pipe fails at once with the system's
// error. Nor does it trust whoever serves the name: a pipe path that is a
// symbolic link, and a terminal that runs as another user (the listener's
// peer credentials; on Windows the owner of the pipe server's process), are
// refused with a PipeError of code 0 that names the pipe and the reason. PipeStream is an ordinary asio stream, so asio::async_read and
// asio::async_write (with any completion token, coroutines included) are the
// read and write operations; on POSIX a peer that has gone away shows up as an
// error of the write (EPIPE), never as SIGPIPE.
#pragma once

#include <asio/io_context.hpp>
#if defined(_WIN32)
#include <asio/windows/stream_handle.hpp>
#else
#include <asio/local/stream_protocol.hpp>
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace halvex {

#if defined(_WIN32)
using PipeStream = asio::windows::stream_handle;
#else
using PipeStream = asio::local::stream_protocol::socket;
#endif

// The names are the terminal's point of view.
enum class PipeName {
    HalvexWrite,  // "\\.\pipe\halvex_write": the terminal writes, the module reads
    HalvexRead,   // "\\.\pipe\halvex_read": the module writes, the terminal reads
};

// The pipe's full name as the system knows it: "\\.\pipe\halvex_write" on
// Windows, <HVX_PIPE_DIR>/halvex_write elsewhere. UTF-8.
std::string pipe_path(PipeName name);

// A system error: the native code (errno, or GetLastError() on Windows) and
// the system's own text for it, in UTF-8.
struct PipeError {
    int code = 0;
    std::string text;

    // "<text> (os error <code>)"
    std::string to_string() const;
};

// The system's error behind an error code that asio reported for a pipe.
PipeError pipe_error(const std::error_code& ec);

// The outcome of open_pipe: the stream, or the reason it could not be opened.
struct OpenedPipe {
    std::optional<PipeStream> stream;
    PipeError error;

    bool ok() const noexcept { return stream.has_value(); }
};

// Opens the pipe as a client for reading and writing and attaches it to ctx.
// Never blocks and never throws.
OpenedPipe open_pipe(asio::io_context& ctx, PipeName name) noexcept;

// Closes the pipe; errors are dropped. Pending operations complete with
// asio::error::operation_aborted.
void close_pipe(PipeStream& pipe) noexcept;

#if !defined(_WIN32)
// What write_available did: how many bytes went out, and whether an error
// (not a full pipe) stopped it.
struct WriteAttempt {
    std::size_t sent = 0;
    bool failed = false;
};

// Writes from the calling thread as many bytes as the pipe takes without
// waiting: all of them, or up to the point where it is full or an error
// stops the write. Interrupted system calls are retried.
WriteAttempt write_available(PipeStream& pipe, std::span<const std::uint8_t> bytes) noexcept;

#endif

// How much of what was written into the pipe its other end has yet to read,
// in the system's own count (it falls as that end reads), from any thread;
// nullopt where the system does not say (on Windows, or on an error).
std::optional<std::size_t> pipe_unread_by_peer(PipeStream& pipe) noexcept;

// Ends a write in progress on the pipe, from any thread and without
// allocating: it fails at once. Where the pipe is a socket it is shut down
// both ways, so every later operation on it fails too; a Windows pipe has its
// pending operations cancelled, and a later one is not stopped. The pipe
// stays open until closed. Errors are dropped.
void interrupt_pipe(PipeStream& pipe) noexcept;

}  // namespace halvex
