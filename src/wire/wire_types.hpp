// Wire-format basics shared by the reader, the writer and the engine.
#pragma once

#include <cstdint>

namespace halvex::wire {

enum class WireType : std::uint8_t {
    varint = 0,
    fixed64 = 1,
    length_delimited = 2,
    start_group = 3,
    end_group = 4,
    fixed32 = 5,
};

inline constexpr std::uint32_t MAX_FIELD_NUMBER = (1u << 29) - 1;

constexpr std::uint32_t make_tag(std::uint32_t number, WireType type) noexcept {
    return (number << 3) | static_cast<std::uint32_t>(type);
}
constexpr std::uint32_t tag_number(std::uint32_t tag) noexcept { return tag >> 3; }
constexpr std::uint32_t tag_wire_type(std::uint32_t tag) noexcept { return tag & 7u; }

// Bytes of the varint of v: one per started 7-bit group, at least one.
constexpr std::uint32_t varint_size(std::uint64_t v) noexcept {
    std::uint32_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// An int32 travels sign-extended to 64 bits: a negative value takes ten bytes.
constexpr std::uint32_t int32_size(std::int32_t v) noexcept {
    return varint_size(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

// Always from the field number: fields 16 and up take two bytes, 2048 and up three.
constexpr std::uint32_t tag_size(std::uint32_t number) noexcept { return varint_size(std::uint64_t{number} << 3); }

// A length-delimited value: the varint of its length, then the bytes.
constexpr std::uint64_t length_delimited_size(std::uint64_t len) noexcept { return varint_size(len) + len; }

}  // namespace halvex::wire
