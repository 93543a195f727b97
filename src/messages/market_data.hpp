// DataFetcher market-data messages: the query requests the data-fetching
// functions send, and the tick, bar, calendar and factor replies (and the
// pushed real-time bar) they receive. (Adding a message: see
// messages/market_code.hpp.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/market_code.hpp"

namespace halvex::messages {

// Bar frequency, one byte, written only when not none.
enum class Frequency : std::uint8_t { none = 0, tick = 1, min = 2, day = 3, week = 4, month = 5 };
// Trading-time period, one byte, written only when not none.
enum class Period : std::uint8_t { none = 0, second = 1, min = 2, day = 3, week = 4, month = 5, tick = 6, year = 7 };

// Price adjustment: three values; 3 is absent (not written).
inline constexpr std::uint8_t FQ_COUNT = 3;
// This is the default of every fq below. Being equal to FQ_COUNT, it falls outside
// enum_of(FQ_COUNT), so a request whose fq is never set sends no adjustment.
inline constexpr std::uint8_t FQ_ABSENT = 3;

// The value a text names in any letter case (core/market.hpp); any other
// text is none.
Frequency frequency_from_text(std::string_view text);
// Uses the same lookup with its own table, so "tick" gives Period::tick (6) here but
// Frequency::tick (1) from frequency_from_text.
Period period_from_text(std::string_view text);

// ---- requests -------------------------------------------------------------

struct GetTickDataRequest {
    // Nested whole as field 1 through the MARKET_CODE table.
    MarketCode instrument;
    std::uint8_t fq = FQ_ABSENT;
    std::int32_t date = 0;  // yyyymmdd
    // It is optional, so an unset datetime stays distinct from 0, unlike date, which defaults to
    // 0.
    std::optional<std::int64_t> datetime;
    // It is not in the field list, so it is never encoded; of the structs here, only the requests
    // carry one.
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(GetTickDataRequest, GET_TICK_DATA_REQUEST, request,
               field<&GetTickDataRequest::instrument>(1, MARKET_CODE),
               field<&GetTickDataRequest::fq>(2, enum_of(FQ_COUNT)),
               field<&GetTickDataRequest::date>(3),
               field<&GetTickDataRequest::datetime>(4));

// GetKdata and GetHistoryInstrument; the dates travel as the caller's texts.
struct KdataRequest {
    // Repeated field 1, with each element encoded through MARKET_CODE; an empty vector contributes
    // no entries.
    std::vector<MarketCode> instruments;
    // Bound with code(), not with enum_of as fq is; the same holds for
    // RealTradeSubscribeRequest::data_type and TradingTimeRequest::period.
    Frequency frequency = Frequency::none;
    std::string begin_date;
    std::string end_date;
    // Field 5; filled_up_zero is field 8, with fq and fre_num between them.
    bool filled_up = false;
    std::uint8_t fq = FQ_ABSENT;
    std::uint32_t fre_num = 0;
    bool filled_up_zero = false;
    std::uint32_t cached_size = 0;
};
// Every member except cached_size is bound, numbered 1 to 8 in member order.
HALVEX_MESSAGE(KdataRequest, KDATA_REQUEST, request,
               field<&KdataRequest::instruments>(1, MARKET_CODE),
               field<&KdataRequest::frequency>(2, code()),
               field<&KdataRequest::begin_date>(3),
               field<&KdataRequest::end_date>(4),
               field<&KdataRequest::filled_up>(5),
               field<&KdataRequest::fq>(6, enum_of(FQ_COUNT)),
               field<&KdataRequest::fre_num>(7),
               field<&KdataRequest::filled_up_zero>(8));

// GetFactor and GetLocalFactor.
struct FactorRequest {
    std::string factor_name;
    std::vector<MarketCode> instruments;
    // Dates here are int32 numbers, unlike the text dates of KdataRequest.
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    // It is still bound to field 5, so removing it must not shift local off field 6.
    std::int32_t reserved = 0;  // never set
    bool local = false;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(FactorRequest, FACTOR_REQUEST, request,
               field<&FactorRequest::factor_name>(1),
               field<&FactorRequest::instruments>(2, MARKET_CODE),
               field<&FactorRequest::begin_date>(3),
               field<&FactorRequest::end_date>(4),
               field<&FactorRequest::reserved>(5),
               field<&FactorRequest::local>(6));

// GetStockInfo, GetFutureInfo, GetTargetInfo and GetMarginAndCommission.
struct InstrumentsRequest {
    std::vector<MarketCode> instruments;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(InstrumentsRequest, INSTRUMENTS_REQUEST, request,
               field<&InstrumentsRequest::instruments>(1, MARKET_CODE));

struct CodeListRequest {
    std::string block;
    std::int32_t date = 0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(CodeListRequest, CODE_LIST_REQUEST, request,
               field<&CodeListRequest::block>(1),
               field<&CodeListRequest::date>(2));

struct RealTradeSubscribeRequest {
    std::vector<MarketCode> instruments;
    // It is typed Frequency even though it is named data_type, so it takes the values of
    // frequency_from_text.
    Frequency data_type = Frequency::none;
    std::int64_t task_id = 0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(RealTradeSubscribeRequest, REAL_TRADE_SUBSCRIBE_REQUEST, request,
               field<&RealTradeSubscribeRequest::instruments>(1, MARKET_CODE),
               field<&RealTradeSubscribeRequest::data_type>(2, code()),
               field<&RealTradeSubscribeRequest::task_id>(3));

struct TradingDaysRequest {
    // A bare Market bounded by MARKET_WIRE_COUNT rather than a MarketCode, so this request names a
    // market, not an instrument.
    Market market = Market::None;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(TradingDaysRequest, TRADING_DAYS_REQUEST, request,
               field<&TradingDaysRequest::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&TradingDaysRequest::begin_date>(2),
               field<&TradingDaysRequest::end_date>(3));

struct TradingTimeRequest {
    std::vector<MarketCode> instruments;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    // A Period, not a Frequency: its text goes through period_from_text, and "second" and "year"
    // exist only here.
    Period period = Period::none;
    std::uint32_t fre_num = 0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(TradingTimeRequest, TRADING_TIME_REQUEST, request,
               field<&TradingTimeRequest::instruments>(1, MARKET_CODE),
               field<&TradingTimeRequest::begin_date>(2),
               field<&TradingTimeRequest::end_date>(3),
               field<&TradingTimeRequest::period>(4, code()),
               field<&TradingTimeRequest::fre_num>(5));

struct MainContractRequest {
    // A single instrument, unlike the instrument lists of the other requests.
    MarketCode instrument;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(MainContractRequest, MAIN_CONTRACT_REQUEST, request,
               field<&MainContractRequest::instrument>(1, MARKET_CODE),
               field<&MainContractRequest::begin_date>(2),
               field<&MainContractRequest::end_date>(3));

struct FutureContractsRequest {
    std::int32_t date = 0;
    // Field 2, after date, unlike TradingDaysRequest, where market is field 1.
    Market market = Market::None;
    // One string, not a list, sent as field 3.
    std::string varieties;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(FutureContractsRequest, FUTURE_CONTRACTS_REQUEST, request,
               field<&FutureContractsRequest::date>(1),
               field<&FutureContractsRequest::market>(2, enum_of(MARKET_WIRE_COUNT)),
               field<&FutureContractsRequest::varieties>(3));


// ---- replies and pushed bars ----------------------------------------------

struct TickData {
    std::int64_t datetime = 0;
    double prev_close = 0.0;
    // The one unsigned count in the tick; every price and volume is a double.
    std::uint32_t num_trades = 0;
    double volume = 0.0;
    double total_turnover = 0.0;
    std::string trading_phase_code;  // read, never carried to Python
    double last = 0.0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double open_interest = 0.0;
    double prev_settlement = 0.0;
    double limit_up = 0.0;
    double limit_down = 0.0;
    // Price levels held in wire::InlineDoubles, not in a std::vector<double> as in DoubleList.
    wire::InlineDoubles ask;
    wire::InlineDoubles bid;
    wire::InlineDoubles ask_vol;
    wire::InlineDoubles bid_vol;
    double settlement = 0.0;
    // Decoded from field 21 and kept, named only by its number.
    double value_21 = 0.0;
};
// Numbered 1 to 21 in member order. Like every reply here, the struct carries no cached_size.
HALVEX_MESSAGE(TickData, TICK_DATA, reply,
               field<&TickData::datetime>(1),
               field<&TickData::prev_close>(2),
               field<&TickData::num_trades>(3),
               field<&TickData::volume>(4),
               field<&TickData::total_turnover>(5),
               field<&TickData::trading_phase_code>(6),
               field<&TickData::last>(7),
               field<&TickData::open>(8),
               field<&TickData::high>(9),
               field<&TickData::low>(10),
               field<&TickData::close>(11),
               field<&TickData::open_interest>(12),
               field<&TickData::prev_settlement>(13),
               field<&TickData::limit_up>(14),
               field<&TickData::limit_down>(15),
               field<&TickData::ask>(16),
               field<&TickData::bid>(17),
               field<&TickData::ask_vol>(18),
               field<&TickData::bid_vol>(19),
               field<&TickData::settlement>(20),
               field<&TickData::value_21>(21));

// A reply made of TickData elements, each decoded through TICK_DATA.
HALVEX_LIST_MESSAGE(TickDataList, TICK_DATA_LIST, reply, TickData, TICK_DATA);

struct Bar {
    std::int64_t datetime = 0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    // Field 6 sits between close and volume; it is kept and named by its number.
    double value_6 = 0.0;
    double volume = 0.0;
    double total_turnover = 0.0;
    double open_interest = 0.0;
};
HALVEX_MESSAGE(Bar, BAR, part,
               field<&Bar::datetime>(1),
               field<&Bar::open>(2),
               field<&Bar::high>(3),
               field<&Bar::low>(4),
               field<&Bar::close>(5),
               field<&Bar::value_6>(6),
               field<&Bar::volume>(7),
               field<&Bar::total_turnover>(8),
               field<&Bar::open_interest>(9));

// Holds one instrument's bars: market and code are inline rather than a nested MarketCode, and the
// bars are repeated field 3 through BAR.
struct InstrumentBars {
    Market market = Market::None;
    std::string code;
    std::vector<Bar> bars;
};
HALVEX_MESSAGE(InstrumentBars, INSTRUMENT_BARS, part,
               field<&InstrumentBars::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&InstrumentBars::code>(2),
               field<&InstrumentBars::bars>(3, BAR));

// Bars arrive grouped by instrument, one InstrumentBars per element.
HALVEX_LIST_MESSAGE(KdataList, KDATA_LIST, reply, InstrumentBars, INSTRUMENT_BARS);

// Payload of the pushed "RtMinData" and "RtDayData".
struct RtBar {
    std::int64_t datetime = 0;
    Market market = Market::None;
    std::string code;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double settlement = 0.0;
    double volume = 0.0;
    double total_turnover = 0.0;
    double open_interest = 0.0;
};
// Unlike a Bar, each pushed bar carries its own market and code as fields 2 and 3, and it adds
// settlement as field 8.
HALVEX_MESSAGE(RtBar, RT_BAR, pushed,
               field<&RtBar::datetime>(1),
               field<&RtBar::market>(2, enum_of(MARKET_WIRE_COUNT)),
               field<&RtBar::code>(3),
               field<&RtBar::open>(4),
               field<&RtBar::high>(5),
               field<&RtBar::low>(6),
               field<&RtBar::close>(7),
               field<&RtBar::settlement>(8),
               field<&RtBar::volume>(9),
               field<&RtBar::total_turnover>(10),
               field<&RtBar::open_interest>(11));

struct TradingDays {
    std::vector<std::int32_t> days;  // yyyymmdd
};
// days stays empty when the reply carries no field 1.
HALVEX_MESSAGE(TradingDays, TRADING_DAYS, reply,
               field<&TradingDays::days>(1));

struct TradingTime {
    std::int64_t datetime = 0;
    std::int32_t num = 0;
};
HALVEX_MESSAGE(TradingTime, TRADING_TIME, part,
               field<&TradingTime::datetime>(1),
               field<&TradingTime::num>(2));

HALVEX_LIST_MESSAGE(TradingTimeList, TRADING_TIME_LIST, reply, TradingTime, TRADING_TIME);

// Wraps one vector of doubles as a message so that FactorData::values can be a list of lists.
struct DoubleList {
    std::vector<double> values;
};
HALVEX_MESSAGE(DoubleList, DOUBLE_LIST, part,
               field<&DoubleList::values>(1));

struct FactorData {
    std::vector<std::int32_t> dates;
    std::vector<DoubleList> values;
};
// dates is a flat repeated int32 at field 1; values is repeated field 2, made of DOUBLE_LIST
// elements.
HALVEX_MESSAGE(FactorData, FACTOR_DATA, reply,
               field<&FactorData::dates>(1),
               field<&FactorData::values>(2, DOUBLE_LIST));

}  // namespace halvex::messages
