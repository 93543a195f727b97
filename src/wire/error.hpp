// Failures of the wire reader and of the message engine, as values.
//
// Every read operation returns an Error; a default-constructed one means
// success, so call sites read `if (auto e = r.read_int32(v)) return e;`.
// The class is [[nodiscard]]: a failure can't be dropped by accident.
#pragma once

#include <cstdint>
#include <string>

namespace halvex::wire {

enum class ErrorKind : std::uint8_t {
    none,
    unexpected_eof,        // a value cut short by the end of the input
    incorrect_varint,      // more than ten bytes, or a tenth byte above 1
    invalid_utf8,          // text that is not UTF-8
    i32_overflow,          // an int32 outside the signed 32-bit range
    u32_overflow,          // a 32-bit varint above 32 bits
    unexpected_wire_type,  // an end-group marker with no group open
    incorrect_tag,         // a tag with wire type 6 or 7 inside a skipped group
    truncated_message,     // a length that runs past the limit in force
    over_recursion_limit,  // groups or messages nested deeper than 100
    limit_overflow,        // a nested limit beyond the enclosing one
    malformed,             // a field tag with wire type 6 or 7
    internal,              // an unreadable tag or a nested limit that can't be set
    out_of_memory,         // storage for what was read could not be had
};

struct [[nodiscard]] Error {
    ErrorKind kind = ErrorKind::none;
    // The offending value of i32_overflow (as a signed 64-bit pattern) and of
    // u32_overflow.
    std::uint64_t value = 0;

    constexpr explicit operator bool() const noexcept { return kind != ErrorKind::none; }
    constexpr bool ok() const noexcept { return kind == ErrorKind::none; }
    constexpr bool is_internal() const noexcept { return kind == ErrorKind::internal; }

    // The text that reaches err_msg: the reader's own texts, "消息格式出错"
    // for wire types 6 and 7, "非法 protobuf 数据" for an internal failure.
    std::string message() const;

    static constexpr Error of(ErrorKind k, std::uint64_t v = 0) noexcept { return Error{k, v}; }
};

inline constexpr Error OK{};

}  // namespace halvex::wire
