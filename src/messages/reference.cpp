/*
 * Builds the decode tables for the DataFetcher reference replies and defines one merge function
 * per list reply. Each element type gets a field list pairing members with field numbers, and a
 * table is made from that list. The composite elements (margin-and-commission, instrument history)
 * then nest those tables, and each list reply wraps one element table as its repeated field 1.
 * Only the eight list tables leave this file, and only merge functions are defined, so nothing
 * here encodes.
 */
#include "messages/reference.hpp"

namespace halvex::messages {

namespace {

using wire::enum_of;
using wire::field;

// This table binds the market through enum_of(EXCHANGE_COUNT) and every other member by its field
// number; the same pattern repeats for each element table below.
constexpr wire::Field CODE_INFO_FIELDS[] = {
    field<&CodeInfo::market>(1, enum_of(EXCHANGE_COUNT)),
    field<&CodeInfo::code>(2),
    field<&CodeInfo::trading_code>(3),
    field<&CodeInfo::name>(4),
    field<&CodeInfo::short_en>(5),
    field<&CodeInfo::listed_date>(6),
    field<&CodeInfo::de_listed_date>(7),
    field<&CodeInfo::trading_hours>(8),
    field<&CodeInfo::contract_multiple>(9),
    field<&CodeInfo::min_tick>(10),
};
// No member is bound to field 6: type is 5 and round_lot is 7, so the later numbers must not be
// closed up.
constexpr wire::Field STOCK_INFO_FIELDS[] = {
    field<&StockInfo::market>(1, enum_of(EXCHANGE_COUNT)),
    field<&StockInfo::code>(2),
    field<&StockInfo::abbrev_name>(3),
    field<&StockInfo::name>(4),
    field<&StockInfo::type>(5),
    field<&StockInfo::round_lot>(7),
    field<&StockInfo::listed_date>(8),
    field<&StockInfo::de_listed_date>(9),
};
// Field 9 has no member; multiplier is 10, so the later numbers keep their gap.
constexpr wire::Field FUTURE_INFO_FIELDS[] = {
    field<&FutureInfo::market>(1, enum_of(EXCHANGE_COUNT)),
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
    field<&FutureInfo::commission_unit>(16),
};
// The widest element, with fields 1 to 22 and no gap.
constexpr wire::Field TARGET_INFO_FIELDS[] = {
    field<&TargetInfo::market>(1, enum_of(EXCHANGE_COUNT)),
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
    field<&TargetInfo::margin_unit>(22),
};
constexpr wire::Field INDEX_CODE_INFO_FIELDS[] = {
    field<&IndexCodeInfo::market>(1, enum_of(EXCHANGE_COUNT)),
    field<&IndexCodeInfo::code>(2),
    field<&IndexCodeInfo::name>(3),
    field<&IndexCodeInfo::block_name>(4),
    field<&IndexCodeInfo::weight>(5),
    field<&IndexCodeInfo::date>(6),
};
// code is field 3, not 2 as in the other elements; text_2 sits between market and code.
constexpr wire::Field MAIN_CONTRACT_FIELDS[] = {
    field<&MainContract::market>(1, enum_of(EXCHANGE_COUNT)),
    field<&MainContract::text_2>(2),
    field<&MainContract::code>(3),
    field<&MainContract::text_4>(4),
    field<&MainContract::date>(5),
    field<&MainContract::value_6>(6),
    field<&MainContract::text_7>(7),
};
// kind_6 is bounded by MARGIN_KIND_COUNT, the only enum bound here that is not a market count.
constexpr wire::Field MARGIN_RATE_FIELDS[] = {
    field<&MarginRate::market>(1, enum_of(EXCHANGE_COUNT)),
    field<&MarginRate::text_2>(2),
    field<&MarginRate::text_3>(3),
    field<&MarginRate::text_4>(4),
    field<&MarginRate::text_5>(5),
    field<&MarginRate::kind_6>(6, enum_of(MARGIN_KIND_COUNT)),
    field<&MarginRate::long_ratio_by_money>(7),
    field<&MarginRate::long_ratio_by_volume>(8),
    field<&MarginRate::short_ratio_by_money>(9),
    field<&MarginRate::short_ratio_by_volume>(10),
    field<&MarginRate::number_11>(11),
};
// With no kind field, the ratios start at field 6, one lower than in MARGIN_RATE.
constexpr wire::Field COMMISSION_RATE_FIELDS[] = {
    field<&CommissionRate::market>(1, enum_of(EXCHANGE_COUNT)),
    field<&CommissionRate::text_2>(2),
    field<&CommissionRate::text_3>(3),
    field<&CommissionRate::text_4>(4),
    field<&CommissionRate::text_5>(5),
    field<&CommissionRate::open_ratio_by_money>(6),
    field<&CommissionRate::open_ratio_by_volume>(7),
    field<&CommissionRate::close_ratio_by_money>(8),
    field<&CommissionRate::close_ratio_by_volume>(9),
    field<&CommissionRate::close_today_ratio_by_money>(10),
    field<&CommissionRate::close_today_ratio_by_volume>(11),
};
// Field 6 has no member: prev_settlement is 5 and is_suspended is 7.
constexpr wire::Field HISTORY_INSTRUMENT_DATA_FIELDS[] = {
    field<&HistoryInstrumentData::datetime>(1),
    field<&HistoryInstrumentData::settlement>(2),
    field<&HistoryInstrumentData::open_interest>(3),
    field<&HistoryInstrumentData::prev_close>(4),
    field<&HistoryInstrumentData::prev_settlement>(5),
    field<&HistoryInstrumentData::is_suspended>(7),
    field<&HistoryInstrumentData::is_st>(8),
    field<&HistoryInstrumentData::is_delisted>(9),
    field<&HistoryInstrumentData::up_limit_price>(10),
    field<&HistoryInstrumentData::down_limit_price>(11),
};

// These are made after all the element field lists and before the composite lists below, which
// take these tables as arguments and so must see them declared first.
constexpr auto CODE_INFO = wire::table<CodeInfo>(CODE_INFO_FIELDS);
constexpr auto STOCK_INFO = wire::table<StockInfo>(STOCK_INFO_FIELDS);
constexpr auto FUTURE_INFO = wire::table<FutureInfo>(FUTURE_INFO_FIELDS);
constexpr auto TARGET_INFO = wire::table<TargetInfo>(TARGET_INFO_FIELDS);
constexpr auto INDEX_CODE_INFO = wire::table<IndexCodeInfo>(INDEX_CODE_INFO_FIELDS);
constexpr auto MAIN_CONTRACT = wire::table<MainContract>(MAIN_CONTRACT_FIELDS);
constexpr auto MARGIN_RATE = wire::table<MarginRate>(MARGIN_RATE_FIELDS);
constexpr auto COMMISSION_RATE = wire::table<CommissionRate>(COMMISSION_RATE_FIELDS);
constexpr auto HISTORY_INSTRUMENT_DATA = wire::table<HistoryInstrumentData>(HISTORY_INSTRUMENT_DATA_FIELDS);

// market_code reuses the exported MARKET_CODE table from market_code.cpp; the two rates nest the
// tables made just above.
constexpr wire::Field MARGIN_AND_COMMISSION_RATE_FIELDS[] = {
    field<&MarginAndCommissionRate::market_code>(1, MARKET_CODE),
    field<&MarginAndCommissionRate::margin_rate>(2, MARGIN_RATE),
    field<&MarginAndCommissionRate::commission_rate>(3, COMMISSION_RATE),
};
// history_data is repeated field 3, with one HistoryInstrumentData per entry.
constexpr wire::Field INSTRUMENT_HISTORY_FIELDS[] = {
    field<&InstrumentHistory::market>(1, enum_of(EXCHANGE_COUNT)),
    field<&InstrumentHistory::code>(2),
    field<&InstrumentHistory::history_data>(3, HISTORY_INSTRUMENT_DATA),
};
constexpr auto MARGIN_AND_COMMISSION_RATE = wire::table<MarginAndCommissionRate>(MARGIN_AND_COMMISSION_RATE_FIELDS);
constexpr auto INSTRUMENT_HISTORY = wire::table<InstrumentHistory>(INSTRUMENT_HISTORY_FIELDS);

// Every list message is one repeated field 1.
constexpr wire::Field CODE_INFO_LIST_FIELDS[] = {field<&CodeInfoList::items>(1, CODE_INFO)};
constexpr wire::Field STOCK_INFO_LIST_FIELDS[] = {field<&StockInfoList::items>(1, STOCK_INFO)};
constexpr wire::Field FUTURE_INFO_LIST_FIELDS[] = {field<&FutureInfoList::items>(1, FUTURE_INFO)};
constexpr wire::Field TARGET_INFO_LIST_FIELDS[] = {field<&TargetInfoList::items>(1, TARGET_INFO)};
constexpr wire::Field INDEX_CODE_INFO_LIST_FIELDS[] = {field<&IndexCodeInfoList::items>(1, INDEX_CODE_INFO)};
constexpr wire::Field MAIN_CONTRACT_LIST_FIELDS[] = {field<&MainContractList::items>(1, MAIN_CONTRACT)};
constexpr wire::Field MARGIN_AND_COMMISSION_LIST_FIELDS[] = {
    field<&MarginAndCommissionList::items>(1, MARGIN_AND_COMMISSION_RATE)};
constexpr wire::Field HISTORY_INSTRUMENT_LIST_FIELDS[] = {field<&HistoryInstrumentList::items>(1, INSTRUMENT_HISTORY)};

}  // namespace

// Only the list tables are exported, each constinit, so each is initialized at compile time; the
// element tables keep internal linkage.
constinit const wire::TableOf<CodeInfoList> CODE_INFO_LIST = wire::table<CodeInfoList>(CODE_INFO_LIST_FIELDS);
constinit const wire::TableOf<StockInfoList> STOCK_INFO_LIST = wire::table<StockInfoList>(STOCK_INFO_LIST_FIELDS);
constinit const wire::TableOf<FutureInfoList> FUTURE_INFO_LIST = wire::table<FutureInfoList>(FUTURE_INFO_LIST_FIELDS);
constinit const wire::TableOf<TargetInfoList> TARGET_INFO_LIST = wire::table<TargetInfoList>(TARGET_INFO_LIST_FIELDS);
constinit const wire::TableOf<IndexCodeInfoList> INDEX_CODE_INFO_LIST =
    wire::table<IndexCodeInfoList>(INDEX_CODE_INFO_LIST_FIELDS);
constinit const wire::TableOf<MainContractList> MAIN_CONTRACT_LIST =
    wire::table<MainContractList>(MAIN_CONTRACT_LIST_FIELDS);
constinit const wire::TableOf<MarginAndCommissionList> MARGIN_AND_COMMISSION_LIST =
    wire::table<MarginAndCommissionList>(MARGIN_AND_COMMISSION_LIST_FIELDS);
constinit const wire::TableOf<HistoryInstrumentList> HISTORY_INSTRUMENT_LIST =
    wire::table<HistoryInstrumentList>(HISTORY_INSTRUMENT_LIST_FIELDS);

// Each merge passes its list table to wire::merge and returns the error unchanged; these are the
// only decode entry points in this file.
wire::Error merge_code_info_list(CodeInfoList& m, wire::Reader& in) noexcept {
    return wire::merge(CODE_INFO_LIST, m, in);
}
wire::Error merge_stock_info_list(StockInfoList& m, wire::Reader& in) noexcept {
    return wire::merge(STOCK_INFO_LIST, m, in);
}
wire::Error merge_future_info_list(FutureInfoList& m, wire::Reader& in) noexcept {
    return wire::merge(FUTURE_INFO_LIST, m, in);
}
wire::Error merge_target_info_list(TargetInfoList& m, wire::Reader& in) noexcept {
    return wire::merge(TARGET_INFO_LIST, m, in);
}
wire::Error merge_index_code_info_list(IndexCodeInfoList& m, wire::Reader& in) noexcept {
    return wire::merge(INDEX_CODE_INFO_LIST, m, in);
}
wire::Error merge_main_contract_list(MainContractList& m, wire::Reader& in) noexcept {
    return wire::merge(MAIN_CONTRACT_LIST, m, in);
}
// Decoding goes from the list to MARGIN_AND_COMMISSION_RATE, then into its three nested tables.
wire::Error merge_margin_and_commission_list(MarginAndCommissionList& m, wire::Reader& in) noexcept {
    return wire::merge(MARGIN_AND_COMMISSION_LIST, m, in);
}
// Decoding goes from the list to INSTRUMENT_HISTORY, then to HISTORY_INSTRUMENT_DATA for each
// history entry.
wire::Error merge_history_instrument_list(HistoryInstrumentList& m, wire::Reader& in) noexcept {
    return wire::merge(HISTORY_INSTRUMENT_LIST, m, in);
}

}  // namespace halvex::messages
