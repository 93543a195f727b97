// Byte-building helpers for the codec tests: hex("08 96 01") + text("abc").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::test {

using Bytes = std::vector<std::uint8_t>;

// Reads pairs of hex digits and skips every other character, so spaces are ignored. A trailing odd
// digit is dropped, so "08 9" gives the single byte 0x08.
inline Bytes hex(std::string_view s) {
    Bytes out;
    int hi = -1;
    for (char c : s) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        // hi holds the pending high nibble, or -1 when there is none.
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The left operand is taken by value and the right one is appended to it.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives uppercase, space-separated output that hex reads back: {0x08, 0x96} becomes "08 96".
inline std::string to_hex(const Bytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i) out += ' ';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

}  // namespace halvex::test
