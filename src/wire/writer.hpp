// Stream writer into a pre-sized span (the payload area of a frame). The size
// pass has already counted every byte, so a write that would not fit is a
// broken invariant: the writer then stops writing, keeps the span intact and
// reports it through ok().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "wire/wire_types.hpp"

namespace halvex::wire {

class Writer {
public:
    explicit Writer(std::span<std::uint8_t> out) noexcept : data_(out.data()), size_(out.size()) {}

    std::size_t position() const noexcept { return pos_; }
    std::size_t remaining() const noexcept { return size_ - pos_; }
    // False once a write did not fit (or fail() was called).
    bool ok() const noexcept { return ok_; }
    // Stops the writer: a broken invariant was found mid-write.
    void fail() noexcept { ok_ = false; }

    void write_varint64(std::uint64_t v) noexcept {
        std::uint8_t buf[10];
        std::size_t n = 0;
        while (v >= 0x80) {
            buf[n++] = static_cast<std::uint8_t>(v | 0x80);
            v >>= 7;
        }
        buf[n++] = static_cast<std::uint8_t>(v);
        write_raw(buf, n);
    }
    void write_varint32(std::uint32_t v) noexcept { write_varint64(v); }
    void write_tag(std::uint32_t number, WireType type) noexcept { write_varint32(make_tag(number, type)); }
    void write_raw(const void* bytes, std::size_t n) noexcept {
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return;
        }
        if (n != 0) std::memcpy(data_ + pos_, bytes, n);
        pos_ += n;
    }
    void write_raw(std::span<const std::uint8_t> bytes) noexcept { write_raw(bytes.data(), bytes.size()); }
    void write_fixed32(std::uint32_t v) noexcept {
        std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        write_raw(b, 4);
    }
    void write_fixed64(std::uint64_t v) noexcept {
        std::uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        write_raw(b, 8);
    }

    // Tag and value in one step.
    void write_int32(std::uint32_t number, std::int32_t v) noexcept {
        write_tag(number, WireType::varint);
        write_varint64(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
    }
    void write_int64(std::uint32_t number, std::int64_t v) noexcept {
        write_tag(number, WireType::varint);
        write_varint64(static_cast<std::uint64_t>(v));
    }
    void write_uint32(std::uint32_t number, std::uint32_t v) noexcept {
        write_tag(number, WireType::varint);
        write_varint64(v);
    }
    void write_uint64(std::uint32_t number, std::uint64_t v) noexcept {
        write_tag(number, WireType::varint);
        write_varint64(v);
    }
    void write_bool(std::uint32_t number, bool v) noexcept {
        write_tag(number, WireType::varint);
        write_varint64(v ? 1 : 0);
    }
    void write_double(std::uint32_t number, double v) noexcept {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        write_tag(number, WireType::fixed64);
        write_fixed64(bits);
    }
    void write_float(std::uint32_t number, float v) noexcept {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        write_tag(number, WireType::fixed32);
        write_fixed32(bits);
    }
    void write_text(std::uint32_t number, std::string_view s) noexcept {
        write_tag(number, WireType::length_delimited);
        write_varint64(s.size());
        write_raw(s.data(), s.size());
    }

private:
    std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace halvex::wire
