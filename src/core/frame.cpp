/*
 * Writes and reads frame headers as little-endian fields and builds outgoing frames in one buffer.
 * new_frame refuses oversize payloads, then allocates header plus payload and writes the header at
 * once, leaving the payload for the caller to fill through frame_body_mut. frame_payload slices
 * the payload off a received buffer.
 */
#include "core/frame.hpp"

namespace halvex {

namespace {

// Explicit byte stores keep the layout independent of host endianness and
// alignment; the compilers turn them into plain stores on x86.
void store_le(std::uint8_t* out, std::uint64_t value, unsigned width) noexcept {
    // Byte i takes bits 8i to 8i+7, so a length of 32 goes out as 20 00 00 00.
    for (unsigned i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t load_le(const std::uint8_t* in, unsigned width) noexcept {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= std::uint64_t{in[i]} << (8 * i);
    return value;
}

}  // namespace

void write_frame_header(std::uint8_t* out, const FrameHeader& header) noexcept {
    store_le(out, header.length, 4);
    store_le(out + 4, header.fixed_one, 2);
    store_le(out + 6, header.frame_type, 2);
    store_le(out + 8, header.id, 8);
    // The reserved bytes 16..23 are zeroed here and skipped by read_frame_header.
    store_le(out + 16, 0, 8);
}

FrameHeader read_frame_header(const std::uint8_t* in) noexcept {
    FrameHeader header;
    header.length = static_cast<std::uint32_t>(load_le(in, 4));
    header.fixed_one = static_cast<std::uint16_t>(load_le(in + 4, 2));
    header.frame_type = static_cast<std::uint16_t>(load_le(in + 6, 2));
    header.id = load_le(in + 8, 8);
    return header;
}

std::optional<Frame> new_frame(std::uint64_t payload_len, std::uint16_t frame_type, std::uint64_t id) {
    // Checked before the narrowing cast below, so a long payload cannot be truncated into a short
    // frame.
    if (payload_len > FRAME_PAYLOAD_MAX) return std::nullopt;
    Frame frame;
    frame.payload_len = static_cast<std::uint32_t>(payload_len);
    // The buffer is not zeroed: payload bytes hold nothing until the caller writes them. A payload
    // of 8 bytes gives a length field of 32.
    frame.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(frame.size());
    write_frame_header(frame.bytes.get(), FrameHeader{static_cast<std::uint32_t>(frame.size()), 1, frame_type, id});
    return frame;
}

std::span<std::uint8_t> frame_body_mut(Frame& frame) noexcept {
    return {frame.bytes.get() + FRAME_HEADER_SIZE, frame.payload_len};
}

std::span<const std::uint8_t> frame_payload(std::span<const std::uint8_t> frame) noexcept {
    // Only the buffer's size is checked, not the header's length field; everything after byte 24
    // is returned.
    if (frame.size() < FRAME_HEADER_SIZE) return {};
    return frame.subspan(FRAME_HEADER_SIZE);
}

}  // namespace halvex
