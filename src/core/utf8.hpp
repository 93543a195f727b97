// Reading UTF-8 text character by character, for the texts the module
// matches or scans itself (time patterns, names read in any letter case).
#pragma once

#include <cstddef>
#include <string_view>

namespace halvex::utf8 {

// A malformed byte reads as a value no text character can equal.
inline constexpr char32_t MALFORMED_BYTE = 0x110000;

// Reads the UTF-8 character at pos without moving; len receives its byte count.
inline char32_t peek_char(std::string_view s, std::size_t pos, std::size_t& len) noexcept {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || pos + n > s.size()) {
        len = 1;
        return MALFORMED_BYTE + b0;
    }
    char32_t c = n == 1 ? b0 : b0 & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            len = 1;
            return MALFORMED_BYTE + b0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    len = n;
    return c;
}

inline std::size_t count_chars(std::string_view s) noexcept {
    std::size_t count = 0;
    for (std::size_t pos = 0, len = 0; pos < s.size(); pos += len, ++count) peek_char(s, pos, len);
    return count;
}

struct CharCursor {
    std::string_view s;
    std::size_t pos = 0;

    bool done() const noexcept { return pos >= s.size(); }
    char32_t peek() const noexcept {
        if (done()) return 0;
        std::size_t len = 0;
        return peek_char(s, pos, len);
    }
    char32_t next() noexcept {
        if (done()) return 0;
        std::size_t len = 0;
        const char32_t c = peek_char(s, pos, len);
        pos += len;
        return c;
    }
};

}  // namespace halvex::utf8
