// Markets and instrument ids: the one enumeration of markets, their names,
// and the reading of texts that name a market, a frequency or a period.
//
// Texts the user writes "in any letter case" are compared after the full
// Unicode upper-case mapping (so "ſse" names SSE and "tıck" reads as TICK);
// no blank is trimmed and the whole text must match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvex {

// The markets. None to AMEX are the values the messages carry. INDX (index
// pseudo-market) names no exchange: requests send it as None, and in message
// fields its value 12 is the absent state (never written; what a reply value
// outside None..AMEX becomes).
enum class Market : std::uint8_t {
    None = 0,
    SZSE = 1,
    SSE = 2,
    SHFE = 3,
    DCE = 4,
    CZCE = 5,
    CFFEX = 6,
    INE = 7,
    GFEX = 8,
    NASDAQ = 9,
    NYSE = 10,
    AMEX = 11,
    INDX = 12,
};
// Values of a market field in a message (None..AMEX); Market::INDX is absent.
inline constexpr std::uint8_t MARKET_WIRE_COUNT = 12;
inline constexpr Market MARKET_ABSENT = Market::INDX;

// The first nine markets, as the task, factor and simulated-account messages
// carry them: the same values, with 9 as the absent state.
enum class DomesticMarket : std::uint8_t {
    None = 0,
    SZSE = 1,
    SSE = 2,
    SHFE = 3,
    DCE = 4,
    CZCE = 5,
    CFFEX = 6,
    INE = 7,
    GFEX = 8,
    Absent = 9,
};
inline constexpr std::uint8_t DOMESTIC_MARKET_COUNT = 9;

// The market named by a text in any letter case; Market::None for anything
// else, the empty text included.
Market parse_market(std::string_view text);

// The market as a request carries it: INDX is None.
Market market_on_wire(Market market) noexcept;

// The lower-case name of a market a message carries ("" for None); INDX, the
// absent state, has no text form.
std::optional<std::string_view> market_text(Market market) noexcept;
// The same as a new text for a reply record; a market without a text form
// (the absent state a reply decoder keeps for 12 and above) is an internal
// error, which fails the call.
std::string market_name(Market market);

// The same market among the domestic ones; the overseas markets and INDX are
// absent.
DomesticMarket domestic_market_of(Market market) noexcept;
// The lower-case name of a domestic market ("" for None); the absent state,
// and any value past it, has no text form (never an overseas market's).
std::optional<std::string_view> market_text(DomesticMarket market) noexcept;

// A parsed order_book_id "<market>.<code>".
struct InstrumentId {
    std::string code;
    Market market = Market::None;
};

// Splits at the points: the first piece names the market, the second is the
// code, further pieces are ignored. A text without a point is an internal error.
InstrumentId split_order_book_id(std::string_view text);
// A futures market with a code of 4 to 6 bytes ending in "0000" or "0001".
bool is_future_combination_code(const InstrumentId& id) noexcept;

// The index among names (upper-case ASCII; index 0 is never matched) of the
// text read in any letter case, or 0. The one reading of every text taken in
// any letter case: markets, frequencies, periods.
std::size_t match_any_case(std::string_view text, std::span<const std::string_view> names);

}  // namespace halvex
