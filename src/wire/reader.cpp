/*
 * Holds the reader's slow paths and its out-of-line members. It decodes varints longer than two
 * bytes, checks lengths against the limit and the input, and looks ahead for a repeated tag
 * without consuming it. It skips unknown fields, recursing into groups under the depth limit, and
 * validates text as strict UTF-8.
 */
#include "wire/reader.hpp"

namespace halvex::wire {

// Seven bits per byte, low bits first, at most ten bytes; e.g. 0x96 0x01 gives 0x16 | 1 << 7 =
// 150.
Error Reader::read_varint64_slow(std::uint64_t& out) noexcept {
    const std::size_t stop = end();
    std::uint64_t v = 0;
    for (unsigned i = 0; i < 10; ++i) {
        if (pos_ >= stop) return Error::of(ErrorKind::unexpected_eof);
        const std::uint8_t b = data_[pos_++];
        // The tenth byte holds only bit 63.
        if (i == 9 && b > 1) return Error::of(ErrorKind::incorrect_varint);
        v |= std::uint64_t{b & 0x7Fu} << (7 * i);
        if (b < 0x80) {
            out = v;
            return OK;
        }
    }
    return Error::of(ErrorKind::incorrect_varint);
}

Error Reader::read_tag_slow(std::uint32_t& tag) noexcept {
    const std::size_t start = pos_;
    std::uint64_t v = 0;
    if (auto e = read_varint64(v)) return e;
    // A value that fits 32 bits but is padded past five bytes, such as five 0x80 bytes then 0x00,
    // is still rejected.
    if (pos_ - start > 5) return Error::of(ErrorKind::incorrect_varint);
    if (v > 0xFFFF'FFFFu) return Error::of(ErrorKind::u32_overflow, v);
    tag = static_cast<std::uint32_t>(v);
    return OK;
}

bool Reader::take_tag_slow(std::uint32_t tag) noexcept {
    // Reads on a copy, so a mismatch or a failed read leaves the position where it was; only a
    // match moves it.
    Reader probe = *this;
    std::uint32_t next = 0;
    if (probe.at_end() || probe.read_tag(next) || next != tag) return false;
    pos_ = probe.pos_;
    return true;
}

Error Reader::check_length(std::uint64_t n) const noexcept {
    // The limit is tested first, so a length past both the limit and the input reports
    // truncated_message, not unexpected_eof.
    if (n > limit_ - pos_) return Error::of(ErrorKind::truncated_message);
    if (n > size_ - pos_) return Error::of(ErrorKind::unexpected_eof);
    return OK;
}

Error Reader::read_bytes(std::string_view& out) noexcept {
    std::uint32_t len = 0;
    if (auto e = read_varint32(len)) return e;
    if (auto e = check_length(len)) return e;
    // The view points into the caller's bytes and stays valid only as long as they do.
    out = std::string_view(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len;
    return OK;
}

Error Reader::read_text_view(std::string_view& out) noexcept {
    std::string_view v;
    if (auto e = read_bytes(v)) return e;
    if (!is_valid_utf8(v)) return Error::of(ErrorKind::invalid_utf8);
    out = v;
    return OK;
}

Error Reader::skip(std::uint32_t tag) noexcept {
    switch (static_cast<WireType>(tag_wire_type(tag))) {
        case WireType::varint: {
            std::uint64_t v;
            return read_varint64(v);
        }
        case WireType::fixed64:
            if (auto e = check_length(8)) return e;
            pos_ += 8;
            return OK;
        case WireType::length_delimited: {
            std::uint32_t len = 0;
            if (auto e = read_varint32(len)) return e;
            if (auto e = check_length(len)) return e;
            pos_ += len;
            return OK;
        }
        case WireType::start_group: return skip_group();
        case WireType::end_group: return Error::of(ErrorKind::unexpected_wire_type);
        case WireType::fixed32:
            if (auto e = check_length(4)) return e;
            pos_ += 4;
            return OK;
    }
    // Wire types 6 and 7 match no case and end up here.
    return Error::of(ErrorKind::incorrect_tag);
}

// Groups nest by recursion, bounded by the depth limit; a group that the
// input ends inside is cut short, not complete.
Error Reader::skip_group() noexcept {
    if (auto e = enter()) return e;
    // Starts as truncated, so input that ends before an end marker is reported that way.
    Error result = Error::of(ErrorKind::truncated_message);
    while (!at_end()) {
        std::uint32_t tag = 0;
        if (auto e = read_tag(tag)) {
            result = e;
            break;
        }
        const std::uint32_t type = tag_wire_type(tag);
        if (type == 4) {
            result = OK;
            break;
        }
        if (type > 5) {
            result = Error::of(ErrorKind::incorrect_tag);
            break;
        }
        if (auto e = skip(tag)) {
            result = e;
            break;
        }
    }
    // Runs on every path once enter succeeded, keeping the depth count balanced.
    leave();
    return result;
}

bool is_valid_utf8(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        // ASCII runs are the common case.
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const unsigned c = *p;
        std::size_t n;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0) lo = 0xA0;        // no overlong forms
            else if (c == 0xED) hi = 0x9F;   // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) lo = 0x90;        // no overlong forms
            else if (c == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
        } else {
            return false;
        }
        // The lead byte must be followed by n more bytes, so more than n must remain from p.
        if (static_cast<std::size_t>(end - p) <= n) return false;
        // Only the second byte has a narrowed range; the bytes after it just need the 10xxxxxx
        // pattern.
        if (p[1] < lo || p[1] > hi) return false;
        for (std::size_t i = 2; i <= n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += n + 1;
    }
    return true;
}

}  // namespace halvex::wire
