// Markets, frequencies and instrument identifiers between their Python text
// forms and the codes the messages carry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "messages/market_code.hpp"
#include "messages/market_data.hpp"

namespace halvex::api {

// The market a text names, in any letter case (full Unicode upper-casing);
// none for any other text. INDX is no exchange: none.
messages::Exchange parse_exchange(std::string_view text);

// The lower-case market text of a reply record; the empty text for none and
// for a value the decoder kept as absent (outside the enumeration).
std::string exchange_name(messages::Exchange market);

inline messages::Frequency parse_frequency(std::string_view text) noexcept {
    return messages::frequency_from_text(text);
}
inline messages::Period parse_period(std::string_view text) noexcept { return messages::period_from_text(text); }

// "<market>.<code>": the market part read by parse_exchange, the code part as
// written; pieces after the second are ignored. A text without a point is an
// internal error.
messages::MarketCode build_market_code(std::string_view order_book_id);
std::vector<messages::MarketCode> build_market_codes(const std::vector<std::string>& order_book_ids);

// The market of a domestic message: the exchange of the text, the overseas
// ones (and none of the nine) as absent.
messages::DomesticExchange parse_domestic_exchange(std::string_view text);

}  // namespace halvex::api
