// Message codecs of the data-fetching, factor and strategy services: market
// texts, request bytes, reply decoding edge cases and the body readers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/protocol.hpp"
#include "core/reply_decode.hpp"
#include "messages/factor_strategy.hpp"
#include "messages/market_code.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"
#include "test_messages_util.hpp"

namespace halvex {
namespace {

using namespace messages;
using test::Bytes;
using test::cat;
using test::encoded;
using test::section;


// ---- market texts -----------------------------------------------------------

TEST(MarketTexts, ExchangeFromTextUpperCasesAndMatchesWhole) {
    // parse_market's result passes through market_on_wire before the comparison. Each casing of
    // the same letters gives SZSE, so the match ignores case.
    EXPECT_EQ(market_on_wire(parse_market("szse")), Market::SZSE);
    EXPECT_EQ(market_on_wire(parse_market("Szse")), Market::SZSE);
    EXPECT_EQ(market_on_wire(parse_market("SZSE")), Market::SZSE);
    EXPECT_EQ(market_on_wire(parse_market("amex")), Market::AMEX);
    EXPECT_EQ(market_on_wire(parse_market("gfex")), Market::GFEX);
    // Upper-casing maps the long s and the ff ligature to ASCII letters.
    EXPECT_EQ(market_on_wire(parse_market("\u017Fse")), Market::SSE);
    EXPECT_EQ(market_on_wire(parse_market("c\uFB00ex")), Market::CFFEX);
    // Market::None comes back for each of these texts: a shorter code, the empty text, a leading
    // or a trailing space, an unknown name, a code with an instrument suffix, two non-ASCII bytes,
    // and a name with one extra letter. So there is no trimming, no prefix match and no substring
    // match.
    for (const char* other : {"SZ", "", " sse", "sse ", "indx", "SZSE.000001", "\xC3\xA9", "nasdaqq"})
        EXPECT_EQ(market_on_wire(parse_market(other)), Market::None) << other;
}

TEST(MarketTexts, ExchangeTextAndDomesticMarkets) {
    // Market::None has the empty text, but MARKET_ABSENT has no text at all. This lets a caller
    // tell a market sent as 0 from one that was left out.
    EXPECT_EQ(market_text(Market::None), "");
    EXPECT_EQ(market_text(Market::SHFE), "shfe");
    EXPECT_EQ(market_text(Market::AMEX), "amex");
    EXPECT_EQ(market_text(MARKET_ABSENT), std::nullopt);
    // Only domestic exchanges keep their value. NASDAQ and AMEX fall to DomesticMarket::Absent,
    // the same as the absent market.
    EXPECT_EQ(domestic_market_of(Market::None), DomesticMarket::None);
    EXPECT_EQ(domestic_market_of(Market::GFEX), DomesticMarket::GFEX);
    EXPECT_EQ(domestic_market_of(Market::NASDAQ), DomesticMarket::Absent);
    EXPECT_EQ(domestic_market_of(Market::AMEX), DomesticMarket::Absent);
    EXPECT_EQ(domestic_market_of(MARKET_ABSENT), DomesticMarket::Absent);
    // A domestic market's text is that of the same market; from the absent
    // state on there is none, never the overseas market of the same value.
    EXPECT_EQ(market_text(DomesticMarket::None), "");
    EXPECT_EQ(market_text(DomesticMarket::GFEX), "gfex");
    EXPECT_EQ(market_text(DomesticMarket::Absent), std::nullopt);
    EXPECT_EQ(market_text(static_cast<DomesticMarket>(10)), std::nullopt);
}

TEST(MarketTexts, FrequencyAndPeriodUpperCaseLikeMarkets) {
    // The full upper-case mapping, as for markets: dotless i reads as I, long s as S.
    EXPECT_EQ(frequency_from_text("t\u0131ck"), Frequency::tick);
    // The ff ligature upper-cases to two letters, FF. That names no frequency, so the result is
    // none.
    EXPECT_EQ(frequency_from_text("\uFB00"), Frequency::none);
    EXPECT_EQ(period_from_text("\u017Fecond"), Period::second);
    EXPECT_EQ(period_from_text("t\u0131ck"), Period::tick);
    EXPECT_EQ(period_from_text("\u0130ear"), Period::none);  // dotted capital I stays itself
    // Full-width letters are not folded to their ASCII forms, so this text stays unmatched.
    EXPECT_EQ(period_from_text("ｄａｙ"), Period::none);
}

TEST(MarketTexts, FrequencyAndPeriodCodes) {
    EXPECT_EQ(frequency_from_text("tick"), Frequency::tick);
    EXPECT_EQ(frequency_from_text("Day"), Frequency::day);
    EXPECT_EQ(frequency_from_text("MONTH"), Frequency::month);
    // Frequency has no second, unlike Period, so the same text gives none here and second for the
    // period.
    EXPECT_EQ(frequency_from_text("second"), Frequency::none);
    // Short forms such as 1d are not accepted.
    EXPECT_EQ(frequency_from_text("1d"), Frequency::none);
    EXPECT_EQ(period_from_text("second"), Period::second);
    EXPECT_EQ(period_from_text("tick"), Period::tick);
    EXPECT_EQ(period_from_text("Year"), Period::year);
    // The trailing space is kept, so the text does not match min.
    EXPECT_EQ(period_from_text("min "), Period::none);
}

// ---- requests -----------------------------------------------------------------

TEST(RequestBytes, MarketCodeWrittenWhenPresentAndAlwaysNested) {
    MarketCode zero{Market::None, "", 0};
    // Market None counts as present, so field 1 is written as varint 0 (tag 08, value 00). The
    // empty code and the zero third member add nothing.
    EXPECT_EQ(encoded(MARKET_CODE, zero), (Bytes{0x08, 0x00}));
    MarketCode absent{MARKET_ABSENT, "", 0};
    // With the market absent and the other members at their defaults, the record writes no bytes.
    EXPECT_EQ(encoded(MARKET_CODE, absent), Bytes{});

    GetTickDataRequest tick;
    tick.instrument.market = MARKET_ABSENT;
    tick.fq = 0;
    tick.datetime = 1;
    // The instrument writes nothing of its own, yet it still appears as field 1 with length 0 (0a
    // 00). fq 0 is present as field 2 and datetime 1 as field 4.
    EXPECT_EQ(encoded(GET_TICK_DATA_REQUEST, tick), (Bytes{0x0a, 0x00, 0x10, 0x00, 0x20, 0x01}));
    // An fq outside 0..2 is absent; date 0 is left out; a present datetime 0 is written.
    tick.fq = 5;
    tick.datetime = 0;
    EXPECT_EQ(encoded(GET_TICK_DATA_REQUEST, tick), (Bytes{0x0a, 0x00, 0x20, 0x00}));
}

TEST(RequestBytes, KdataFlagsAndCodes) {
    KdataRequest r;
    // An unknown text gives Frequency::none, and the writer leaves that out.
    r.frequency = frequency_from_text("bogus");
    r.filled_up_zero = true;
    r.fq = 1;
    r.fre_num = 1;
    // No instruments and no frequency: fields 1, 2 and 5 are absent.
    EXPECT_EQ(encoded(KDATA_REQUEST, r), (Bytes{0x30, 0x01, 0x38, 0x01, 0x40, 0x01}));
}

TEST(RequestBytes, FactorLocalFlag) {
    FactorRequest r;
    r.factor_name = "f";
    // local defaults to false and is left out. The name goes at field 1 with length 1.
    EXPECT_EQ(encoded(FACTOR_REQUEST, r), (Bytes{0x0a, 0x01, 'f'}));
    r.local = true;
    // Once set, local is appended as field 6 with varint 1.
    EXPECT_EQ(encoded(FACTOR_REQUEST, r), (Bytes{0x0a, 0x01, 'f', 0x30, 0x01}));
}

TEST(RequestBytes, SaveLocalValueOmissions) {
    SaveLocalValueRequest r;
    // A default request writes nothing, not even an empty list.
    EXPECT_EQ(encoded(SAVE_LOCAL_VALUE_REQUEST, r), Bytes{});
    r.factor_id = 3;
    EXPECT_EQ(encoded(SAVE_LOCAL_VALUE_REQUEST, r), (Bytes{0x08, 0x03}));
    // AMEX has no domestic value, so this element's market is absent and is not written.
    r.local_values.push_back({domestic_market_of(market_on_wire(parse_market("amex"))), "AMZN", 1, 0.0, 0});
    // "xx" parses to Market::None. Its domestic value None is written as 0, and -0.0 is left out
    // just like 0.0.
    r.local_values.push_back({domestic_market_of(market_on_wire(parse_market("xx"))), "", 0, -0.0, 0});
    // SSE is written as 2. The NaN value is kept as a present field 4 double: tag 21 followed by
    // eight bytes.
    r.local_values.push_back({DomesticMarket::SSE, "", 0, std::numeric_limits<double>::quiet_NaN(), 0});
    const Bytes nan = {0x21, 0, 0, 0, 0, 0, 0, 0xf8, 0x7f};
    EXPECT_EQ(encoded(SAVE_LOCAL_VALUE_REQUEST, r),
              cat({{0x08, 0x03},
                   {0x12, 0x08, 0x12, 0x04, 'A', 'M', 'Z', 'N', 0x18, 0x01},  // amex: no market
                   {0x12, 0x02, 0x08, 0x00},                                  // unknown text: market 0
                   cat({{0x12, 0x0b, 0x08, 0x02}, nan})}));
    // The write fills each element's cached_size with its body length. 8 is the code field (12 04
    // AMZN, six bytes) plus 18 01; 11 is 08 02 plus the nine bytes of the NaN field.
    EXPECT_EQ(r.local_values[0].cached_size, 8u);
    EXPECT_EQ(r.local_values[2].cached_size, 11u);
}

TEST(RequestBytes, InstrumentsSizeCoversTheWholePayload) {
    RequestHeader header{"DataFetcher", "0.0.1", "GetStockInfo", 0};
    InstrumentsRequest r;
    r.instruments.push_back({Market::SZSE, "000001", 0});
    r.instruments.push_back({MARKET_ABSENT, "", 0});
    // request_payload_size takes the header and the body size from compute_size. That size pass
    // also stores each instrument's cached_size.
    const std::uint64_t total = request_payload_size(header, wire::compute_size(INSTRUMENTS_REQUEST, r));
    // 0x08, the header length and the header; then 0a 0a (08 01 12 06 ...) and 0a 00.
    const std::uint64_t header_size = request_header_size(header);
    // 12 is the first element's 10 bytes plus its 0a 0a. 2 is the absent element, which is still
    // written as 0a 00.
    EXPECT_EQ(total, 1 + 1 + header_size + 12 + 2);
    EXPECT_EQ(r.instruments[0].cached_size, 10u);
    // An absent market and an empty code leave the second element's body empty, yet it is still
    // framed as 0a 00 at the end of the output.
    EXPECT_EQ(r.instruments[1].cached_size, 0u);

    // The buffer is exactly the computed size. Reaching total with w.ok() still true shows that
    // the write pass and the size pass agree byte for byte.
    Bytes out(total);
    wire::Writer w(out);
    write_request_header(header, w);
    (void)wire::write(INSTRUMENTS_REQUEST, r, w);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.position(), total);
    EXPECT_EQ(Bytes(out.end() - 2, out.end()), (Bytes{0x0a, 0x00}));
}

// A one-byte code or enum at field 16 or above takes a two-byte tag: the size
// pass counts the tag from the field number, so the frame length matches.
struct WideTags {
    std::uint8_t kind = 0;
    std::uint8_t code = 0;
    std::uint32_t cached_size = 0;
};
// The field numbers sit just past the tag-size ranges. Field 16 is the first number whose tag
// needs two bytes, and 2048 is the first whose tag needs three.
constexpr wire::Field WIDE_TAGS_FIELDS[] = {
    wire::field<&WideTags::kind>(16, wire::enum_of(5)),
    wire::field<&WideTags::code>(2048, wire::code()),
};
constexpr auto WIDE_TAGS = wire::table<WideTags>(WIDE_TAGS_FIELDS);

TEST(RequestBytes, TagSizesComeFromTheFieldNumber) {
    WideTags r{0, 7, 0};
    // Field 16 gives tag 16<<3 = 128, the two-byte varint 80 01, and the enum is written even at
    // 0. Field 2048 gives tag 16384, the three bytes 80 80 01, then 07. In all, 2+1+3+1 = 7 bytes.
    EXPECT_EQ(encoded(WIDE_TAGS, r), (Bytes{0x80, 0x01, 0x00, 0x80, 0x80, 0x01, 0x07}));
    // cached_size holds the full 7, counted from the field numbers in the size pass.
    EXPECT_EQ(r.cached_size, 7u);
}

// ---- reply decoding -------------------------------------------------------------

// The record text (test_messages_util.hpp) or "error: " and the failure text,
// decoding the bytes as a reply body section of exactly their length, the way
// every reply is read.
using Decode = std::function<std::string(const Bytes&)>;
template <class M>
Decode decode_as(const wire::TableOf<M>& table) {
    // The lambda holds the table by reference, so the table must outlive the returned function.
    return [&table](const Bytes& bytes) {
        M record{};
        // section wraps the bytes as a body section of their exact length, and read_nested then
        // reads the record from it.
        const Bytes payload = section(bytes);
        wire::Reader in(payload);
        Result<> r = read_nested(record, in, table);
        // On success the dump lists the set fields. On failure the err_msg gets an "error: "
        // prefix, so one expected text per case covers both outcomes.
        return r ? test::dump(table, record) : "error: " + r.failure().err_msg;
    };
}

struct DecodeCase {
    // name is printed with any mismatch, so a failing entry can be found in the table.
    const char* name;
    Decode decode;
    Bytes bytes;
    std::string expected;
};

TEST(ReplyDecoding, EdgeCases) {
    // 0f is field 1 with wire type 7, a type the protobuf wire format does not define.
    const Bytes wt7 = {0x0f};
    // Each expected text is a dump: field numbers with their values, nested records in braces,
    // repeated values in brackets, and nothing for a record with no field set. Exchange values of
    // 12 and above dump as 12. For example, 300 arrives as ac 02 (44 + 2*128), and -1 arrives as a
    // ten-byte varint; both read as the absent value, while 11 is kept. In the seven-bid case, the
    // field 19 value placed between bid levels does not disturb the order of field 17.
    const DecodeCase cases[] = {
        // Common rules.
        {"empty body", decode_as(TICK_DATA), {}, ""},
        {"exchange 11 kept", decode_as(RT_BAR), {0x10, 0x0b}, "2: 11\n"},
        {"exchange 12 absent", decode_as(RT_BAR), {0x10, 0x0c}, "2: 12\n"},
        {"exchange 300 absent", decode_as(RT_BAR), {0x10, 0xac, 0x02}, "2: 12\n"},
        {"exchange -1 absent", decode_as(RT_BAR),
         {0x10, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, "2: 12\n"},
        {"domestic 9 absent", decode_as(SAVE_LOCAL_VALUE_REQUEST), {0x12, 0x02, 0x08, 0x09},
         "2 {\n  1: 9\n}\n"},
        {"packed ask", decode_as(TICK_DATA),
         {0x82, 0x01, 0x08, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}, "16: [1]\n"},
        {"unpacked ask kept in order", decode_as(TICK_DATA),
         {0x81, 0x01, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0x81, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x40}, "16: [1, 2]\n"},
        {"seven bid levels, past those held inline", decode_as(TICK_DATA),
         cat({{0x89, 0x01, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}, {0x89, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x40},
              {0x89, 0x01, 0, 0, 0, 0, 0, 0, 0x08, 0x40}, {0x89, 0x01, 0, 0, 0, 0, 0, 0, 0x10, 0x40},
              {0x89, 0x01, 0, 0, 0, 0, 0, 0, 0x14, 0x40}, {0x99, 0x01, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f},
              {0x89, 0x01, 0, 0, 0, 0, 0, 0, 0x18, 0x40}, {0x89, 0x01, 0, 0, 0, 0, 0, 0, 0x1c, 0x40}}),
         "17: [1, 2, 3, 4, 5, 6, 7]\n19: [1]\n"},
        {"a packed run after a value, past those held inline", decode_as(TICK_DATA),
         cat({{0x91, 0x01, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}, {0x92, 0x01, 48},
              {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}, {0, 0, 0, 0, 0, 0, 0, 0x40}, {0, 0, 0, 0, 0, 0, 0x08, 0x40},
              {0, 0, 0, 0, 0, 0, 0x10, 0x40}, {0, 0, 0, 0, 0, 0, 0x14, 0x40}, {0, 0, 0, 0, 0, 0, 0x18, 0x40}}),
         "18: [1, 1, 2, 3, 4, 5, 6]\n"},
        {"known field, other wire type", decode_as(RT_BAR), {0x1a, 0x01, 'a', 0x18, 0x05}, "3: \"a\"\n"},
        {"field number 0 skipped", decode_as(RT_BAR), {0x00, 0x05, 0x08, 0x07}, "1: 7\n"},
        {"text twice: the last", decode_as(RT_BAR), {0x1a, 0x01, 'a', 0x1a, 0x01, 'b'}, "3: \"b\"\n"},
        {"group skipped", decode_as(RT_BAR), {0x63, 0x08, 0x01, 0x64, 0x08, 0x02}, "1: 2\n"},
        {"lone group end", decode_as(RT_BAR), {0x64}, "error: Unexpected wire type"},
        {"wire type 6", decode_as(RT_BAR), {0x0e}, "error: 消息格式出错"},
        {"wire type 7 in the second tick", decode_as(TICK_DATA_LIST),
         cat({{0x0a, 0x02, 0x08, 0x01, 0x0a, 0x01}, wt7}), "error: 消息格式出错"},
        {"nested length past the input", decode_as(TICK_DATA_LIST), {0x0a, 0x05, 0x08, 0x01},
         "error: 非法 protobuf 数据"},
        {"tag cut short", decode_as(RT_BAR), {0x80}, "error: 非法 protobuf 数据"},
        {"value cut short", decode_as(RT_BAR), {0x08, 0x80}, "error: Unexpected EOF"},
        {"text past the body", decode_as(RT_BAR), {0x1a, 0x05, 'a'}, "error: Truncated message"},
        {"double cut short", decode_as(RT_BAR), {0x21, 0x00}, "error: Unexpected EOF"},
        {"text past its element", decode_as(TICK_DATA_LIST), {0x0a, 0x03, 0x32, 0x05, 'a', 'b', 'c', 'd', 'e'},
         "error: Truncated message"},
        // Lengths are checked before anything is allocated.
        {"huge text length", decode_as(RT_BAR), {0x1a, 0xff, 0xff, 0xff, 0xff, 0x0f, 'a'},
         "error: Truncated message"},
        {"huge repeated element", decode_as(KDATA_LIST), {0x0a, 0xff, 0xff, 0xff, 0xff, 0x0f},
         "error: 非法 protobuf 数据"},
        // A text that is not UTF-8 fails here, never later in Python.
        {"invalid UTF-8", decode_as(RT_BAR), {0x1a, 0x02, 0xc3, 0x28}, "error: Invalid UTF-8 sequence"},
        {"surrogate in UTF-8", decode_as(LOCAL_STRATEGY), {0x12, 0x03, 0xed, 0xa0, 0x80},
         "error: Invalid UTF-8 sequence"},
        {"overlong UTF-8", decode_as(MARKET_CODE), {0x12, 0x02, 0xc0, 0xaf}, "error: Invalid UTF-8 sequence"},

        // Market-data replies.
        {"tick phase and field 21 kept", decode_as(TICK_DATA),
         {0x32, 0x01, 'T', 0xa9, 0x01, 0, 0, 0, 0, 0, 0, 0x08, 0x40}, "6: \"T\"\n21: 3\n"},
        {"num_trades above 32 bits", decode_as(TICK_DATA), {0x18, 0x80, 0x80, 0x80, 0x80, 0x10},
         "error: Value too large for u32: 4294967296"},
        {"bar field 6 is not volume", decode_as(BAR), {0x31, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}, "6: 1\n"},
        {"two instruments, 3 bars and none", decode_as(KDATA_LIST),
         {0x0a, 0x08, 0x1a, 0x00, 0x1a, 0x02, 0x08, 0x01, 0x1a, 0x00, 0x0a, 0x02, 0x08, 0x03},
         "1 {\n  3 {\n  }\n  3 {\n    1: 1\n  }\n  3 {\n  }\n}\n1 {\n  1: 3\n}\n"},
        {"trading days unpacked, then packed", decode_as(TRADING_DAYS), {0x08, 0x01, 0x08, 0x02, 0x0a, 0x01, 0x03},
         "1: [1, 2, 3]\n"},
        {"factor values", decode_as(FACTOR_DATA), {0x12, 0x00, 0x12, 0x09, 0x09, 0, 0, 0, 0, 0, 0, 0xf0, 0xbf},
         "2 {\n}\n2 {\n  1: [-1]\n}\n"},

        // Reference replies.
        {"trading code present and empty", decode_as(CODE_INFO_LIST), {0x0a, 0x02, 0x1a, 0x00},
         "1 {\n  3: \"\"\n}\n"},
        {"element with no fields", decode_as(CODE_INFO_LIST), {0x0a, 0x00}, "1 {\n}\n"},
        {"trading hours packed", decode_as(CODE_INFO_LIST), {0x0a, 0x04, 0x42, 0x02, 0x01, 0x02},
         "1 {\n  8: [1, 2]\n}\n"},
        {"stock field 6 of any type", decode_as(STOCK_INFO_LIST),
         {0x0a, 0x13, 0x30, 0x01, 0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0x32, 0x01, 'x', 0x35, 0, 0, 0, 0},
         "1 {\n}\n"},
        {"future dates: 0 present, absent", decode_as(FUTURE_INFO_LIST), {0x0a, 0x02, 0x40, 0x00},
         "1 {\n  8: 0\n}\n"},
        {"future margin rate as varint", decode_as(FUTURE_INFO_LIST), {0x0a, 0x02, 0x30, 0x05}, "1 {\n}\n"},
        {"future field 16", decode_as(FUTURE_INFO_LIST), {0x0a, 0x04, 0x82, 0x01, 0x01, 'x'},
         "1 {\n  16: \"x\"\n}\n"},
        {"target type twice", decode_as(TARGET_INFO_LIST), {0x0a, 0x04, 0x20, 0x01, 0x20, 0x02},
         "1 {\n  4: 2\n}\n"},
        {"main contract", decode_as(MAIN_CONTRACT_LIST), {0x0a, 0x0a, 0x08, 0x03, 0x1a, 0x06, 'r', 'b', '2', '4', '0', '5'},
         "1 {\n  1: 3\n  3: \"rb2405\"\n}\n"},
        {"second element cut short", decode_as(INDEX_CODE_INFO_LIST), {0x0a, 0x02, 0x30, 0x01, 0x0a, 0x01, 0x30},
         "error: Unexpected EOF"},

        // Margin, commission and history.
        {"parts present at defaults", decode_as(MARGIN_AND_COMMISSION_LIST), {0x0a, 0x00}, "1 {\n}\n"},
        {"margin rate occurrences merge", decode_as(MARGIN_AND_COMMISSION_LIST),
         cat({{0x0a, 0x23, 0x12, 0x12, 0x39}, Bytes(8, 0), {0x41}, Bytes(8, 0),
              {0x12, 0x09, 0x49, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0x12, 0x02, 0x30, 0x07}}),
         "1 {\n  2 {\n    6: 5\n    9: 1\n  }\n}\n"},
        {"margin kind 4 kept", decode_as(MARGIN_AND_COMMISSION_LIST), {0x0a, 0x04, 0x12, 0x02, 0x30, 0x04},
         "1 {\n  2 {\n    6: 4\n  }\n}\n"},
        {"history flags and negative datetime", decode_as(HISTORY_INSTRUMENT_LIST),
         cat({{0x0a, 0x11, 0x1a, 0x0f, 0x08}, Bytes(9, 0xff), {0x01, 0x38, 0x02, 0x32, 0x00}}),
         "1 {\n  3 {\n    1: -1\n    7: true\n  }\n}\n"},
        {"history without data, two histories", decode_as(HISTORY_INSTRUMENT_LIST),
         {0x0a, 0x02, 0x08, 0x02, 0x0a, 0x00}, "1 {\n  1: 2\n}\n1 {\n}\n"},
        {"history data cut short", decode_as(HISTORY_INSTRUMENT_LIST),
         {0x0a, 0x00, 0x0a, 0x04, 0x1a, 0x02, 0x11, 0x00}, "error: Unexpected EOF"},

        // Factor and strategy.
        {"factor id beyond int32", decode_as(LOCAL_FACTOR), {0x08, 0x80, 0x80, 0x80, 0x80, 0x08},
         "error: Value too large for i32: 2147483648"},
        {"factor id negative", decode_as(LOCAL_FACTOR), cat({{0x08}, Bytes(9, 0xff), {0x01}}), "1: -1\n"},
        {"strategy id with wire type 2", decode_as(LOCAL_STRATEGY), {0x0a, 0x01, 0x05}, ""},
        {"strategy texts", decode_as(LOCAL_STRATEGY), {0x08, 0x2a, 0x42, 0x01, 'z'}, "1: 42\n8: \"z\"\n"},
    };
    // EXPECT_EQ lets every case run even after one fails.
    for (const DecodeCase& c : cases) EXPECT_EQ(c.decode(c.bytes), c.expected) << c.name;
}

TEST(ReplyDecoding, FailedElementIsDroppedAndEarlierOnesStay) {
    // merge reads the raw bytes directly, with no body section around them.
    IndexCodeInfoList list;
    // The first element (0a 02) holds field 6 = 1. The second claims 3 bytes, but its field 3 text
    // claims 5, so that element fails.
    const Bytes bytes = {0x0a, 0x02, 0x30, 0x01, 0x0a, 0x03, 0x1a, 0x05, 'x'};
    wire::Reader in(bytes);
    EXPECT_FALSE(wire::merge(INDEX_CODE_INFO_LIST, list, in).ok());
    // The failing element is not appended, and the element decoded before it stays.
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].date, 1);
}

// ---- body readers -----------------------------------------------------------------

template <class M>
std::string read_body(Result<> (*reader)(M&, wire::Reader&), const wire::TableOf<M>& table, const Bytes& payload) {
    // Unlike decode_as, this hands the payload to the reader as given, so each test supplies the
    // section tag and length itself.
    M record{};
    wire::Reader in(payload);
    Result<> r = reader(record, in);
    return r ? test::dump(table, record) : "error: " + r.failure().err_msg;
}

TEST(BodyReaders, SectionRules) {
    const Bytes code = {0x08, 0x03, 0x12, 0x02, 'r', 'b'};
    const std::string shfe_rb = "1: 3\n2: \"rb\"\n";
    // An empty payload has no section tag and fails. An empty section (12 00) reads as a record
    // with nothing set.
    EXPECT_EQ(read_body(read_table_body<MARKET_CODE>, MARKET_CODE, {}), "error: protobuf 消息异常, 缺少 tag");
    EXPECT_EQ(read_body(read_table_body<MARKET_CODE>, MARKET_CODE, {0x12, 0x00}), "");
    // Each of these three leading tag bytes yields the same record.
    for (std::uint8_t tag : {0x12, 0x0a, 0x08})
        EXPECT_EQ(read_body(read_table_body<MARKET_CODE>, MARKET_CODE, section(code, tag)), shfe_rb);
    // Bytes after the section are not read.
    EXPECT_EQ(read_body(read_table_body<MARKET_CODE>, MARKET_CODE, cat({section(code), {0x0f, 0xff}})), shfe_rb);
    // A section longer than the payload is cut short, whatever it holds.
    for (const Bytes& cut : {cat({{0x12, 0x20}, code}), Bytes{0x12, 0x20, 0x12, 0x05, 'r'},
                             Bytes{0x12, 0x20, 0x08, 0x03, 0x80}, Bytes{0x12, 0x01}})
        EXPECT_EQ(read_body(read_table_body<MARKET_CODE>, MARKET_CODE, cut), "error: Truncated message");
    // Inside the section, 0e carries wire type 6, which is a format failure rather than a
    // truncation.
    EXPECT_EQ(read_body(read_table_body<MARKET_CODE>, MARKET_CODE, {0x12, 0x01, 0x0e}), "error: 消息格式出错");
    // The section length varint 80 has no final byte.
    EXPECT_EQ(read_body(read_table_body<MARKET_CODE>, MARKET_CODE, {0x12, 0x80}), "error: Unexpected EOF");
    // ff starts a tag varint that never ends.
    EXPECT_EQ(read_body(read_table_body<MARKET_CODE>, MARKET_CODE, {0xff}), "error: Unexpected EOF");
}

TEST(BodyReaders, EachReadsItsMessage) {
    // One field 1 element or value per reader, so that a reader bound to the
    // wrong table shows.
    EXPECT_EQ(read_body(read_table_body<TICK_DATA_LIST>, TICK_DATA_LIST, {0x12, 0x02, 0x0a, 0x00}), "1 {\n}\n");
    // A single-record table reads its fields directly; here field 3 is varint 5.
    EXPECT_EQ(read_body(read_table_body<TICK_DATA>, TICK_DATA, {0x12, 0x02, 0x18, 0x05}), "3: 5\n");
    EXPECT_EQ(read_body(read_table_body<KDATA_LIST>, KDATA_LIST, {0x12, 0x02, 0x0a, 0x00}), "1 {\n}\n");
    // A varint at field 1 goes into the repeated field and is dumped as a list.
    EXPECT_EQ(read_body(read_table_body<FACTOR_DATA>, FACTOR_DATA, {0x12, 0x02, 0x08, 0x05}), "1: [5]\n");
    EXPECT_EQ(read_body(read_table_body<TRADING_DAYS>, TRADING_DAYS, {0x12, 0x02, 0x08, 0x05}), "1: [5]\n");
    // The section length 4 covers the element tag, its length 2, and field 2 as varint 1.
    EXPECT_EQ(read_body(read_table_body<TRADING_TIME_LIST>, TRADING_TIME_LIST, {0x12, 0x04, 0x0a, 0x02, 0x10, 0x01}),
              "1 {\n  2: 1\n}\n");
    EXPECT_EQ(read_body(read_table_body<CODE_INFO_LIST>, CODE_INFO_LIST, {0x12, 0x04, 0x0a, 0x02, 0x1a, 0x00}),
              "1 {\n  3: \"\"\n}\n");
    EXPECT_EQ(read_body(read_table_body<STOCK_INFO_LIST>, STOCK_INFO_LIST, {0x12, 0x04, 0x0a, 0x02, 0x40, 0x01}),
              "1 {\n  8: 1\n}\n");
    EXPECT_EQ(read_body(read_table_body<FUTURE_INFO_LIST>, FUTURE_INFO_LIST, {0x12, 0x04, 0x0a, 0x02, 0x40, 0x00}),
              "1 {\n  8: 0\n}\n");
    EXPECT_EQ(read_body(read_table_body<TARGET_INFO_LIST>, TARGET_INFO_LIST, {0x12, 0x04, 0x0a, 0x02, 0x20, 0x01}),
              "1 {\n  4: 1\n}\n");
    EXPECT_EQ(read_body(read_table_body<INDEX_CODE_INFO_LIST>, INDEX_CODE_INFO_LIST,
                        {0x12, 0x04, 0x0a, 0x02, 0x30, 0x01}),
              "1 {\n  6: 1\n}\n");
    EXPECT_EQ(read_body(read_table_body<MAIN_CONTRACT_LIST>, MAIN_CONTRACT_LIST, {0x12, 0x04, 0x0a, 0x02, 0x28, 0x01}),
              "1 {\n  5: 1\n}\n");
    // This nests three levels: section 12 06, list element 0a 04, its part 0a 02, and field 1
    // varint 1 inside the part.
    EXPECT_EQ(read_body(read_table_body<MARGIN_AND_COMMISSION_LIST>, MARGIN_AND_COMMISSION_LIST,
                        {0x12, 0x06, 0x0a, 0x04, 0x0a, 0x02, 0x08, 0x01}),
              "1 {\n  1 {\n    1: 1\n  }\n}\n");
    EXPECT_EQ(read_body(read_table_body<HISTORY_INSTRUMENT_LIST>, HISTORY_INSTRUMENT_LIST,
                        {0x12, 0x04, 0x0a, 0x02, 0x1a, 0x00}),
              "1 {\n  3 {\n  }\n}\n");
    EXPECT_EQ(read_body(read_table_body<LOCAL_FACTOR>, LOCAL_FACTOR, {0x12, 0x02, 0x08, 0x07}), "1: 7\n");
    EXPECT_EQ(read_body(read_table_body<LOCAL_STRATEGY>, LOCAL_STRATEGY, {0x12, 0x02, 0x08, 0x07}), "1: 7\n");
}

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

struct Released {
    // record is handed over as a plain function pointer with no user data. So the ranges live in
    // static storage and must be cleared before each check.
    static inline std::vector<std::pair<const void*, const void*>> ranges;
    static void record(const void* first, const void* last) noexcept { ranges.emplace_back(first, last); }
};

TEST(ConsumedInput, GivesBackOnlyWhatTheMergeHasPassedAndChangesNothingDecoded) {
    messages::TickDataList many;
    // 50000 ticks make the encoding longer than three release steps, which is asserted below, so
    // several releases must occur.
    for (int i = 0; i < 50000; ++i) {
        messages::TickData t;
        t.datetime = i + 1;
        // Six ask levels and one bid_vol value give each tick repeated fields. bid is left empty
        // so the test can check it stays empty after decoding.
        t.ask = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
        t.bid_vol = {7.0};
        many.items.push_back(t);
    }
    const std::vector<std::uint8_t> bytes = wire::encode(messages::TICK_DATA_LIST, many);
    ASSERT_GT(bytes.size(), 3 * wire::ConsumedInput::RELEASE_STEP);

    Released::ranges.clear();
    messages::TickDataList decoded;
    {
        // The ConsumedInput watches the same buffer that the merge reads. It reports released
        // ranges to Released::record until it goes out of scope.
        wire::ConsumedInput consumed(bytes, &Released::record);
        ASSERT_FALSE(wire::merge(messages::TICK_DATA_LIST, decoded, std::span<const std::uint8_t>(bytes)));
    }
    // Every decoded item must equal its source, which shows that releasing input does not alter
    // what was decoded.
    ASSERT_EQ(decoded.items.size(), many.items.size());
    for (std::size_t i = 0; i < many.items.size(); ++i) {
        const messages::TickData& a = decoded.items[i];
        const messages::TickData& b = many.items[i];
        ASSERT_TRUE(a.datetime == b.datetime && a.ask == b.ask && a.bid_vol == b.bid_vol && a.bid.empty()) << i;
    }
    // Adjacent steps from the start, never past the end.
    ASSERT_GE(Released::ranges.size(), 3u);
    const void* next = bytes.data();
    for (const auto& [first, last] : Released::ranges) {
        EXPECT_EQ(first, next);
        EXPECT_GE(static_cast<const std::uint8_t*>(last) - static_cast<const std::uint8_t*>(first),
                  static_cast<std::ptrdiff_t>(wire::ConsumedInput::RELEASE_STEP));
        EXPECT_LE(static_cast<const std::uint8_t*>(last), bytes.data() + bytes.size());
        next = last;
    }

    // Outside the scope, and for input that is not the consumed one, nothing.
    Released::ranges.clear();
    messages::TickDataList again;
    // With no ConsumedInput in scope, this merge must report nothing.
    ASSERT_FALSE(wire::merge(messages::TICK_DATA_LIST, again, std::span<const std::uint8_t>(bytes)));
    {
        const std::vector<std::uint8_t> other(16, 0);
        // A ConsumedInput on a different buffer must report nothing while the original bytes are
        // merged.
        wire::ConsumedInput consumed(other, &Released::record);
        messages::TickDataList third;
        ASSERT_FALSE(wire::merge(messages::TICK_DATA_LIST, third, std::span<const std::uint8_t>(bytes)));
    }
    EXPECT_TRUE(Released::ranges.empty());
}

}  // namespace
}  // namespace halvex
