// Helpers for the link, registry and reply tests: frames and payloads made by
// hand, and the terminal's ends of the two pipes as plain sockets.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/frame.hpp"
#include "core/reply_decode.hpp"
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

// One pipe: the module's end as a PipeStream on ctx, the terminal's end as a
// plain blocking socket.
struct PipePair {
    PipeStream module;
    int terminal = -1;

    explicit PipePair(asio::io_context& ctx) : module(ctx) {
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
};

}  // namespace halvex::test
