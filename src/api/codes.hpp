// Markets and instrument identifiers from their Python text forms to what
// the messages carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/market.hpp"
#include "messages/market_code.hpp"

namespace halvex::api {

// Whether a code handed in from Python lies below count, compared as an
// unsigned number (so a negative value does not).
inline bool below(std::int32_t value, std::uint32_t count) noexcept { return static_cast<std::uint32_t>(value) < count; }
// An enumeration of count values: the value when below count, else absent
// (count itself).
inline std::uint8_t enum_code(std::int32_t value, std::uint8_t count) noexcept {
    return below(value, count) ? static_cast<std::uint8_t>(value) : count;
}

// The market a text names, in any letter case, as a request carries it;
// None for any other text. INDX is no exchange: None.
Market wire_market(std::string_view text);

// The market of a domestic message: the market of the text, the overseas
// ones (and none of the nine) as absent.
DomesticMarket wire_domestic_market(std::string_view text);

// "<market>.<code>": the market part read by wire_market, the code part as
// written; pieces after the second are ignored. A text without a point is an
// internal error.
messages::MarketCode build_market_code(std::string_view order_book_id);
std::vector<messages::MarketCode> build_market_codes(const std::vector<std::string>& order_book_ids);

}  // namespace halvex::api
