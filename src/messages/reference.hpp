// DataFetcher reference replies: instrument lists (contracts, stocks,
// futures, general instruments, index constituents, main contracts), margin
// and commission rates, and the recorded history of instruments. Decoded
// only. Fields nothing reads are still kept, named by kind and number.
// (Adding a message: see messages/market_code.hpp.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages/market_code.hpp"

namespace halvex::messages {

struct CodeInfo {
    Market market = Market::None;
    std::string code;
    // It is optional, so a reply without field 3 leaves it nullopt, which is distinct from an
    // empty string.
    std::optional<std::string> trading_code;
    std::string name;
    std::string short_en;
    std::int32_t listed_date = 0;     // yyyymmdd
    std::int32_t de_listed_date = 0;  // yyyymmdd
    // Repeated int32 at field 8; it stays empty when no entries arrive.
    std::vector<std::int32_t> trading_hours;
    double contract_multiple = 0.0;
    double min_tick = 0.0;
};
// Numbers 1 to 10 follow member order with no gap, unlike StockInfo and FutureInfo.
HALVEX_MESSAGE(CodeInfo, CODE_INFO, part,
               field<&CodeInfo::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&CodeInfo::code>(2),
               field<&CodeInfo::trading_code>(3),
               field<&CodeInfo::name>(4),
               field<&CodeInfo::short_en>(5),
               field<&CodeInfo::listed_date>(6),
               field<&CodeInfo::de_listed_date>(7),
               field<&CodeInfo::trading_hours>(8),
               field<&CodeInfo::contract_multiple>(9),
               field<&CodeInfo::min_tick>(10));

struct StockInfo {
    Market market = Market::None;
    std::string code;
    std::string abbrev_name;
    std::string name;
    std::string type;
    // A double at field 7; the list skips field 6.
    double round_lot = 0.0;
    std::int32_t listed_date = 0;
    std::int32_t de_listed_date = 0;
};
// Field 6 is unbound, so type (5) and round_lot (7) are not adjacent on the wire.
HALVEX_MESSAGE(StockInfo, STOCK_INFO, part,
               field<&StockInfo::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&StockInfo::code>(2),
               field<&StockInfo::abbrev_name>(3),
               field<&StockInfo::name>(4),
               field<&StockInfo::type>(5),
               field<&StockInfo::round_lot>(7),
               field<&StockInfo::listed_date>(8),
               field<&StockInfo::de_listed_date>(9));

// Three members are optional (underlying_target, listed_date and de_listed_date); the others
// default to 0 or empty.
struct FutureInfo {
    Market market = Market::None;
    std::string code;
    std::optional<std::string> underlying_target;
    std::string name;
    std::string type;
    // A single double here; MarginRate below holds separate long and short ratios.
    double margin_rate = 0.0;
    double round_lot = 0.0;
    // Unlike the plain int32 dates of CodeInfo and StockInfo, a missing date here is nullopt
    // rather than 0.
    std::optional<std::int32_t> listed_date;
    double multiplier = 0.0;
    std::optional<std::int32_t> de_listed_date;
    // A string here, while TickData and RtBar hold settlement as a double.
    std::string settlement;
    std::string product;
    double min_move = 0.0;
    double commission = 0.0;
    std::string commission_unit;
};
// Field 9 is unbound: listed_date is 8 and multiplier is 10.
HALVEX_MESSAGE(FutureInfo, FUTURE_INFO, part,
               field<&FutureInfo::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&FutureInfo::code>(2),
               field<&FutureInfo::underlying_target>(3),
               field<&FutureInfo::name>(4),
               field<&FutureInfo::type>(5),
               field<&FutureInfo::margin_rate>(6),
               field<&FutureInfo::round_lot>(7),
               field<&FutureInfo::listed_date>(8),
               field<&FutureInfo::multiplier>(10),
               field<&FutureInfo::de_listed_date>(11),
               field<&FutureInfo::settlement>(12),
               field<&FutureInfo::product>(13),
               field<&FutureInfo::min_move>(14),
               field<&FutureInfo::commission>(15),
               field<&FutureInfo::commission_unit>(16));

struct TargetInfo {
    Market market = Market::None;
    std::string code;
    std::string name;
    std::int32_t target_type = 0;
    double multiple = 0.0;
    double min_move = 0.0;
    double trading_fee_open = 0.0;
    double trading_fee_close = 0.0;
    double trading_fee_close_today = 0.0;
    std::string trading_fee_unit;
    double long_margin = 0.0;
    double short_margin = 0.0;
    std::string option_type;
    std::string call_or_put;
    // Five int32 dates at fields 15 to 19, each defaulting to 0.
    std::int32_t listed_date = 0;
    std::int32_t last_trading_date = 0;
    std::int32_t de_listed_date = 0;
    std::int32_t exercise_date = 0;
    std::int32_t delivery_date = 0;
    double cm_unit = 0.0;
    double exercise_price = 0.0;
    double margin_unit = 0.0;
};
// The one element with no unbound number: fields 1 to 22 follow member order.
HALVEX_MESSAGE(TargetInfo, TARGET_INFO, part,
               field<&TargetInfo::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&TargetInfo::code>(2),
               field<&TargetInfo::name>(3),
               field<&TargetInfo::target_type>(4),
               field<&TargetInfo::multiple>(5),
               field<&TargetInfo::min_move>(6),
               field<&TargetInfo::trading_fee_open>(7),
               field<&TargetInfo::trading_fee_close>(8),
               field<&TargetInfo::trading_fee_close_today>(9),
               field<&TargetInfo::trading_fee_unit>(10),
               field<&TargetInfo::long_margin>(11),
               field<&TargetInfo::short_margin>(12),
               field<&TargetInfo::option_type>(13),
               field<&TargetInfo::call_or_put>(14),
               field<&TargetInfo::listed_date>(15),
               field<&TargetInfo::last_trading_date>(16),
               field<&TargetInfo::de_listed_date>(17),
               field<&TargetInfo::exercise_date>(18),
               field<&TargetInfo::delivery_date>(19),
               field<&TargetInfo::cm_unit>(20),
               field<&TargetInfo::exercise_price>(21),
               field<&TargetInfo::margin_unit>(22));

struct IndexCodeInfo {
    Market market = Market::None;
    std::string code;
    std::string name;
    std::string block_name;
    double weight = 0.0;
    std::int32_t date = 0;
};
HALVEX_MESSAGE(IndexCodeInfo, INDEX_CODE_INFO, part,
               field<&IndexCodeInfo::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&IndexCodeInfo::code>(2),
               field<&IndexCodeInfo::name>(3),
               field<&IndexCodeInfo::block_name>(4),
               field<&IndexCodeInfo::weight>(5),
               field<&IndexCodeInfo::date>(6));

struct MainContract {
    Market market = Market::None;
    std::string text_2;
    // code is field 3, with text_2 before it, not field 2 as in the other elements.
    std::string code;
    std::string text_4;
    std::int32_t date = 0;
    double value_6 = 0.0;
    std::string text_7;
};
HALVEX_MESSAGE(MainContract, MAIN_CONTRACT, part,
               field<&MainContract::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&MainContract::text_2>(2),
               field<&MainContract::code>(3),
               field<&MainContract::text_4>(4),
               field<&MainContract::date>(5),
               field<&MainContract::value_6>(6),
               field<&MainContract::text_7>(7));

// Each list reply wraps one element type with its table; reference.cpp binds its items as repeated
// field 1.
HALVEX_LIST_MESSAGE(CodeInfoList, CODE_INFO_LIST, reply, CodeInfo, CODE_INFO);
HALVEX_LIST_MESSAGE(StockInfoList, STOCK_INFO_LIST, reply, StockInfo, STOCK_INFO);
HALVEX_LIST_MESSAGE(FutureInfoList, FUTURE_INFO_LIST, reply, FutureInfo, FUTURE_INFO);
HALVEX_LIST_MESSAGE(TargetInfoList, TARGET_INFO_LIST, reply, TargetInfo, TARGET_INFO);
HALVEX_LIST_MESSAGE(IndexCodeInfoList, INDEX_CODE_INFO_LIST, reply, IndexCodeInfo, INDEX_CODE_INFO);
HALVEX_LIST_MESSAGE(MainContractList, MAIN_CONTRACT_LIST, reply, MainContract, MAIN_CONTRACT);

// Margin-rate kinds: five values; 5 is absent.
inline constexpr std::uint8_t MARGIN_KIND_COUNT = 5;

struct MarginRate {
    Market market = Market::None;
    std::string text_2;
    std::string text_3;
    std::string text_4;
    std::string text_5;
    // Starts at 0, not at the absent value 5.
    std::uint8_t kind_6 = 0;
    // By-money and by-volume ratios for each side, at fields 7 to 10, all doubles.
    double long_ratio_by_money = 0.0;
    double long_ratio_by_volume = 0.0;
    double short_ratio_by_money = 0.0;
    double short_ratio_by_volume = 0.0;
    std::int32_t number_11 = 0;
};
// kind_6 is bounded by MARGIN_KIND_COUNT, the only enum here that is not a market.
HALVEX_MESSAGE(MarginRate, MARGIN_RATE, part,
               field<&MarginRate::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&MarginRate::text_2>(2),
               field<&MarginRate::text_3>(3),
               field<&MarginRate::text_4>(4),
               field<&MarginRate::text_5>(5),
               field<&MarginRate::kind_6>(6, enum_of(MARGIN_KIND_COUNT)),
               field<&MarginRate::long_ratio_by_money>(7),
               field<&MarginRate::long_ratio_by_volume>(8),
               field<&MarginRate::short_ratio_by_money>(9),
               field<&MarginRate::short_ratio_by_volume>(10),
               field<&MarginRate::number_11>(11));

struct CommissionRate {
    Market market = Market::None;
    std::string text_2;
    std::string text_3;
    std::string text_4;
    std::string text_5;
    // These have the same first five fields as MarginRate but no kind field, so the six ratios are
    // fields 6 to 11.
    double open_ratio_by_money = 0.0;
    double open_ratio_by_volume = 0.0;
    double close_ratio_by_money = 0.0;
    double close_ratio_by_volume = 0.0;
    double close_today_ratio_by_money = 0.0;
    double close_today_ratio_by_volume = 0.0;
};
HALVEX_MESSAGE(CommissionRate, COMMISSION_RATE, part,
               field<&CommissionRate::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&CommissionRate::text_2>(2),
               field<&CommissionRate::text_3>(3),
               field<&CommissionRate::text_4>(4),
               field<&CommissionRate::text_5>(5),
               field<&CommissionRate::open_ratio_by_money>(6),
               field<&CommissionRate::open_ratio_by_volume>(7),
               field<&CommissionRate::close_ratio_by_money>(8),
               field<&CommissionRate::close_ratio_by_volume>(9),
               field<&CommissionRate::close_today_ratio_by_money>(10),
               field<&CommissionRate::close_today_ratio_by_volume>(11));

// Each part is present from the start; a later occurrence merges into it.
struct MarginAndCommissionRate {
    // A full MarketCode, unlike the bare market and code of the other elements.
    MarketCode market_code;
    MarginRate margin_rate;
    // Each rate keeps its own market and text fields beside the market_code above.
    CommissionRate commission_rate;
};
HALVEX_MESSAGE(MarginAndCommissionRate, MARGIN_AND_COMMISSION_RATE, part,
               field<&MarginAndCommissionRate::market_code>(1, MARKET_CODE),
               field<&MarginAndCommissionRate::margin_rate>(2, MARGIN_RATE),
               field<&MarginAndCommissionRate::commission_rate>(3, COMMISSION_RATE));

HALVEX_LIST_MESSAGE(MarginAndCommissionList, MARGIN_AND_COMMISSION_LIST, reply, MarginAndCommissionRate, MARGIN_AND_COMMISSION_RATE);

struct HistoryInstrumentData {
    std::int64_t datetime = 0;
    double settlement = 0.0;
    double open_interest = 0.0;
    double prev_close = 0.0;
    double prev_settlement = 0.0;
    // Three flags at fields 7 to 9, each defaulting to false.
    bool is_suspended = false;
    bool is_st = false;
    bool is_delisted = false;
    double up_limit_price = 0.0;
    double down_limit_price = 0.0;
};
// Field 6 is unbound, so prev_settlement (5) and is_suspended (7) are not adjacent.
HALVEX_MESSAGE(HistoryInstrumentData, HISTORY_INSTRUMENT_DATA, part,
               field<&HistoryInstrumentData::datetime>(1),
               field<&HistoryInstrumentData::settlement>(2),
               field<&HistoryInstrumentData::open_interest>(3),
               field<&HistoryInstrumentData::prev_close>(4),
               field<&HistoryInstrumentData::prev_settlement>(5),
               field<&HistoryInstrumentData::is_suspended>(7),
               field<&HistoryInstrumentData::is_st>(8),
               field<&HistoryInstrumentData::is_delisted>(9),
               field<&HistoryInstrumentData::up_limit_price>(10),
               field<&HistoryInstrumentData::down_limit_price>(11));

// One instrument with its dated records: market and code are inline, and history_data is repeated
// field 3.
struct InstrumentHistory {
    Market market = Market::None;
    std::string code;
    std::vector<HistoryInstrumentData> history_data;
};
HALVEX_MESSAGE(InstrumentHistory, INSTRUMENT_HISTORY, part,
               field<&InstrumentHistory::market>(1, enum_of(MARKET_WIRE_COUNT)),
               field<&InstrumentHistory::code>(2),
               field<&InstrumentHistory::history_data>(3, HISTORY_INSTRUMENT_DATA));

// A reply of InstrumentHistory elements, so the records arrive grouped by instrument.
HALVEX_LIST_MESSAGE(HistoryInstrumentList, HISTORY_INSTRUMENT_LIST, reply, InstrumentHistory, INSTRUMENT_HISTORY);

}  // namespace halvex::messages
