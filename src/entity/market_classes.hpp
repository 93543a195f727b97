// Record classes of market data, instruments and fee rates.
#pragma once

#include "core/records/fees.hpp"
#include "core/records/instruments.hpp"
#include "core/records/market_data.hpp"
#include "py/record.hpp"

HALVEX_RECORD_CLASS(records::TickData, TICK_DATA_CLASS)
HALVEX_RECORD_CLASS(records::MinOrDayData, MIN_OR_DAY_DATA_CLASS)
HALVEX_RECORD_CLASS(records::RtMinOrDayData, RT_MIN_OR_DAY_DATA_CLASS)
HALVEX_RECORD_CLASS(records::TradingTime, TRADING_TIME_CLASS)
HALVEX_RECORD_CLASS(records::HistoryInstrumentData, HISTORY_INSTRUMENT_DATA_CLASS)
HALVEX_RECORD_CLASS(records::StockInfo, STOCK_INFO_CLASS)
HALVEX_RECORD_CLASS(records::FutureInfo, FUTURE_INFO_CLASS)
HALVEX_RECORD_CLASS(records::TargetInfo, TARGET_INFO_CLASS)
HALVEX_RECORD_CLASS(records::MarketCode, MARKET_CODE_CLASS)
HALVEX_RECORD_CLASS(records::MainContractInfo, MAIN_CONTRACT_INFO_CLASS)
HALVEX_RECORD_CLASS(records::CodeInfo, CODE_INFO_CLASS)
HALVEX_RECORD_CLASS(records::IndexCodeInfo, INDEX_CODE_INFO_CLASS)
HALVEX_RECORD_CLASS(records::TargetUpdownInfo, TARGET_UPDOWN_INFO_CLASS)
HALVEX_RECORD_CLASS(records::MarginRateField, MARGIN_RATE_FIELD_CLASS)
HALVEX_RECORD_CLASS(records::CommissionRateField, COMMISSION_RATE_FIELD_CLASS)
HALVEX_RECORD_CLASS(records::MarginAndCommissionRate, MARGIN_AND_COMMISSION_RATE_CLASS)
