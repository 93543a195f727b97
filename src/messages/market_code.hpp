// Market enumerations and the instrument key shared by the data-fetching
// messages. Enum members hold one byte; the value one past the last name is
// the absent state (never written, and what an out-of-range reply value
// becomes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dates.hpp"
#include "wire/engine.hpp"

namespace halvex::messages {

// Markets as the DataFetcher messages carry them.
enum class Exchange : std::uint8_t {
    none = 0,
    szse = 1,
    sse = 2,
    shfe = 3,
    dce = 4,
    czce = 5,
    cffex = 6,
    ine = 7,
    gfex = 8,
    nasdaq = 9,
    nyse = 10,
    amex = 11,
    absent = 12,
};
inline constexpr std::uint8_t EXCHANGE_COUNT = 12;

// The first nine markets, as the task, factor and simulated-account messages
// carry them.
enum class DomesticExchange : std::uint8_t {
    none = 0,
    szse = 1,
    sse = 2,
    shfe = 3,
    dce = 4,
    czce = 5,
    cffex = 6,
    ine = 7,
    gfex = 8,
    absent = 9,
};
inline constexpr std::uint8_t DOMESTIC_EXCHANGE_COUNT = 9;

// The exchange of a market: the same value, with INDX (no exchange) as none.
Exchange exchange_of(Market market) noexcept;

// Upper-cases the text and compares it whole with the market names; anything
// else, the empty text included, is Exchange::none. No blank is trimmed.
Exchange exchange_from_text(std::string_view text);

// The lower-case name; none gives the empty text. The absent state has no
// text form.
std::optional<std::string_view> exchange_text(Exchange market) noexcept;

// The same market among the domestic ones; the overseas markets and the
// absent state are absent.
DomesticExchange domestic_exchange_of(Exchange market) noexcept;

// One instrument: the market part and the code part of an order_book_id.
struct MarketCode {
    Exchange market = Exchange::none;
    std::string code;
    std::uint32_t cached_size = 0;
};
extern const wire::TableOf<MarketCode> MARKET_CODE;

std::uint64_t compute_market_code_size(MarketCode& m) noexcept;
void write_market_code(const MarketCode& m, wire::Writer& out) noexcept;
wire::Error merge_market_code(MarketCode& m, wire::Reader& in) noexcept;

}  // namespace halvex::messages
