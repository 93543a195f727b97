#include "core/market.hpp"

#include <array>

#include "core/internal_error.hpp"
#include "core/utf8.hpp"

namespace halvex {

namespace {

// Names by value; index 0 is "no market".
constexpr std::array<std::string_view, 13> MARKET_NAMES = {
    "", "SZSE", "SSE", "SHFE", "DCE", "CZCE", "CFFEX", "INE", "GFEX", "NASDAQ", "NYSE", "AMEX", "INDX",
};
constexpr std::array<std::string_view, 12> MARKET_TEXTS = {
    "", "szse", "sse", "shfe", "dce", "czce", "cffex", "ine", "gfex", "nasdaq", "nyse", "amex",
};
static_assert(static_cast<std::uint8_t>(DomesticMarket::GFEX) == static_cast<std::uint8_t>(Market::GFEX));

// The full upper case of a character when it is ASCII text, else empty.
// Besides the ASCII letters, these are the only characters whose full upper
// case is ASCII; every name compared is ASCII, so any other character makes
// a text that matches none.
std::string_view ascii_upper_case(char32_t c, char (&ascii)[1]) noexcept {
    if (c < 0x80) {
        ascii[0] = (c >= U'a' && c <= U'z') ? static_cast<char>(c - 32) : static_cast<char>(c);
        return {ascii, 1};
    }
    switch (c) {
        case 0x00DF: return "SS";  // sharp s
        case 0x0131: return "I";   // dotless i
        case 0x017F: return "S";   // long s
        case 0xFB00: return "FF";  // ligatures
        case 0xFB01: return "FI";
        case 0xFB02: return "FL";
        case 0xFB03: return "FFI";
        case 0xFB04: return "FFL";
        case 0xFB05:
        case 0xFB06: return "ST";
        default: return {};
    }
}

// The full upper case of a text when it is ASCII of at most max_size bytes.
std::optional<std::string> upper_case_ascii(std::string_view text, std::size_t max_size) {
    std::string upper;
    for (utf8::CharCursor cursor{text}; !cursor.done();) {
        char ascii[1];
        const std::string_view piece = ascii_upper_case(cursor.next(), ascii);
        if (piece.empty() || upper.size() + piece.size() > max_size) return std::nullopt;
        upper += piece;
    }
    return upper;
}

}  // namespace

std::size_t match_any_case(std::string_view text, std::span<const std::string_view> names) {
    std::size_t longest = 0;
    for (std::string_view name : names) longest = name.size() > longest ? name.size() : longest;
    const std::optional<std::string> upper = upper_case_ascii(text, longest);
    if (!upper) return 0;
    for (std::size_t i = 1; i < names.size(); ++i)
        if (names[i] == *upper) return i;
    return 0;
}

Market parse_market(std::string_view text) { return static_cast<Market>(match_any_case(text, MARKET_NAMES)); }

Market market_on_wire(Market market) noexcept { return market == Market::INDX ? Market::None : market; }

std::optional<std::string_view> market_text(Market market) noexcept {
    const auto v = static_cast<std::uint8_t>(market);
    if (v >= MARKET_TEXTS.size()) return std::nullopt;
    return MARKET_TEXTS[v];
}

std::string market_name(Market market) {
    const std::optional<std::string_view> text = market_text(market);
    // An empty market would read as None, and go back to the terminal as 0.
    if (!text) internal_error("a reply record carries a market code that names no market");
    return std::string(*text);
}

DomesticMarket domestic_market_of(Market market) noexcept {
    const auto v = static_cast<std::uint8_t>(market);
    return v < DOMESTIC_MARKET_COUNT ? static_cast<DomesticMarket>(v) : DomesticMarket::Absent;
}

std::optional<std::string_view> market_text(DomesticMarket market) noexcept {
    const auto v = static_cast<std::uint8_t>(market);
    if (v >= DOMESTIC_MARKET_COUNT) return std::nullopt;
    return market_text(static_cast<Market>(v));
}

InstrumentId split_order_book_id(std::string_view text) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) {
        internal_error("order_book_id without a market: \"" + std::string(text) + "\"");
    }
    const std::string_view rest = text.substr(point + 1);
    return {std::string(rest.substr(0, rest.find('.'))), parse_market(text.substr(0, point))};
}

bool is_future_combination_code(const InstrumentId& id) noexcept {
    const auto market = static_cast<unsigned>(id.market);
    if (market < static_cast<unsigned>(Market::SHFE) || market > static_cast<unsigned>(Market::GFEX)) return false;
    const std::string_view code = id.code;
    if (code.size() < 4 || code.size() > 6) return false;
    const std::string_view tail = code.substr(code.size() - 4);
    return tail == "0000" || tail == "0001";
}

}  // namespace halvex
