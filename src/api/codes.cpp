#include "api/codes.hpp"

#include "core/dates.hpp"

namespace halvex::api {

messages::Exchange parse_exchange(std::string_view text) { return messages::exchange_from_text(text); }

std::string exchange_name(messages::Exchange market) {
    return std::string(messages::exchange_text(market).value_or(std::string_view{}));
}

messages::MarketCode build_market_code(std::string_view order_book_id) {
    InstrumentId id = split_order_book_id(order_book_id);
    messages::MarketCode code;
    code.market = messages::exchange_of(id.market);
    code.code = std::move(id.code);
    return code;
}

std::vector<messages::MarketCode> build_market_codes(const std::vector<std::string>& order_book_ids) {
    std::vector<messages::MarketCode> codes;
    codes.reserve(order_book_ids.size());
    for (const std::string& id : order_book_ids) codes.push_back(build_market_code(id));
    return codes;
}

messages::DomesticExchange parse_domestic_exchange(std::string_view text) {
    return messages::domestic_exchange_of(parse_exchange(text));
}

}  // namespace halvex::api
