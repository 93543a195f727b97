// The instrument key shared by the data-fetching messages, and the names the
// message declarations use.
//
// Adding a message: declare its struct and one HALVEX_MESSAGE (or
// HALVEX_LIST_MESSAGE) line in the header of its service group
// (wire/message.hpp shows the form); a reply needs nothing else, its call
// names its table (calls/).
#pragma once

#include <cstdint>
#include <string>

#include "core/market.hpp"
#include "wire/message.hpp"

namespace halvex::messages {

using wire::code;
using wire::enum_of;
using wire::field;

// One instrument: the market part and the code part of an order_book_id.
// Also a whole request body and a whole reply body of its own.
struct MarketCode {
    Market market = Market::None;
    std::string code;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(MarketCode, MARKET_CODE, reply,
               field<&MarketCode::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&MarketCode::code>(2));

}  // namespace halvex::messages
