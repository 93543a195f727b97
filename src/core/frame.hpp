// Frames: the 24-byte header and payload that cross the pipes in both
// directions, and the outgoing frame record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace halvex {

inline constexpr std::uint16_t FRAME_REMOTE_CALL = 1001;
inline constexpr std::uint16_t FRAME_LOG_RECORD = 5001;
inline constexpr std::uint16_t FRAME_SUBSCRIBE_TOPIC_1 = 6002;
inline constexpr std::uint16_t FRAME_SUBSCRIBE_TOPIC_2 = 6004;
inline constexpr std::uint16_t FRAME_UNSUBSCRIBE_TOPIC = 6005;
inline constexpr std::uint16_t FRAME_TASK_ID = 9999;

inline constexpr std::size_t FRAME_HEADER_SIZE = 24;
// The header's length field counts the header too, so this is the largest
// payload whose frame length still fits in a u32.
inline constexpr std::size_t FRAME_PAYLOAD_MAX = 0xFFFF'FFFFu - FRAME_HEADER_SIZE;

// Little-endian on the wire, whatever the host: bytes 16..23 are reserved,
// written as zero and never read.
struct FrameHeader {
    std::uint32_t length = 0;     // whole frame, header included
    std::uint16_t fixed_one = 1;  // always 1 in frames the module sends
    std::uint16_t frame_type = 0;
    std::uint64_t id = 0;         // request id, or the task id for FRAME_TASK_ID
};

// Writes the 24 header bytes at out (reserved bytes zeroed).
void write_frame_header(std::uint8_t* out, const FrameHeader& header) noexcept;
// Reads the header fields from 24 bytes at in.
FrameHeader read_frame_header(const std::uint8_t* in) noexcept;

// An outgoing frame: one buffer of exactly the frame's length, the header
// already written, the payload area behind it left for the caller to fill.
struct Frame {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t payload_len = 0;

    std::size_t size() const noexcept { return FRAME_HEADER_SIZE + payload_len; }
    std::span<const std::uint8_t> data() const noexcept { return {bytes.get(), size()}; }
};

// Makes a frame for a payload of payload_len bytes. A payload too long for the
// u32 length field (more than FRAME_PAYLOAD_MAX bytes) is refused before
// anything is allocated: the result is empty and nothing may be sent.
// The length is taken in 64 bits, so a measured size near 4 GiB cannot wrap
// into a short frame where size_t is narrower.
[[nodiscard]] std::optional<Frame> new_frame(std::uint64_t payload_len, std::uint16_t frame_type,
                                             std::uint64_t id);

// The payload area of an outgoing frame (offset 24 to the end), to be filled exactly.
std::span<std::uint8_t> frame_body_mut(Frame& frame) noexcept;

// The bytes after the header of a received frame; empty for a buffer too short
// to be a frame.
std::span<const std::uint8_t> frame_payload(std::span<const std::uint8_t> frame) noexcept;

}  // namespace halvex
