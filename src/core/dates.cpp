/*
 * Converts between proleptic Gregorian dates, milliseconds since the epoch and pattern texts, with
 * local time taken as UTC plus the stored offset. Calendar arithmetic works on days since
 * 1970-01-01 through days_from_civil and civil_from_days. It uses floor division so that times
 * before the epoch land on the right day. Parsing runs from scan_time_pattern, which only matches
 * characters, to parse_timestamp_at, which range-checks each field and subtracts the offset.
 * Formatting adds the offset, splits the local milliseconds into fields and hands them to
 * render_time_pattern. Each public entry point reads the offset with one atomic load and passes
 * that value down.
 */
#include "core/dates.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "core/internal_error.hpp"
#include "core/request_id.hpp"
#include "core/utf8.hpp"

namespace halvex {

// Shared by all threads without a lock; each public entry point loads it once, so a store by the
// host applies from the next call on, not partway through one.
std::atomic<std::int32_t> UTC_OFFSET_SECONDS{0};
static_assert(std::atomic<std::int32_t>::is_always_lock_free, "a host may store the offset at any time");

namespace {

using utf8::CharCursor;
using utf8::count_chars;

constexpr std::int64_t MS_PER_SECOND = 1000;
constexpr std::int64_t SECONDS_PER_DAY = 86400;
constexpr std::int32_t OFFSET_SECONDS_LIMIT = 93599;  // just under 26 hours

// Builds a message such as "month must be in the range 1..=12" for internal_error; callers rely on
// it not returning.
[[noreturn]] void out_of_range(const char* name, std::int64_t min, std::int64_t max) {
    internal_error(std::string(name) + " must be in the range " + std::to_string(min) + "..=" + std::to_string(max));
}

// Rounds toward negative infinity where C++ division truncates toward zero: floor_div(-1, 1000) is
// -1 (q is 0, the remainder -1 is nonzero and the signs differ), so 1 ms before the epoch falls in
// second -1, not second 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// In 0..b-1 for positive b: floor_mod(-1, 1000) is 999, the .999 of 1969-12-31 23:59:59.999.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) noexcept { return a - floor_div(a, b) * b; }

// Whole seconds of the first and last second of the calendar range.
std::int64_t calendar_min_seconds() noexcept { return days_from_civil(CALENDAR_YEAR_MIN, 1, 1) * SECONDS_PER_DAY; }
// The last second is 23:59:59 of 9999-12-31, hence the extra day less one second.
std::int64_t calendar_max_seconds() noexcept {
    return days_from_civil(CALENDAR_YEAR_MAX, 12, 31) * SECONDS_PER_DAY + SECONDS_PER_DAY - 1;
}

// Compares whole seconds so that every millisecond of the last second stays in range.
bool within_calendar(std::int64_t ms) noexcept {
    const std::int64_t seconds = floor_div(ms, MS_PER_SECOND);
    return seconds >= calendar_min_seconds() && seconds <= calendar_max_seconds();
}

bool is_digit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }

// --- Patterns ---------------------------------------------------------------

std::int64_t* pattern_field(TimeFields& f, char32_t letter) noexcept {
    // Field letters map to their member of f and any other character to null; scanning and
    // rendering both use this, so they agree on which letters are fields.
    switch (letter) {
        case U'y': return &f.year;
        case U'M': return &f.month;
        case U'd': return &f.day;
        case U'h': return &f.hour;
        case U'm': return &f.minute;
        case U's': return &f.second;
        case U'S': return &f.millisecond;
        default: return nullptr;
    }
}

// Reads one field value at a pattern letter: the digits of the text for as
// long as the pattern repeats the letter. The cursors are left after the last
// position read.
std::int64_t read_pattern_number(CharCursor& pattern, CharCursor& text, char32_t letter) noexcept {
    // Long runs saturate instead of overflowing; the value is out of every range then.
    constexpr std::int64_t SATURATED = 999'999'999'999'999'999;
    // A non-digit where a field starts is consumed and gives the field 0.
    const char32_t first = text.next();
    if (!is_digit(first)) return 0;
    std::int64_t value = first - U'0';
    // Each further repeat of the letter takes one more digit, stopping early at the first
    // non-digit: pattern "yyyy" against "2024" gives 2024 with both cursors past the run.
    while (!pattern.done() && pattern.peek() == letter && !text.done() && is_digit(text.peek())) {
        pattern.next();
        const std::int64_t digit = text.next() - U'0';
        // Testing against SATURATED / 10 before multiplying keeps value * 10 + digit below the
        // int64 limit.
        value = value >= SATURATED / 10 ? SATURATED : value * 10 + digit;
    }
    return value;
}

// Writes one run of a field letter, starting at pos, with the value's digits
// right-aligned; moves pos to the run's last character.
void write_pattern_digits(std::string_view pattern, char letter, std::int64_t value, std::string& out,
                          std::size_t& pos) {
    std::size_t last = pos;
    while (last + 1 < pattern.size() && pattern[last + 1] == letter) ++last;
    // Negative values (years before 1) show their magnitude.
    std::uint64_t digits = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Fills the run from its right end, one digit per position: 5 in "MM" gives "05", and 12345 in
    // "yyyy" gives "2345" because digits beyond the run's width are never written.
    for (std::size_t i = last + 1; i-- > pos;) {
        out[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    pos = last;
}

std::optional<std::int64_t> parse_timestamp_at(std::string_view pattern, std::string_view text,
                                               std::int32_t offset_seconds) {
    const std::optional<TimeFields> scanned = scan_time_pattern(pattern, text);
    if (!scanned || scanned->year == 0) return std::nullopt;
    const TimeFields& f = *scanned;
    // Month is checked first because days_in_month needs it to bound the day; hour, minute, second
    // and millisecond need only upper bounds, since scanned digits are never negative.
    if (f.month < 1 || f.month > 12) out_of_range("month", 1, 12);
    if (f.year < CALENDAR_YEAR_MIN || f.year > CALENDAR_YEAR_MAX) out_of_range("year", CALENDAR_YEAR_MIN, CALENDAR_YEAR_MAX);
    const std::int32_t month = static_cast<std::int32_t>(f.month);
    const std::int32_t month_days = days_in_month(f.year, month);
    if (f.day < 1 || f.day > month_days) out_of_range("day", 1, month_days);
    if (f.hour > 23) out_of_range("hour", 0, 23);
    if (f.minute > 59) out_of_range("minute", 0, 59);
    if (f.second > 59) out_of_range("second", 0, 59);
    if (f.millisecond > 999) out_of_range("millisecond", 0, 999);
    const std::int64_t days = days_from_civil(f.year, month, static_cast<std::int32_t>(f.day));
    const std::int64_t seconds = days * SECONDS_PER_DAY + f.hour * 3600 + f.minute * 60 + f.second;
    // The local reading minus the offset is UTC: with an offset of 28800, "1970-01-01 08:00:00"
    // gives 28800 * 1000 - 28800 * 1000 = 0.
    return seconds * MS_PER_SECOND + f.millisecond - std::int64_t{offset_seconds} * MS_PER_SECOND;
}

std::string format_timestamp_at(std::string_view pattern, std::int64_t timestamp_ms, std::int32_t offset_seconds) {
    std::int64_t local_ms = 0;
    // timestamp_ms arrives unbounded, so the addition is checked; an overflowing sum or one
    // outside years -9999..9999 shows as "--".
    if (__builtin_add_overflow(timestamp_ms, std::int64_t{offset_seconds} * MS_PER_SECOND, &local_ms) ||
        !within_calendar(local_ms)) {
        return "--";
    }
    // Floor division keeps pre-epoch times right: local_ms -1 gives second -1, second_of_day 86399
    // and day -1, that is 1969-12-31 23:59:59.999.
    const std::int64_t seconds = floor_div(local_ms, MS_PER_SECOND);
    const std::int64_t second_of_day = floor_mod(seconds, SECONDS_PER_DAY);
    const CalendarDate date = civil_from_days(floor_div(seconds, SECONDS_PER_DAY));
    return render_time_pattern(pattern, date.year, date.month, date.day, second_of_day / 3600, second_of_day / 60 % 60,
                               second_of_day % 60, floor_mod(local_ms, MS_PER_SECOND));
}

}  // namespace

// --- Calendar ---------------------------------------------------------------

bool is_leap_year(std::int64_t year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::int32_t days_in_month(std::int64_t year, std::int32_t month) noexcept {
    switch (month) {
        case 2: return is_leap_year(year) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        default: return 31;
    }
}

std::int64_t days_from_civil(std::int64_t year, std::int32_t month, std::int32_t day) noexcept {
    // Counted in 400-year eras of 146097 days, with years starting in March so
    // that the leap day falls at the end.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t year_of_era = y - era * 400;
    // Days since March 1 of the shifted year: (153 * m + 2) / 5 gives 0 for March, 31 for April
    // and 306 for January.
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719468 moves the origin from the era start to 1970-01-01: for 1970-01-01, y is 1969, era 4,
    // year_of_era 369 and day_of_year 306, so day_of_era is 135080 and 4 * 146097 + 135080 is
    // exactly 719468.
    return era * 146097 + day_of_era - 719468;
}

CalendarDate civil_from_days(std::int64_t days) noexcept {
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t day_of_era = z - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February, which belong to the next
    // calendar year; hence the +1 on the year below.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<std::int32_t>(year), static_cast<std::int32_t>(month), static_cast<std::int32_t>(day)};
}

// --- Patterns ---------------------------------------------------------------

std::optional<TimeFields> scan_time_pattern(std::string_view pattern, std::string_view text) {
    // Each pattern character consumes at most one text character, so a text with at least as many
    // characters as the pattern cannot run out inside the loop.
    if (text.size() < pattern.size() || count_chars(text) < count_chars(pattern)) return std::nullopt;
    TimeFields fields;
    CharCursor p{pattern};
    CharCursor t{text};
    while (!p.done()) {
        const char32_t letter = p.next();
        // Field letters read a number; any other pattern character must equal the next text
        // character exactly.
        if (std::int64_t* field = pattern_field(fields, letter)) {
            *field = read_pattern_number(p, t, letter);
        } else if (t.next() != letter) {
            return std::nullopt;
        }
    }
    return fields;
}

std::string render_time_pattern(std::string_view pattern, std::int64_t year, std::int64_t month, std::int64_t day,
                                std::int64_t hour, std::int64_t minute, std::int64_t second,
                                std::int64_t millisecond) {
    TimeFields fields{year, month, day, hour, minute, second, millisecond};
    // out starts as a copy of the pattern, so literals are already in place and only field runs
    // get overwritten.
    std::string out(pattern);
    for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
        const char c = pattern[pos];
        // Bytes are passed as unsigned values; a byte of a multi-byte character matches no field
        // letter and stays as copied.
        if (const std::int64_t* field = pattern_field(fields, static_cast<unsigned char>(c))) {
            // pos is left on the run's last byte, so the loop's increment steps past the whole
            // run.
            write_pattern_digits(pattern, c, *field, out, pos);
        }
    }
    return out;
}

std::optional<std::int64_t> parse_timestamp(std::string_view pattern, std::string_view text) {
    return parse_timestamp_at(pattern, text, UTC_OFFSET_SECONDS.load());
}

std::string format_timestamp(std::string_view pattern, std::int64_t timestamp_ms) {
    return format_timestamp_at(pattern, timestamp_ms, UTC_OFFSET_SECONDS.load());
}

std::string format_datetime(std::int64_t timestamp_ms) { return format_timestamp("yyyy-MM-dd hh:mm:ss", timestamp_ms); }

std::string now_text() { return format_timestamp("yyyy-MM-dd hh:mm:ss.SSS", unix_time_ms()); }

// --- Dates ------------------------------------------------------------------

std::int32_t date_text_to_yyyymmdd(std::string text, std::string_view pattern) {
    // One reading of the offset for both steps, so that it cancels.
    const std::int32_t offset = UTC_OFFSET_SECONDS.load();
    const std::optional<std::int64_t> timestamp = parse_timestamp_at(pattern, text, offset);
    if (!timestamp) internal_error(std::move(text) + " 格式错误!");
    // Adding the same offset back turns the UTC result into the local day the text named, whatever
    // offset is stored.
    const std::int64_t local_ms = *timestamp + std::int64_t{offset} * MS_PER_SECOND;
    if (!within_calendar(local_ms)) out_of_range("timestamp", calendar_min_seconds(), calendar_max_seconds());
    return date_to_yyyymmdd(civil_from_days(floor_div(local_ms, SECONDS_PER_DAY * MS_PER_SECOND)));
}

std::string yyyymmdd_to_text(std::int32_t yyyymmdd) {
    char text[32];
    // %04d and %02d zero-pad each part: 20240305 gives "2024-03-05".
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100,
                                yyyymmdd % 100);
    return std::string(text, static_cast<std::size_t>(n));
}

std::int32_t date_to_yyyymmdd(const CalendarDate& date) noexcept {
    // For years in the calendar range the largest value, 99991231, fits in int32.
    return date.year * 10000 + date.month * 100 + date.day;
}

CalendarDate add_months(const CalendarDate& date, std::int32_t months) {
    // Counts months from January of year 0 so that floor division splits year and month even for
    // negative totals: 2024-01-31 plus 1 gives count 24289, year 2024, month 2 and day min(31, 29)
    // = 29.
    const std::int64_t count = std::int64_t{date.year} * 12 + (date.month - 1) + months;
    const std::int64_t year = floor_div(count, 12);
    if (year < CALENDAR_YEAR_MIN || year > CALENDAR_YEAR_MAX) out_of_range("year", CALENDAR_YEAR_MIN, CALENDAR_YEAR_MAX);
    const auto month = static_cast<std::int32_t>(floor_mod(count, 12) + 1);
    return {static_cast<std::int32_t>(year), month, std::min(date.day, days_in_month(year, month))};
}

CalendarDate today_local() { return today_local(unix_time_ms(), UTC_OFFSET_SECONDS.load()); }

CalendarDate today_local(std::int64_t now_ms, std::int32_t offset_seconds) {
    // The offset is range-checked here, within just under 26 hours either way, because
    // inject_offset_whole_seconds stores whatever the host returns.
    if (offset_seconds < -OFFSET_SECONDS_LIMIT || offset_seconds > OFFSET_SECONDS_LIMIT) {
        out_of_range("seconds", -OFFSET_SECONDS_LIMIT, OFFSET_SECONDS_LIMIT);
    }
    const std::int64_t local_ms = now_ms + std::int64_t{offset_seconds} * MS_PER_SECOND;
    if (!within_calendar(local_ms)) internal_error("local datetime out of valid range");
    return civil_from_days(floor_div(local_ms, SECONDS_PER_DAY * MS_PER_SECOND));
}

}  // namespace halvex
