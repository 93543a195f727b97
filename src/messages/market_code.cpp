#include "messages/market_code.hpp"

#include <array>

namespace halvex::messages {

namespace {

// Lower-case names by value; index 0 is "no market".
constexpr std::array<std::string_view, EXCHANGE_COUNT> EXCHANGE_NAMES = {
    "", "szse", "sse", "shfe", "dce", "czce", "cffex", "ine", "gfex", "nasdaq", "nyse", "amex",
};
constexpr std::array<std::string_view, EXCHANGE_COUNT> EXCHANGE_UPPER_NAMES = {
    "", "SZSE", "SSE", "SHFE", "DCE", "CZCE", "CFFEX", "INE", "GFEX", "NASDAQ", "NYSE", "AMEX",
};

constexpr char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The characters beyond ASCII whose upper case is ASCII only (dotless i, long
// s and the Latin ligatures): upper-casing a market text can turn them into a
// market name.
struct UpperToAscii {
    std::string_view utf8;
    std::string_view upper;
};
constexpr UpperToAscii UPPER_TO_ASCII[] = {
    {"\u0131", "I"},   {"\u017F", "S"},   {"\uFB00", "FF"},  {"\uFB01", "FI"},  {"\uFB02", "FL"},
    {"\uFB03", "FFI"}, {"\uFB04", "FFL"}, {"\uFB05", "ST"},  {"\uFB06", "ST"},
};

// The longest market name, in bytes.
constexpr std::size_t MAX_NAME = 6;

// Upper-cases text into out; false when the result can't be a market name
// (too long, or a character whose upper case is not ASCII).
bool upper_ascii(std::string_view text, std::string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (out.size() > MAX_NAME) return false;
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(ascii_upper(text[i]));
            ++i;
            continue;
        }
        bool found = false;
        for (const auto& m : UPPER_TO_ASCII) {
            if (text.substr(i, m.utf8.size()) == m.utf8) {
                out.append(m.upper);
                i += m.utf8.size();
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return out.size() <= MAX_NAME;
}

constexpr wire::Field MARKET_CODE_FIELDS[] = {
    wire::field<&MarketCode::market>(1, wire::enum_of(EXCHANGE_COUNT)),
    wire::field<&MarketCode::code>(2),
};

}  // namespace

constinit const wire::TableOf<MarketCode> MARKET_CODE = wire::table<MarketCode>(MARKET_CODE_FIELDS);

Exchange exchange_from_text(std::string_view text) noexcept {
    std::string upper;
    upper.reserve(MAX_NAME + 3);  // within the short-string buffer: no allocation
    if (!upper_ascii(text, upper)) return Exchange::none;
    for (std::uint8_t v = 1; v < EXCHANGE_COUNT; ++v)
        if (upper == EXCHANGE_UPPER_NAMES[v]) return static_cast<Exchange>(v);
    return Exchange::none;
}

std::optional<std::string_view> exchange_text(Exchange market) noexcept {
    auto v = static_cast<std::uint8_t>(market);
    if (v >= EXCHANGE_COUNT) return std::nullopt;
    return EXCHANGE_NAMES[v];
}

DomesticExchange domestic_exchange_of(Exchange market) noexcept {
    auto v = static_cast<std::uint8_t>(market);
    return v < DOMESTIC_EXCHANGE_COUNT ? static_cast<DomesticExchange>(v) : DomesticExchange::absent;
}

std::uint64_t compute_market_code_size(MarketCode& m) noexcept { return wire::compute_size(MARKET_CODE, m); }
void write_market_code(const MarketCode& m, wire::Writer& out) noexcept { (void)wire::write(MARKET_CODE, m, out); }
wire::Error merge_market_code(MarketCode& m, wire::Reader& in) noexcept { return wire::merge(MARKET_CODE, m, in); }

}  // namespace halvex::messages
