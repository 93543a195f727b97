// Stream reader over a byte span. Nothing is copied except the texts that a
// caller asks for; every length is checked against the bytes that remain
// before anything is allocated or skipped.
//
// A limit confines reading to the next n bytes (a nested message, a section).
// Limits nest: push_limit returns the one in force and pop_limit restores it.
// The end of input is the earlier of the limit and the end of the bytes, so a
// limit may claim more bytes than the span holds; a value that then breaks
// off fails with "Unexpected EOF", a length beyond the limit itself with
// "Truncated message".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "wire/error.hpp"
#include "wire/wire_types.hpp"

namespace halvex::wire {

using Limit = std::uint64_t;

class Reader {
public:
    static constexpr std::uint32_t RECURSION_LIMIT = 100;
    static constexpr Limit NO_LIMIT = ~Limit{0};

    explicit Reader(std::span<const std::uint8_t> bytes) noexcept
        : data_(bytes.data()), size_(bytes.size()) {}

    // True at the limit in force or at the end of the bytes.
    bool at_end() const noexcept { return pos_ >= end(); }
    std::size_t position() const noexcept { return pos_; }
    // The bytes up to the limit in force (or the end of the bytes), for a
    // caller that reads a run of values itself and then advances past them.
    std::span<const std::uint8_t> available() const noexcept {
        return {data_ + pos_, pos_ < end() ? end() - pos_ : 0};
    }
    void advance(std::size_t n) noexcept { pos_ += n; }
    std::span<const std::uint8_t> rest() const noexcept { return {data_ + pos_, size_ - pos_}; }

    // A tag: a varint of at most five bytes whose value fits 32 bits.
    Error read_tag(std::uint32_t& tag) noexcept {
        std::uint64_t v = 0;
        if (short_varint(v)) {
            tag = static_cast<std::uint32_t>(v);
            return OK;
        }
        return read_tag_slow(tag);
    }
    // Reads the next tag only when it is `tag` (in any encoding), so that a
    // run of one repeated field is read without going back to the field
    // lookup; otherwise, and at the end, nothing is read and false comes back.
    bool take_tag(std::uint32_t tag) noexcept {
        const std::size_t stop = end();
        if (pos_ < stop && data_[pos_] < 0x80) {
            if (data_[pos_] != tag) return false;
            ++pos_;
            return true;
        }
        if (pos_ + 1 < stop && data_[pos_ + 1] < 0x80) {
            if ((std::uint32_t{data_[pos_] & 0x7Fu} | std::uint32_t{data_[pos_ + 1]} << 7) != tag) return false;
            pos_ += 2;
            return true;
        }
        return take_tag_slow(tag);
    }

    Error read_varint64(std::uint64_t& out) noexcept {
        if (short_varint(out)) return OK;
        return read_varint64_slow(out);
    }
    // A varint that must fit 32 bits ("Value too large for u32: v").
    Error read_varint32(std::uint32_t& out) noexcept {
        std::uint64_t v = 0;
        if (auto e = read_varint64(v)) return e;
        if (v > 0xFFFF'FFFFu) return Error::of(ErrorKind::u32_overflow, v);
        out = static_cast<std::uint32_t>(v);
        return OK;
    }
    Error read_uint32(std::uint32_t& out) noexcept { return read_varint32(out); }
    Error read_uint64(std::uint64_t& out) noexcept { return read_varint64(out); }
    // A 64-bit varint that must lie in the signed 32-bit range.
    Error read_int32(std::int32_t& out) noexcept {
        std::uint64_t v = 0;
        if (auto e = read_varint64(v)) return e;
        auto s = static_cast<std::int64_t>(v);
        if (s < INT32_MIN || s > INT32_MAX) return Error::of(ErrorKind::i32_overflow, v);
        out = static_cast<std::int32_t>(s);
        return OK;
    }
    Error read_int64(std::int64_t& out) noexcept {
        std::uint64_t v = 0;
        if (auto e = read_varint64(v)) return e;
        out = static_cast<std::int64_t>(v);
        return OK;
    }
    // Any non-zero varint is true.
    Error read_bool(bool& out) noexcept {
        std::uint64_t v = 0;
        if (auto e = read_varint64(v)) return e;
        out = v != 0;
        return OK;
    }
    Error read_fixed32(std::uint32_t& out) noexcept {
        std::uint8_t b[4];
        if (auto e = take(b, 4)) return e;
        out = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
              std::uint32_t{b[3]} << 24;
        return OK;
    }
    Error read_fixed64(std::uint64_t& out) noexcept {
        std::uint8_t b[8];
        if (auto e = take(b, 8)) return e;
        out = 0;
        for (int i = 7; i >= 0; --i) out = out << 8 | b[i];
        return OK;
    }
    Error read_float(float& out) noexcept {
        std::uint32_t bits = 0;
        if (auto e = read_fixed32(bits)) return e;
        std::memcpy(&out, &bits, 4);
        return OK;
    }
    Error read_double(double& out) noexcept {
        std::uint64_t bits = 0;
        if (auto e = read_fixed64(bits)) return e;
        std::memcpy(&out, &bits, 8);
        return OK;
    }

    // A length-delimited value as a view into the input (no copy).
    Error read_bytes(std::string_view& out) noexcept;
    // A length-delimited value validated as UTF-8, as a view into the input.
    Error read_text_view(std::string_view& out) noexcept;
    // The same, copied into out. On a failure out keeps what it held.
    Error read_text(std::string& out) {
        std::string_view v;
        if (auto e = read_text_view(v)) return e;
        out.assign(v.data(), v.size());
        return OK;
    }

    // Confines reading to the next length bytes; fails (limit_overflow) when
    // that reaches past the limit in force. saved receives the limit to restore.
    Error push_limit(std::uint64_t length, Limit& saved) noexcept {
        if (length > limit_ - pos_) return Error::of(ErrorKind::limit_overflow);
        saved = limit_;
        limit_ = pos_ + length;
        return OK;
    }
    void pop_limit(Limit saved) noexcept { limit_ = saved; }
    Limit limit() const noexcept { return limit_; }

    // Skips the value of a field whose tag was just read, by its wire type; a
    // group is skipped to its end marker, nested at most RECURSION_LIMIT deep.
    Error skip(std::uint32_t tag) noexcept;

    // Nesting depth of messages and groups, bounded by RECURSION_LIMIT.
    Error enter() noexcept {
        if (depth_ >= RECURSION_LIMIT) return Error::of(ErrorKind::over_recursion_limit);
        ++depth_;
        return OK;
    }
    void leave() noexcept { --depth_; }

private:
    std::size_t end() const noexcept { return limit_ < size_ ? static_cast<std::size_t>(limit_) : size_; }
    // A varint of one or two bytes (most tags and lengths), read inline;
    // false, with nothing read, for anything else.
    bool short_varint(std::uint64_t& out) noexcept {
        const std::size_t stop = end();
        if (pos_ < stop && data_[pos_] < 0x80) {
            out = data_[pos_++];
            return true;
        }
        if (pos_ + 1 < stop && data_[pos_ + 1] < 0x80) {
            out = std::uint64_t{data_[pos_] & 0x7Fu} | std::uint64_t{data_[pos_ + 1]} << 7;
            pos_ += 2;
            return true;
        }
        return false;
    }
    Error read_varint64_slow(std::uint64_t& out) noexcept;
    Error read_tag_slow(std::uint32_t& tag) noexcept;
    bool take_tag_slow(std::uint32_t tag) noexcept;
    // Copies n bytes out, or fails with "Unexpected EOF".
    Error take(std::uint8_t* out, std::size_t n) noexcept {
        if (end() - pos_ < n) return Error::of(ErrorKind::unexpected_eof);
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return OK;
    }
    // Checks that n bytes of a length-delimited value are there.
    Error check_length(std::uint64_t n) const noexcept;
    Error skip_group() noexcept;

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    Limit limit_ = NO_LIMIT;
    std::uint32_t depth_ = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) noexcept;

}  // namespace halvex::wire
