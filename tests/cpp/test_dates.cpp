/*
 * Runs a table of cases for the date, time-pattern, market and instrument-id helpers. Before each
 * case's lambda runs, the case's offset is stored into the process-wide UTC_OFFSET_SECONDS. The
 * lambda's result is turned into text through the str overloads or shape, and a thrown
 * InternalError becomes "error: " plus its message, so a success and a failure are both checked
 * against one expected string. The old offset is saved before the loop and put back after it.
 * calendar_round_trip checks every day from -9999-01-01 to 9999-12-31 on its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "core/dates.hpp"
#include "core/market.hpp"
#include "core/internal_error.hpp"

namespace halvex {
namespace {

// days_from_civil counts days from 1970-01-01, as the anchor case 2000-03-01 → 11017 shows. The
// first day of year 10000, times 86400 seconds and 1000 ms, minus 1, is therefore the last UTC
// millisecond of 9999-12-31. All of this arithmetic is done in int64.
const std::int64_t MS_9999_END = (days_from_civil(10000, 1, 1) * 86400) * 1000 - 1;  // 9999-12-31 23:59:59.999

// The str overloads render each result type as text so the whole table compares strings. A
// CalendarDate goes through its yyyymmdd integer, so year 1 has no leading zeros and gives
// "10101".
std::string str(std::int64_t v) { return std::to_string(v); }
std::string str(const CalendarDate& d) { return std::to_string(date_to_yyyymmdd(d)); }
// An empty optional, which parse_timestamp returns when the text does not match the pattern,
// renders as "none".
std::string str(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "none"; }
// An instrument id renders as its market's enum number, a space, and its code, for example "1
// 000001".
std::string str(const InstrumentId& id) {
    return std::to_string(static_cast<int>(id.market)) + " " + id.code;
}

// Every digit shown as D: the shape of a text with a moving value.
std::string shape(std::string text) {
    // Only the ASCII digits 0 to 9 change, so clock-dependent results such as now_text and
    // today_local are compared by layout alone.
    for (char& c : text) c = (c >= '0' && c <= '9') ? 'D' : c;
    return text;
}

// The whole calendar range, day by day: each day converts back to the same
// count and follows the day before it.
std::string calendar_round_trip() {
    // prev is seeded with the day before the range, so the very first day is also checked against
    // a predecessor, which it reaches through the year-change branch.
    CalendarDate prev = civil_from_days(days_from_civil(-9999, 1, 1) - 1);
    for (std::int64_t n = days_from_civil(-9999, 1, 1); n <= days_from_civil(9999, 12, 31); ++n) {
        const CalendarDate d = civil_from_days(n);
        // A day fails if converting it back does not give the same count, or if its day number
        // lies outside 1 to days_in_month of its month.
        if (days_from_civil(d.year, d.month, d.day) != n || d.day < 1 || d.day > days_in_month(d.year, d.month)) {
            return "bad date at " + std::to_string(n);
        }
        // The day must be either the next day in the same month, or day 1 of the next month after
        // the last day of prev's month. For example, 2024-02-29 → 2024-03-01 passes because
        // days_in_month(2024, 2) is 29. It may also be January 1 after December 31 of the year
        // before.
        const bool follows = (d.year == prev.year && d.month == prev.month && d.day == prev.day + 1) ||
                             (d.day == 1 && prev.day == days_in_month(prev.year, prev.month) &&
                              ((d.year == prev.year && d.month == prev.month + 1) ||
                               (d.year == prev.year + 1 && d.month == 1 && prev.month == 12)));
        // The first failing day's count is returned, so the failure message points at it.
        if (!follows) return "gap at " + std::to_string(n);
        prev = d;
    }
    return "ok";
}

// One row of the table: what labels a failure, offset is the value stored into UTC_OFFSET_SECONDS
// before run is called, and run yields the text that is compared.
struct Case {
    const char* what;
    std::int32_t offset;
    std::function<std::string()> run;
    std::string expected;  // the result, or "error: " and the internal error's text
};

// Patterns are runs of pattern letters (y, M, d, h, m, s, S) with other characters copied as they
// are.
const std::string ISO = "yyyy-MM-dd";
const std::string DATETIME = "yyyy-MM-dd hh:mm:ss";
const std::string STAMP = "yyyy-MM-dd hh:mm:ss.SSS";

TEST(Dates, HelpersByCase) {
    // Worked values: date text ignores the offset, even at -93599, the far end of the allowed
    // range. "0x" reads as day 0 and fails the range check. In "month before year", month 13 is
    // reported although 12345 is out of range too. In "a letter again overwrites", the second MM
    // sets March, giving 2024-03-05 → 1709596800000. With offset 1, MS_9999_END - 999, the last
    // second of 9999, moves past 9999 and shows as "--".
    const std::vector<Case> cases = {
        // date_text_to_yyyymmdd: the date the text names, at every offset
        {"date text", 0, [] { return str(date_text_to_yyyymmdd("2024-01-05", ISO)); }, "20240105"},
        {"date text east", 28800, [] { return str(date_text_to_yyyymmdd("2024-01-05", ISO)); }, "20240105"},
        {"date text west", -93599, [] { return str(date_text_to_yyyymmdd("2024-01-05", ISO)); }, "20240105"},
        {"date text leap day", 0, [] { return str(date_text_to_yyyymmdd("2024-02-29", ISO)); }, "20240229"},
        {"date text year 1", 0, [] { return str(date_text_to_yyyymmdd("0001-01-01", ISO)); }, "10101"},
        {"text beyond the pattern", 0, [] { return str(date_text_to_yyyymmdd("2024-01-05 10:00", ISO)); }, "20240105"},
        {"one-digit month", 0, [] { return str(date_text_to_yyyymmdd("2024-1-05", ISO)); }, "error: 2024-1-05 格式错误!"},
        {"year 0", 0, [] { return str(date_text_to_yyyymmdd("0000-01-05", ISO)); }, "error: 0000-01-05 格式错误!"},
        {"slashes", 0, [] { return str(date_text_to_yyyymmdd("2024/01/05", ISO)); }, "error: 2024/01/05 格式错误!"},
        {"empty text", 0, [] { return str(date_text_to_yyyymmdd("", ISO)); }, "error:  格式错误!"},
        {"fewer characters than the pattern", 0, [] { return str(date_text_to_yyyymmdd("2024-01-０", ISO)); },
         "error: 2024-01-０ 格式错误!"},
        {"month 13", 0, [] { return str(date_text_to_yyyymmdd("2024-13-01", ISO)); },
         "error: month must be in the range 1..=12"},
        {"month 0", 0, [] { return str(date_text_to_yyyymmdd("2024-00-01", ISO)); },
         "error: month must be in the range 1..=12"},
        {"february 30", 0, [] { return str(date_text_to_yyyymmdd("2024-02-30", ISO)); },
         "error: day must be in the range 1..=29"},
        {"february 29 of a common year", 0, [] { return str(date_text_to_yyyymmdd("2023-02-29", ISO)); },
         "error: day must be in the range 1..=28"},
        {"non-digit in a run reads as 0", 0, [] { return str(date_text_to_yyyymmdd("2024-01-0x", ISO)); },
         "error: day must be in the range 1..=31"},

        // parse_timestamp: local time, range errors in their order
        {"timestamp", 0, [] { return str(parse_timestamp(STAMP, "2024-01-05 00:00:00.123")); }, "1704412800123"},
        {"timestamp at +8h", 28800, [] { return str(parse_timestamp(DATETIME, "1970-01-01 08:00:00")); }, "0"},
        {"no match", 0, [] { return str(parse_timestamp(DATETIME, "1970-01-01T08:00:00")); }, "none"},
        {"hour 24", 0, [] { return str(parse_timestamp(DATETIME, "2024-01-05 24:00:00")); },
         "error: hour must be in the range 0..=23"},
        {"minute 60", 0, [] { return str(parse_timestamp(DATETIME, "2024-01-05 23:60:00")); },
         "error: minute must be in the range 0..=59"},
        {"second 60", 0, [] { return str(parse_timestamp(DATETIME, "2024-01-05 23:59:60")); },
         "error: second must be in the range 0..=59"},
        {"millisecond 1000", 0, [] { return str(parse_timestamp("yyyy-MM-dd SSSS", "2024-01-05 1000")); },
         "error: millisecond must be in the range 0..=999"},
        {"month before year", 0, [] { return str(parse_timestamp("yyyyy-MM-dd", "12345-13-01")); },
         "error: month must be in the range 1..=12"},
        {"year 12345", 0, [] { return str(parse_timestamp("yyyyy-MM-dd", "12345-01-01")); },
         "error: year must be in the range -9999..=9999"},
        {"a letter again overwrites", 0, [] { return str(parse_timestamp("yyyy-MM-dd/MM", "2024-01-05/03")); },
         "1709596800000"},

        // format_timestamp / format_datetime / now_text
        {"epoch", 0, [] { return format_datetime(0); }, "1970-01-01 00:00:00"},
        {"epoch at +8h", 28800, [] { return format_datetime(0); }, "1970-01-01 08:00:00"},
        {"epoch at -1h", -3600, [] { return format_datetime(0); }, "1969-12-31 23:00:00"},
        {"milliseconds", 0, [] { return format_timestamp(STAMP, 1704412800123); }, "2024-01-05 00:00:00.123"},
        {"last millisecond of 9999", 0, [] { return format_timestamp(STAMP, MS_9999_END); }, "9999-12-31 23:59:59.999"},
        {"beyond 9999", 0, [] { return format_timestamp(STAMP, MS_9999_END + 1); }, "--"},
        {"beyond 9999 after the offset", 1, [] { return format_timestamp(STAMP, MS_9999_END - 999); }, "--"},
        {"offset overflows", 3600, [] { return format_datetime(std::numeric_limits<std::int64_t>::max()); }, "--"},
        {"first second of -9999", 0,
         [] { return shape(format_datetime(days_from_civil(-9999, 1, 1) * 86400000)); }, "DDDD-DD-DD DD:DD:DD"},
        {"before -9999", 0, [] { return format_datetime(days_from_civil(-9999, 1, 1) * 86400000 - 1); }, "--"},
        {"now", 0, [] { return shape(now_text()); }, "DDDD-DD-DD DD:DD:DD.DDD"},
        {"now far west", -93599, [] { return shape(now_text()); }, "DDDD-DD-DD DD:DD:DD.DDD"},

        // render_time_pattern: right-aligned, zero-padded, high digits dropped
        {"five-digit year", 0, [] { return render_time_pattern("yyyy", 12345, 0, 0, 0, 0, 0, 0); }, "2345"},
        {"padded month", 0, [] { return render_time_pattern("MM/dd", 0, 1, 5, 0, 0, 0, 0); }, "01/05"},
        {"ten-letter run", 0, [] { return render_time_pattern("yyyyyyyyyy", 2024, 0, 0, 0, 0, 0, 0); }, "0000002024"},
        {"literals copied", 0, [] { return render_time_pattern("h时m分", 0, 0, 0, 9, 7, 0, 0); }, "9时7分"},

        // yyyymmdd and calendar dates
        {"yyyymmdd text", 0, [] { return yyyymmdd_to_text(20240105); }, "2024-01-05"},
        {"yyyymmdd 0", 0, [] { return yyyymmdd_to_text(0); }, "0000-00-00"},
        {"calendar date", 0, [] { return str(date_to_yyyymmdd({2024, 1, 5})); }, "20240105"},
        {"month end to leap february", 0, [] { return str(add_months({2024, 1, 31}, 1)); }, "20240229"},
        {"month end to february", 0, [] { return str(add_months({2023, 1, 31}, 1)); }, "20230228"},
        {"into the next year", 0, [] { return str(add_months({2024, 12, 15}, 1)); }, "20250115"},
        {"back over a year", 0, [] { return str(add_months({2024, 1, 15}, -13)); }, "20221215"},
        {"back to year 0", 0, [] { return str(add_months({1, 1, 15}, -1)); }, "1215"},
        {"past 9999", 0, [] { return str(add_months({9999, 12, 1}, 1)); }, "error: year must be in the range -9999..=9999"},
        {"today east", 0, [] { return str(today_local(0, 28800)); }, "19700101"},
        {"today west", 0, [] { return str(today_local(0, -1)); }, "19691231"},
        {"today at the offset limit", 0, [] { return str(today_local(0, 93599)); }, "19700102"},
        {"today offset 93600", 93600, [] { return str(today_local()); },
         "error: seconds must be in the range -93599..=93599"},
        {"today beyond 9999", 0, [] { return str(today_local(MS_9999_END, 1)); },
         "error: local datetime out of valid range"},
        {"today", 0, [] { return shape(yyyymmdd_to_text(date_to_yyyymmdd(today_local()))); }, "DDDD-DD-DD"},
        {"calendar round trip", 0, calendar_round_trip, "ok"},
        {"calendar anchor", 0, [] { return str(days_from_civil(2000, 3, 1)); }, "11017"},

        // markets and instrument ids
        {"market indx", 0, [] { return str(static_cast<int>(parse_market("indx"))); }, "12"},
        {"market Sse", 0, [] { return str(static_cast<int>(parse_market("Sse"))); }, "2"},
        {"market nasdaq", 0, [] { return str(static_cast<int>(parse_market("nasdaq"))); }, "9"},
        {"market empty", 0, [] { return str(static_cast<int>(parse_market(""))); }, "0"},
        {"market prefix", 0, [] { return str(static_cast<int>(parse_market("SSEX"))); }, "0"},
        {"market with blank", 0, [] { return str(static_cast<int>(parse_market("SSE "))); }, "0"},
        {"market long s", 0, [] { return str(static_cast<int>(parse_market("ſse"))); }, "2"},
        {"market fullwidth", 0, [] { return str(static_cast<int>(parse_market("ＳＳＥ"))); }, "0"},
        {"order book id", 0, [] { return str(split_order_book_id("SZSE.000001")); }, "1 000001"},
        {"future id", 0, [] { return str(split_order_book_id("SHFE.rb2410")); }, "3 rb2410"},
        {"three pieces", 0, [] { return str(split_order_book_id("a.b.c")); }, "0 b"},
        {"empty code", 0, [] { return str(split_order_book_id("DCE.")); }, "4 "},
        {"no point", 0, [] { return str(split_order_book_id("000001")); },
         "error: order_book_id without a market: \"000001\""},
        {"combination DCE m0000", 0,
         [] { return str(is_future_combination_code({"m0000", Market::DCE})); }, "1"},
        {"combination CFFEX IF0001", 0,
         [] { return str(is_future_combination_code({"IF0001", Market::CFFEX})); }, "1"},
        {"combination GFEX 0001", 0, [] { return str(is_future_combination_code({"0001", Market::GFEX})); }, "1"},
        {"not a futures market", 0, [] { return str(is_future_combination_code({"0000", Market::SZSE})); }, "0"},
        {"index market", 0, [] { return str(is_future_combination_code({"m0000", Market::INDX})); }, "0"},
        {"code of 7 bytes", 0, [] { return str(is_future_combination_code({"abc0000", Market::DCE})); }, "0"},
        {"code of 3 bytes", 0, [] { return str(is_future_combination_code({"000", Market::DCE})); }, "0"},
        {"other ending", 0, [] { return str(is_future_combination_code({"m0002", Market::DCE})); }, "0"},
    };

    // UTC_OFFSET_SECONDS is shared by the whole process. Restoring it afterwards keeps the other
    // tests on the offset they started with.
    const std::int32_t saved = UTC_OFFSET_SECONDS.load();
    for (const Case& c : cases) {
        // Every case sets its own offset, so no result depends on the case before it.
        UTC_OFFSET_SECONDS.store(c.offset);
        std::string got;
        try {
            // Only InternalError is caught here. Any other exception leaves the test and fails it.
            got = c.run();
        } catch (const InternalError& e) {
            got = std::string("error: ") + e.what();
        }
        // The label and offset are added to the failure message, since many rows run the same
        // call.
        EXPECT_EQ(got, c.expected) << c.what << " (offset " << c.offset << ")";
    }
    UTC_OFFSET_SECONDS.store(saved);
}

}  // namespace
}  // namespace halvex
