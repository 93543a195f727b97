// Helpers for the link, registry and reply tests: frames and payloads made by
// hand, and the terminal's ends of the two pipes: plain sockets, or on Windows
// the servers of the named pipes themselves.
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/frame.hpp"
#include "core/pipe_writer.hpp"
#include "core/reply_decode.hpp"
#include "core/runtime.hpp"
#include "platform/pipe.hpp"
#include "wire_bytes.hpp"

namespace halvex::test {

inline void put_varint(Bytes& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

// A prefixed section around the given record bytes.
inline Bytes prefixed(const Bytes& record) {
    Bytes out{0x08};
    put_varint(out, record.size());
    return out + record;
}

// The prefixed ServiceMessage of an incoming payload.
inline Bytes service_message(std::int64_t kind, std::uint64_t request_id = 0,
                             std::optional<std::string> name = std::nullopt) {
    Bytes record;
    if (request_id != 0) {
        record.push_back(0x30);
        put_varint(record, request_id);
    }
    record.push_back(0x38);
    put_varint(record, static_cast<std::uint64_t>(kind));
    if (name) {
        record.push_back(0x42);
        put_varint(record, name->size());
        record.insert(record.end(), name->begin(), name->end());
    }
    return prefixed(record);
}

inline Bytes status_section(std::int32_t code, const std::string& text = "") {
    return encode_status_response(Status{code, text, 0});
}

// A whole incoming frame; length overrides the header's length field.
inline Bytes frame_bytes(const Bytes& payload, std::optional<std::uint32_t> length = std::nullopt) {
    Bytes out(FRAME_HEADER_SIZE, 0);
    FrameHeader h;
    h.length = length.value_or(static_cast<std::uint32_t>(FRAME_HEADER_SIZE + payload.size()));
    h.frame_type = FRAME_REMOTE_CALL;
    write_frame_header(out.data(), h);
    return out + payload;
}

inline Bytes reply_frame(std::uint64_t id, const Bytes& body) {
    return frame_bytes(service_message(2, id) + body);
}

#if defined(_WIN32)

inline std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A server instance of the named pipe, as the terminal creates it: byte mode,
// local clients only, overlapped so that a read and a write may wait at once.
inline HANDLE create_pipe_server(PipeName name, DWORD max_instances = PIPE_UNLIMITED_INSTANCES) {
    return ::CreateNamedPipeW(wide(pipe_path(name)).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                              max_instances, 64 * 1024, 64 * 1024, 0, nullptr);
}

// One overlapped read or write on a server handle, waited for: the bytes moved,
// 0 at the end of the stream or on failure.
inline std::size_t server_io(HANDLE pipe, bool write, void* data, std::size_t n) {
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD len = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 20));
    DWORD done = 0;
    BOOL ok = write ? ::WriteFile(pipe, data, len, nullptr, &ov) : ::ReadFile(pipe, data, len, nullptr, &ov);
    if (ok || ::GetLastError() == ERROR_IO_PENDING) ok = ::GetOverlappedResult(pipe, &ov, &done, TRUE);
    ::CloseHandle(ov.hEvent);
    return ok ? done : 0;
}

// One pipe served under its real name: the terminal's end is the server
// instance the test creates, the module's end the client that the pipe layer
// opens on ctx, unless the module's own start-up is left to open it.
struct PipePair {
    PipeStream module;
    HANDLE terminal = INVALID_HANDLE_VALUE;

    PipePair(asio::io_context& ctx, PipeName name, bool open_module = true) : module(ctx) {
        terminal = create_pipe_server(name);
        EXPECT_NE(terminal, INVALID_HANDLE_VALUE) << ::GetLastError();
        if (!open_module) return;
        OpenedPipe opened = open_pipe(ctx, name);
        EXPECT_TRUE(opened.ok()) << opened.error.to_string();
        if (!opened.ok()) return;
        module = std::move(*opened.stream);
        // The client is in already: the instance reports itself connected
        // (and the call does not wait on ov).
        OVERLAPPED ov{};
        EXPECT_FALSE(::ConnectNamedPipe(terminal, &ov));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    }
    ~PipePair() { close_terminal(); }
    PipePair(const PipePair&) = delete;
    PipePair& operator=(const PipePair&) = delete;

    void close_terminal() {
        if (terminal != INVALID_HANDLE_VALUE) ::CloseHandle(terminal);
        terminal = INVALID_HANDLE_VALUE;
    }

    // The terminal's end stops both ways: the client's pending and later
    // operations fail, and a read on this end returns the end of the stream.
    void hang_up() const {
        if (terminal != INVALID_HANDLE_VALUE) ::DisconnectNamedPipe(terminal);
    }

    bool send(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            auto* at = const_cast<std::uint8_t*>(bytes.data() + done);
            std::size_t n = server_io(terminal, true, at, bytes.size() - done);
            if (n == 0) return false;
            done += n;
        }
        return true;
    }

    // What the module wrote, at most n bytes; 0 at the end of the stream.
    std::size_t recv_some(std::uint8_t* data, std::size_t n) const { return server_io(terminal, false, data, n); }

    std::optional<Bytes> recv_exact(std::size_t n) const {
        Bytes out(n);
        std::size_t done = 0;
        while (done < n) {
            std::size_t got = server_io(terminal, false, out.data() + done, n - done);
            if (got == 0) return std::nullopt;
            done += got;
        }
        return out;
    }
#else

// One pipe: the module's end as a PipeStream on ctx, the terminal's end as a
// plain blocking socket; the two ends of a socket pair, under no name.
struct PipePair {
    PipeStream module;
    int terminal = -1;

    PipePair(asio::io_context& ctx, PipeName) : module(ctx) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        module.assign(asio::local::stream_protocol(), fds[0]);
        terminal = fds[1];
    }
    ~PipePair() { close_terminal(); }
    PipePair(const PipePair&) = delete;
    PipePair& operator=(const PipePair&) = delete;

    void close_terminal() {
        if (terminal >= 0) ::close(terminal);
        terminal = -1;
    }

    // The terminal's end stops both ways, while another thread may still be
    // inside a read of it (which then returns the end of the stream).
    void hang_up() const {
        if (terminal >= 0) ::shutdown(terminal, SHUT_RDWR);
    }

    bool send(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(terminal, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // What the module wrote, at most n bytes; 0 at the end of the stream.
    std::size_t recv_some(std::uint8_t* data, std::size_t n) const {
        for (;;) {
            const ssize_t got = ::recv(terminal, data, n, 0);
            if (got < 0 && errno == EINTR) continue;
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    }

    // Exactly n bytes, or nullopt at the end of the stream.
    std::optional<Bytes> recv_exact(std::size_t n) const {
        Bytes out(n);
        std::size_t done = 0;
        while (done < n) {
            ssize_t got = ::recv(terminal, out.data() + done, n - done, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return std::nullopt;
            done += static_cast<std::size_t>(got);
        }
        return out;
    }

#endif

    // One whole frame the module wrote, or nullopt at the end of the stream.
    std::optional<Bytes> recv_frame() const {
        auto head = recv_exact(FRAME_HEADER_SIZE);
        if (!head) return std::nullopt;
        FrameHeader h = read_frame_header(head->data());
        if (h.length < FRAME_HEADER_SIZE) return std::nullopt;
        auto rest = recv_exact(h.length - FRAME_HEADER_SIZE);
        if (!rest) return std::nullopt;
        return *head + *rest;
    }

    // True when the module has closed its end: the stream ends.
    bool ended_by_module() const {
        return !recv_exact(1).has_value();
    }

    // Reads and drops what the module wrote until its end closes.
    void drain_to_end() const {
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (recv_some(buffer.data(), buffer.size()) > 0) {
        }
    }
};

#if !defined(_WIN32)
// Fills the pipe from the module's end until it takes nothing more, so that
// the module's next write finds it full; the terminal reads the returned
// number of filler bytes before the module's frames.
inline std::size_t fill_until_full(PipeStream& module) {
    std::size_t filled = 0;
    const Bytes chunk(4096, 0xEE);
    for (const std::size_t size : {chunk.size(), std::size_t{1}}) {
        for (;;) {
            const ssize_t n = ::send(module.native_handle(), chunk.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0) break;
            filled += static_cast<std::size_t>(n);
        }
    }
    return filled;
}
#endif

// Polls until done() holds, for at most bound: false if it never did.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Ends a test runtime's work on a writer before either goes: the slot is
// emptied, a write after that waits in line behind whatever still holds the
// writer's lock (the pipe's close has run once it is through), then the
// runtime's workers are stopped, so that none of its tasks touches the
// writer, or the next test's writer built at the same address, once it is
// gone.
inline void finish_writer(Runtime& rt, PipeWriter& writer) {
    writer.clear();
    auto through = std::make_shared<std::promise<void>>();
    std::future<void> passed = through->get_future();
    writer.async_write(std::span<const std::uint8_t>{}, [through](bool) { through->set_value(); });
    EXPECT_EQ(passed.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the writer's lock is kept";
    rt.stop();
}

// A writer whose slot holds the module's end of a pipe; the test holds the
// other. Filled first (not on Windows), the pipe takes nothing until the
// terminal has read the filler.
struct WiredWriter {
    // on_broken goes into the slot with the pipe (see PipeWriter::install).
    explicit WiredWriter(std::size_t workers, bool filled = false, std::function<void()> on_broken = {})
        : rt(workers), pipe(rt.context(), PipeName::HalvexRead) {
#if !defined(_WIN32)
        if (filled) filler = fill_until_full(pipe.module);
#else
        (void)filled;
#endif
        writer.install(std::move(pipe.module), std::move(on_broken));
    }
    ~WiredWriter() { finish_writer(rt, writer); }
    WiredWriter(const WiredWriter&) = delete;
    WiredWriter& operator=(const WiredWriter&) = delete;

    Runtime rt;
    PipePair pipe;
    PipeWriter writer;
    std::size_t filler = 0;  // filler bytes ahead of the module's frames
};

}  // namespace halvex::test
