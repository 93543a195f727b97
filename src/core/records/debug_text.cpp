#include "core/records/debug_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "core/records/unicode_escape_table.hpp"

namespace halvex::records::debug {

namespace {

template <class F>
void append_float_impl(std::string& out, F value) {
    // NaN is written without a sign. The sign bit is emitted before the remaining cases, so
    // negative zero prints as -0.0 and negative infinity as -inf.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::signbit(value)) out += '-';
    const F magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        out += "inf";
        return;
    }
    if (magnitude == F(0)) {
        out += "0.0";
        return;
    }

    // to_chars without a precision gives the shortest digits that read back
    // as the same value of this width (nearest of them on a tie); the
    // scientific form hands them over as d.ddd and a decimal exponent.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // from_chars does not accept a leading '+', so it is stripped; a '-' is kept and parsed.
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    int sci_exp = 0;
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), sci_exp);

    const int n = static_cast<int>(digits.size());
    // For example, 123.45 gives 1.2345e+02, so digits is 12345, sci_exp is 2, k is 3 and n is 5,
    // and the k < n branch writes 123.45.
    const int k = sci_exp + 1;  // value = 0.<digits> * 10^k
    // Exponent form writes d.ddd, then 'e' and k - 1, so 1e20 comes out as 1e20, with no plus sign
    // or zero padding.
    if (magnitude >= F(1e16) || magnitude < F(1e-4)) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        append_int(out, k - 1);
    } else if (k <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-k), '0');
        out += digits;
    } else if (k < n) {
        out.append(digits, 0, static_cast<std::size_t>(k));
        out += '.';
        out.append(digits, static_cast<std::size_t>(k));
    } else {
        out += digits;
        out.append(static_cast<std::size_t>(k - n), '0');
        out += ".0";
    }
}

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one UTF-8 sequence at text[i]; a malformed one (bad lead, bad or
// missing continuation, overlong form, surrogate, beyond U+10FFFF) consumes
// one byte and yields U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        len = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return REPLACEMENT;
    }
    // A sequence cut off by the end of text is caught here, before any continuation byte past the
    // end is read.
    if (i + len > text.size()) {
        ++i;
        return REPLACEMENT;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return REPLACEMENT;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Only one byte is consumed on failure, so the bytes after it are read again as leads. C0 80
    // decodes to 0, below min 0x80, and yields U+FFFD; the lone 0x80 then fails the lead test and
    // yields a second U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return REPLACEMENT;
    }
    i += len;
    return cp;
}

// Inputs come from next_code_point and are therefore at most 0x10FFFF and never surrogates.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void append_int(std::string& out, std::int64_t value) {
    // 24 bytes hold the longest signed 64-bit value, which is 20 characters with its sign.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void append_uint(std::string& out, std::uint64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void append_float(std::string& out, double value) { append_float_impl(out, value); }
void append_float(std::string& out, float value) { append_float_impl(out, value); }

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

bool escapes_as_unicode(char32_t cp) noexcept {
    const CodeRange* begin = ESCAPED_RANGES;
    const CodeRange* end = ESCAPED_RANGES + ESCAPED_RANGE_COUNT;
    // upper_bound finds the first range that starts above cp, so only the range before it can
    // contain cp. This relies on ESCAPED_RANGES being sorted by first and having no overlapping
    // ranges.
    const CodeRange* it =
        std::upper_bound(begin, end, cp, [](char32_t c, const CodeRange& r) { return c < r.first; });
    return it != begin && cp <= std::prev(it)->last;
}

void append_text(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = next_code_point(text, i);
        switch (cp) {
            // continue leaves the switch and moves on to the next code point, skipping the escape
            // check below.
            case U'"': out += "\\\""; continue;
            case U'\\': out += "\\\\"; continue;
            case U'\0': out += "\\0"; continue;
            case U'\t': out += "\\t"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            default: break;
        }
        if (escapes_as_unicode(cp)) {
            static constexpr char HEX[] = "0123456789abcdef";
            char buf[8];
            int n = 0;
            for (char32_t v = cp; v != 0 || n == 0; v >>= 4) buf[n++] = HEX[v & 0xF];
            out += "\\u{";
            while (n > 0) out += buf[--n];
            out += '}';
        } else {
            append_utf8(out, cp);
        }
    }
    out += '"';
}

void append_optional_text(std::string& out, const std::optional<std::string>& text) {
    if (!text) {
        out += "None";
        return;
    }
    out += "Some(";
    append_text(out, *text);
    out += ')';
}

}  // namespace halvex::records::debug
