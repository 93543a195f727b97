// Dates and times: the text forms shown to and read from the
// user, and the numbers that travel in messages.
//
// Times shown to or read from the user are at UTC plus UTC_OFFSET_SECONDS.
// Calendar dates are proleptic Gregorian, years -9999 to 9999.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// Seconds added to UTC for local time; 0 until a host sets it through
// inject_offset_whole_seconds. Read with one atomic load, never under a lock.
extern std::atomic<std::int32_t> UTC_OFFSET_SECONDS;

inline constexpr std::int32_t CALENDAR_YEAR_MIN = -9999;
inline constexpr std::int32_t CALENDAR_YEAR_MAX = 9999;

struct CalendarDate {
    std::int32_t year = 1970;
    std::int32_t month = 1;  // 1..12
    std::int32_t day = 1;    // 1..length of the month
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// The seven fields of a time pattern. Letters: y year, M month, d day,
// h hour (0..23), m minute, s second, S millisecond; every other pattern
// character stands for itself.
struct TimeFields {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    std::int64_t millisecond = 0;
    friend bool operator==(const TimeFields&, const TimeFields&) = default;
};

bool is_leap_year(std::int64_t year) noexcept;
std::int32_t days_in_month(std::int64_t year, std::int32_t month) noexcept;
// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t year, std::int32_t month, std::int32_t day) noexcept;
CalendarDate civil_from_days(std::int64_t days) noexcept;

// Matches text against pattern position by position (in characters). No
// result when the text is shorter than the pattern or a literal differs; text
// beyond the pattern's length is ignored.
std::optional<TimeFields> scan_time_pattern(std::string_view pattern, std::string_view text);

// One output character per pattern character; each run of a field letter gets
// the value's decimal digits right-aligned, zero-padded, higher digits dropped.
std::string render_time_pattern(std::string_view pattern, std::int64_t year, std::int64_t month, std::int64_t day,
                                std::int64_t hour, std::int64_t minute, std::int64_t second,
                                std::int64_t millisecond);

// The text read as local time, in milliseconds since the epoch. No result when
// the text does not fit the pattern or its year is 0; a field out of range is
// an internal error naming it.
std::optional<std::int64_t> parse_timestamp(std::string_view pattern, std::string_view text);

// The timestamp shown at local time; "--" outside the calendar range.
std::string format_timestamp(std::string_view pattern, std::int64_t timestamp_ms);
std::string format_datetime(std::int64_t timestamp_ms);  // "yyyy-MM-dd hh:mm:ss"
std::string now_text();                                   // "yyyy-MM-dd hh:mm:ss.SSS", the time of a log line

// The date a text names, as year*10000+month*100+day. A text that does not fit
// the pattern is an internal error "<text> 格式错误!".
std::int32_t date_text_to_yyyymmdd(std::string text, std::string_view pattern);
std::string yyyymmdd_to_text(std::int32_t yyyymmdd);
std::int32_t date_to_yyyymmdd(const CalendarDate& date) noexcept;
// Steps by months, cutting the day to the new month's length.
CalendarDate add_months(const CalendarDate& date, std::int32_t months);
// Today's date at UTC plus UTC_OFFSET_SECONDS; the second form takes the clock
// reading and the offset.
CalendarDate today_local();
CalendarDate today_local(std::int64_t now_ms, std::int32_t offset_seconds);

}  // namespace halvex
