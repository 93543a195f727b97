// The debug text of field values: the one text form in which record values
// are shown to users (numbers, flags, quoted and escaped texts, optional
// texts). Lists and nested records are assembled from these by the record
// machinery. Pure functions of the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::records::debug {

void append_int(std::string& out, std::int64_t value);
void append_uint(std::string& out, std::uint64_t value);

// Shortest digits that read back as the same value in the field's own width;
// exponent form at or above 1e16 and below 1e-4 (thresholds in that width).
void append_float(std::string& out, double value);
void append_float(std::string& out, float value);

void append_bool(std::string& out, bool value);

// Double-quoted, with \" \\ \0 \t \n \r and \u{hex} for grapheme extenders and
// characters that are not printable. Bytes that are not UTF-8 print as U+FFFD.
void append_text(std::string& out, std::string_view text);

// None, or Some( ) around the quoted text.
void append_optional_text(std::string& out, const std::optional<std::string>& text);

// Whether a code point is written as \u{...}.
bool escapes_as_unicode(char32_t code_point) noexcept;

}  // namespace halvex::records::debug
