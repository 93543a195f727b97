// The text of a diagnostic log line and the level rules of the log subscriber.
#pragma once

#include <string>
#include <string_view>

#include "core/logging.hpp"

namespace halvex {

// The level from which events are written, as the text log.level() reports.
inline constexpr std::string_view CONFIGURED_LEVEL_TEXT = "info";

// "trace" 0, "debug" 1, "info" 2, "warn" 3, "error" 4, read whole and
// case-sensitively; any other text reads as info.
LogLevel parse_level_text(std::string_view text) noexcept;

// The five-character name written into a line: "TRACE", "DEBUG", " INFO",
// " WARN", "ERROR".
std::string_view level_name(LogLevel level) noexcept;

// "<time> <level> halvex <file> <line>: <message>\n"
std::string format_log_line(std::string_view time, LogLevel level, std::string_view file, unsigned line,
                            std::string_view message);

// The payload of the frame that log.output sends for a text: the text and a
// newline, also when it already ends with one.
std::string log_output_payload(std::string text);

}  // namespace halvex
