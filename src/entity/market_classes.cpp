// Field tables of the market-data, instrument and fee-rate classes. The order
// of each table is the order of the attributes, of `__str__` and of `to_dict`.
#include "entity/market_classes.hpp"

namespace halvex::entity {

namespace {

// F is redefined before each table as HALVEX_FIELD bound to that table's record type, and
// undefined right after it. This lets every table name its members with the same short macro
// without a conflicting redefinition.
#define F(member) HALVEX_FIELD(records::TickData, member)
// Twenty fields, in the same order as the TickData member list in market_classes.hpp. The array
// length is deduced from this initializer, so adding or removing an entry needs no size change
// anywhere else.
constexpr py::Field TICK_DATA_FIELDS[] = {
    F(datetime),     F(prev_close),    F(num_trades), F(volume),     F(total_turnover), F(trading_phase_code),
    F(last),         F(open),          F(high),       F(low),        F(close),          F(open_interest),
    F(prev_settlement), F(limit_up),   F(limit_down), F(ask),        F(bid),            F(ask_vol),
    F(bid_vol),      F(settlement),
};
#undef F

#define F(member) HALVEX_FIELD(records::MinOrDayData, member)
// Eight bar fields; the real-time table below is these same eight plus market, code and
// settlement.
constexpr py::Field MIN_OR_DAY_DATA_FIELDS[] = {
    F(datetime), F(open), F(high), F(low), F(close), F(volume), F(total_turnover), F(open_interest),
};
#undef F

#define F(member) HALVEX_FIELD(records::RtMinOrDayData, member)
// Market and code come right after datetime, and settlement after close, matching the header's
// member list for this type.
constexpr py::Field RT_MIN_OR_DAY_DATA_FIELDS[] = {
    F(datetime),   F(market), F(code),           F(open),          F(high), F(low),
    F(close),      F(settlement), F(volume),     F(total_turnover), F(open_interest),
};
#undef F

#define F(member) HALVEX_FIELD(records::TradingTime, member)
constexpr py::Field TRADING_TIME_FIELDS[] = {F(datetime), F(num)};
#undef F

#define F(member) HALVEX_FIELD(records::HistoryInstrumentData, member)
// Ten fields; the three is_ flags sit between the settlement and close prices and the two limit
// prices.
constexpr py::Field HISTORY_INSTRUMENT_DATA_FIELDS[] = {
    F(datetime), F(settlement), F(open_interest), F(prev_close),     F(prev_settlement),
    F(is_suspended), F(is_st),  F(is_delisted),   F(up_limit_price), F(down_limit_price),
};
#undef F

#define F(member) HALVEX_FIELD(records::StockInfo, member)
constexpr py::Field STOCK_INFO_FIELDS[] = {
    F(market), F(code), F(abbrev_name), F(name), F(type), F(listed_date), F(de_listed_date), F(round_lot),
};
#undef F

#define F(member) HALVEX_FIELD(records::FutureInfo, member)
// Fifteen fields: the listing dates follow name and type, and the trading terms from margin_rate
// through min_move come last.
constexpr py::Field FUTURE_INFO_FIELDS[] = {
    F(market),     F(code),       F(underlying_target), F(name),       F(type),
    F(listed_date), F(de_listed_date), F(settlement),   F(product),    F(margin_rate),
    F(round_lot),  F(multiplier), F(commission),        F(commission_unit), F(min_move),
};
#undef F

#define F(member) HALVEX_FIELD(records::TargetInfo, member)
// Twenty-two fields, the longest table in this file; when a member is added here, the header's
// TargetInfo list must gain it at the same position.
constexpr py::Field TARGET_INFO_FIELDS[] = {
    F(market),           F(code),          F(name),           F(target_type),
    F(multiple),         F(min_move),      F(trading_fee_open), F(trading_fee_close),
    F(trading_fee_close_today), F(trading_fee_unit), F(long_margin), F(short_margin),
    F(option_type),      F(call_or_put),   F(listed_date),    F(last_trading_date),
    F(de_listed_date),   F(exercise_date), F(delivery_date),  F(cm_unit),
    F(exercise_price),   F(margin_unit),
};
#undef F

#define F(member) HALVEX_FIELD(records::MarketCode, member)
// Just market then code, the pair that eight of these tables open with, this one included.
constexpr py::Field MARKET_CODE_FIELDS[] = {F(market), F(code)};
#undef F

#define F(member) HALVEX_FIELD(records::MainContractInfo, member)
constexpr py::Field MAIN_CONTRACT_INFO_FIELDS[] = {F(order_book_id), F(date)};
#undef F

#define F(member) HALVEX_FIELD(records::CodeInfo, member)
constexpr py::Field CODE_INFO_FIELDS[] = {
    F(market),      F(code),           F(trading_code),  F(name),              F(short_en),
    F(listed_date), F(de_listed_date), F(trading_hours), F(contract_multiple), F(min_tick),
};
#undef F

#define F(member) HALVEX_FIELD(records::IndexCodeInfo, member)
constexpr py::Field INDEX_CODE_INFO_FIELDS[] = {F(market), F(code), F(name), F(block_name), F(weight), F(date)};
#undef F

#define F(member) HALVEX_FIELD(records::TargetUpdownInfo, member)
constexpr py::Field TARGET_UPDOWN_INFO_FIELDS[] = {F(market), F(code), F(name), F(updown), F(last_price)};
#undef F

#define F(member) HALVEX_FIELD(records::MarginRateField, member)
// Four ratios: the long side by money and then by volume, followed by the short side in the same
// way.
constexpr py::Field MARGIN_RATE_FIELD_FIELDS[] = {
    F(long_ratio_by_money), F(long_ratio_by_volume), F(short_ratio_by_money), F(short_ratio_by_volume),
};
#undef F

#define F(member) HALVEX_FIELD(records::CommissionRateField, member)
// Six ratios: open, close and close-today, each given by money before by volume.
constexpr py::Field COMMISSION_RATE_FIELD_FIELDS[] = {
    F(open_ratio_by_money),  F(open_ratio_by_volume),       F(close_ratio_by_money),
    F(close_ratio_by_volume), F(close_today_ratio_by_money), F(close_today_ratio_by_volume),
};
#undef F

#define F(member) HALVEX_FIELD(records::MarginAndCommissionRate, member)
// The market and code pair, then the fields named margin_rate and commission_rate.
constexpr py::Field MARGIN_AND_COMMISSION_RATE_FIELDS[] = {F(market), F(code), F(margin_rate), F(commission_rate)};
#undef F

}  // namespace

// Each definition repeats the class object and Python name given to HALVEX_RECORD_CLASS in
// market_classes.hpp, and attaches the field table built above. All sixteen follow the header's
// order. The tables live in an anonymous namespace, so only these definitions in this file can
// reach them.
HALVEX_DEFINE_RECORD_CLASS(records::TickData, TICK_DATA_CLASS, "PyTickData", TICK_DATA_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::MinOrDayData, MIN_OR_DAY_DATA_CLASS, "PyMinOrDayData", MIN_OR_DAY_DATA_FIELDS);
// The Python name spells RT in capitals while the C++ type is RtMinOrDayData; the string, not the
// type name, is what Python code sees.
HALVEX_DEFINE_RECORD_CLASS(records::RtMinOrDayData, RT_MIN_OR_DAY_DATA_CLASS, "PyRTMinOrDayData",
                           RT_MIN_OR_DAY_DATA_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::TradingTime, TRADING_TIME_CLASS, "PyTradingTime", TRADING_TIME_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::HistoryInstrumentData, HISTORY_INSTRUMENT_DATA_CLASS, "PyHistoryInstrumentData",
                           HISTORY_INSTRUMENT_DATA_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::StockInfo, STOCK_INFO_CLASS, "PyStockInfo", STOCK_INFO_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::FutureInfo, FUTURE_INFO_CLASS, "PyFutureInfo", FUTURE_INFO_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::TargetInfo, TARGET_INFO_CLASS, "PyTargetInfo", TARGET_INFO_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::MarketCode, MARKET_CODE_CLASS, "PyMarketCode", MARKET_CODE_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::MainContractInfo, MAIN_CONTRACT_INFO_CLASS, "PyMainContractInfo",
                           MAIN_CONTRACT_INFO_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::CodeInfo, CODE_INFO_CLASS, "PyCodeInfo", CODE_INFO_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::IndexCodeInfo, INDEX_CODE_INFO_CLASS, "PyIndexCodeInfo", INDEX_CODE_INFO_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::TargetUpdownInfo, TARGET_UPDOWN_INFO_CLASS, "PyTargetUpdownInfo",
                           TARGET_UPDOWN_INFO_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::MarginRateField, MARGIN_RATE_FIELD_CLASS, "PyMarginRateField",
                           MARGIN_RATE_FIELD_FIELDS);
HALVEX_DEFINE_RECORD_CLASS(records::CommissionRateField, COMMISSION_RATE_FIELD_CLASS, "PyCommissionRateField",
                           COMMISSION_RATE_FIELD_FIELDS);
// MarginRateField and CommissionRateField are defined just above this class, whose table holds
// fields named margin_rate and commission_rate.
HALVEX_DEFINE_RECORD_CLASS(records::MarginAndCommissionRate, MARGIN_AND_COMMISSION_RATE_CLASS,
                           "PyMarginAndCommissionRate", MARGIN_AND_COMMISSION_RATE_FIELDS);

}  // namespace halvex::entity
