/*
 * Turns frequency and period texts into their enums by a case-insensitive lookup in name tables.
 */
#include "messages/market_data.hpp"

#include <array>

namespace halvex::messages {

namespace {

// The index is the enum value, with 0 left empty for none, so "Week" gives 4.
constexpr std::array<std::string_view, 6> FREQUENCY_NAMES = {"", "TICK", "MIN", "DAY", "WEEK", "MONTH"};
// The order differs from FREQUENCY_NAMES: tick is 6 here.
constexpr std::array<std::string_view, 8> PERIOD_NAMES = {"",     "SECOND", "MIN",  "DAY",
                                                          "WEEK", "MONTH",  "TICK", "YEAR"};

}  // namespace

Frequency frequency_from_text(std::string_view text) {
    return static_cast<Frequency>(match_any_case(text, FREQUENCY_NAMES));
}
Period period_from_text(std::string_view text) { return static_cast<Period>(match_any_case(text, PERIOD_NAMES)); }

}  // namespace halvex::messages
