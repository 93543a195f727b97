/*
 * Turns the Python text forms into the codes that requests carry. wire_market maps parsed text to
 * its wire market, and build_market_code splits an order book id and pairs that wire market with
 * the code part.
 */
#include "api/codes.hpp"

namespace halvex::api {

Market wire_market(std::string_view text) { return market_on_wire(parse_market(text)); }

DomesticMarket wire_domestic_market(std::string_view text) { return domestic_market_of(wire_market(text)); }

messages::MarketCode build_market_code(std::string_view order_book_id) {
    InstrumentId id = split_order_book_id(order_book_id);
    messages::MarketCode code;
    code.market = market_on_wire(id.market);
    // The code is moved out of the split result, which is not read again.
    code.code = std::move(id.code);
    return code;
}

std::vector<messages::MarketCode> build_market_codes(const std::vector<std::string>& order_book_ids) {
    std::vector<messages::MarketCode> codes;
    codes.reserve(order_book_ids.size());
    for (const std::string& id : order_book_ids) codes.push_back(build_market_code(id));
    return codes;
}

}  // namespace halvex::api
