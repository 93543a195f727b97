// Record classes of market data, instruments and fee rates. The order of
// each member list is the order of the attributes, of `__str__` and of
// `to_dict`. (Adding a class: see py/record.hpp.)
#pragma once

#include "core/records/fees.hpp"
#include "core/records/instruments.hpp"
#include "core/records/market_data.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"
#include "py/record.hpp"

// Each invocation gives the C++ record type, the class object that market_classes.cpp defines with
// HALVEX_DEFINE_RECORD_CLASS, the name Python sees, and then the type's members. Here TickData's
// 20 members run from datetime to settlement. The same names appear again, in the same order, in
// the matching field table in market_classes.cpp, and the two lists are kept identical, so a
// member added, removed or moved here needs the same edit there. Every class in this header uses
// the plain form with no shape argument.
HALVEX_RECORD_CLASS(records::TickData, TICK_DATA_CLASS, "PyTickData",
                    datetime, prev_close, num_trades, volume, total_turnover, trading_phase_code, last, open, high,
                    low, close, open_interest, prev_settlement, limit_up, limit_down, ask, bid, ask_vol, bid_vol,
                    settlement)
HALVEX_RECORD_CLASS(records::MinOrDayData, MIN_OR_DAY_DATA_CLASS, "PyMinOrDayData",
                    datetime, open, high, low, close, volume, total_turnover, open_interest)
HALVEX_RECORD_CLASS(records::RtMinOrDayData, RT_MIN_OR_DAY_DATA_CLASS, "PyRTMinOrDayData",
                    datetime, market, code, open, high, low, close, settlement, volume, total_turnover, open_interest)
HALVEX_RECORD_CLASS(messages::TradingTime, TRADING_TIME_CLASS, "PyTradingTime", datetime, num)
HALVEX_RECORD_CLASS(messages::HistoryInstrumentData, HISTORY_INSTRUMENT_DATA_CLASS, "PyHistoryInstrumentData",
                    datetime, settlement, open_interest, prev_close, prev_settlement, is_suspended, is_st,
                    is_delisted, up_limit_price, down_limit_price)
HALVEX_RECORD_CLASS(records::StockInfo, STOCK_INFO_CLASS, "PyStockInfo",
                    market, code, abbrev_name, name, type, listed_date, de_listed_date, round_lot)
HALVEX_RECORD_CLASS(records::FutureInfo, FUTURE_INFO_CLASS, "PyFutureInfo",
                    market, code, underlying_target, name, type, listed_date, de_listed_date, settlement, product,
                    margin_rate, round_lot, multiplier, commission, commission_unit, min_move)
HALVEX_RECORD_CLASS(records::TargetInfo, TARGET_INFO_CLASS, "PyTargetInfo",
                    market, code, name, target_type, multiple, min_move, trading_fee_open, trading_fee_close,
                    trading_fee_close_today, trading_fee_unit, long_margin, short_margin, option_type, call_or_put,
                    listed_date, last_trading_date, de_listed_date, exercise_date, delivery_date, cm_unit,
                    exercise_price, margin_unit)
HALVEX_RECORD_CLASS(records::MarketCode, MARKET_CODE_CLASS, "PyMarketCode", market, code)
HALVEX_RECORD_CLASS(records::MainContractInfo, MAIN_CONTRACT_INFO_CLASS, "PyMainContractInfo", order_book_id, date)
HALVEX_RECORD_CLASS(records::CodeInfo, CODE_INFO_CLASS, "PyCodeInfo",
                    market, code, trading_code, name, short_en, listed_date, de_listed_date, trading_hours,
                    contract_multiple, min_tick)
HALVEX_RECORD_CLASS(records::IndexCodeInfo, INDEX_CODE_INFO_CLASS, "PyIndexCodeInfo",
                    market, code, name, block_name, weight, date)
HALVEX_RECORD_CLASS(records::TargetUpdownInfo, TARGET_UPDOWN_INFO_CLASS, "PyTargetUpdownInfo",
                    market, code, name, updown, last_price)
HALVEX_RECORD_CLASS(records::MarginRateField, MARGIN_RATE_FIELD_CLASS, "PyMarginRateField",
                    long_ratio_by_money, long_ratio_by_volume, short_ratio_by_money, short_ratio_by_volume)
HALVEX_RECORD_CLASS(records::CommissionRateField, COMMISSION_RATE_FIELD_CLASS, "PyCommissionRateField",
                    open_ratio_by_money, open_ratio_by_volume, close_ratio_by_money, close_ratio_by_volume,
                    close_today_ratio_by_money, close_today_ratio_by_volume)
HALVEX_RECORD_CLASS(records::MarginAndCommissionRate, MARGIN_AND_COMMISSION_RATE_CLASS, "PyMarginAndCommissionRate",
                    market, code, margin_rate, commission_rate)
