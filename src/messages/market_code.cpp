/*
 * Converts between the Market, Exchange and DomesticExchange enums and to lower-case exchange
 * names, and holds the MarketCode wire table with its size, write and merge wrappers. Each
 * conversion is a numeric cast guarded by a count.
 */
#include "messages/market_code.hpp"

#include <array>

namespace halvex::messages {

namespace {

// Lower-case names by value; index 0 is "no market".
constexpr std::array<std::string_view, EXCHANGE_COUNT> EXCHANGE_NAMES = {
    "", "szse", "sse", "shfe", "dce", "czce", "cffex", "ine", "gfex", "nasdaq", "nyse", "amex",
};

constexpr wire::Field MARKET_CODE_FIELDS[] = {
    wire::field<&MarketCode::market>(1, wire::enum_of(EXCHANGE_COUNT)),
    wire::field<&MarketCode::code>(2),
};

}  // namespace

constinit const wire::TableOf<MarketCode> MARKET_CODE = wire::table<MarketCode>(MARKET_CODE_FIELDS);

Exchange exchange_of(Market market) noexcept {
    // Market and Exchange share the values 0 to 11; INDX (12) is no exchange.
    return market == Market::INDX ? Exchange::none : static_cast<Exchange>(market);
}

// A text that parses to INDX also yields Exchange::none.
Exchange exchange_from_text(std::string_view text) { return exchange_of(parse_market(text)); }

// Value 0 gives the empty name and 3 gives "shfe"; any value at or past EXCHANGE_COUNT gives
// nullopt.
std::optional<std::string_view> exchange_text(Exchange market) noexcept {
    auto v = static_cast<std::uint8_t>(market);
    if (v >= EXCHANGE_COUNT) return std::nullopt;
    return EXCHANGE_NAMES[v];
}

// Keeps the number only when it is below DOMESTIC_EXCHANGE_COUNT; every other value becomes
// absent.
DomesticExchange domestic_exchange_of(Exchange market) noexcept {
    auto v = static_cast<std::uint8_t>(market);
    return v < DOMESTIC_EXCHANGE_COUNT ? static_cast<DomesticExchange>(v) : DomesticExchange::absent;
}

std::uint64_t compute_market_code_size(MarketCode& m) noexcept { return wire::compute_size(MARKET_CODE, m); }
void write_market_code(const MarketCode& m, wire::Writer& out) noexcept { (void)wire::write(MARKET_CODE, m, out); }
wire::Error merge_market_code(MarketCode& m, wire::Reader& in) noexcept { return wire::merge(MARKET_CODE, m, in); }

}  // namespace halvex::messages
