// The method-table entries of the service functions, one per Python function,
// for the group registrations.
#pragma once

#include "py/python.hpp"

namespace halvex::api {

// Data fetching.

extern PyMethodDef GET_STOCK_INFO_DEF;
extern PyMethodDef GET_FUTURE_INFO_DEF;
extern PyMethodDef GET_KDATA_DEF;
extern PyMethodDef GET_TICK_DEF;
extern PyMethodDef GET_CODE_LIST_DEF;
extern PyMethodDef GET_TRADING_DAYS_DEF;
extern PyMethodDef GET_TRADING_TIME_DEF;
extern PyMethodDef GET_MAIN_CONTRACT_DEF;
extern PyMethodDef GET_FUTURE_REAL_CODE_BY_MAIN_CONTRACT_DEF;
extern PyMethodDef GET_FACTOR_DEF;
extern PyMethodDef GET_LOCAL_FACTOR_DEF;
extern PyMethodDef GET_TARGET_INFO_DEF;
extern PyMethodDef GET_HISTORY_INSTRUMENT_DEF;
extern PyMethodDef REAL_TRADE_SUBSCRIBE_DEF;
extern PyMethodDef GET_CUR_RT_TICK_DATA_DEF;
extern PyMethodDef GET_MARGIN_AND_COMMISSION_DEF;
extern PyMethodDef GET_FUTURE_CONTRACTS_DEF;

// Strategy and personal-factor functions.
extern PyMethodDef GET_STRATEGY_ID_DEF;
extern PyMethodDef GET_FACTOR_ID_DEF;
extern PyMethodDef SAVE_CUSTOM_VALUE_DEF;

// Instrument-kind tests (no terminal involved).
extern PyMethodDef IS_FUTURE_COMBINE_DEF;
extern PyMethodDef IS_FUTURE_DEF;
extern PyMethodDef IS_STOCK_DEF;
extern PyMethodDef IS_FUTURE_BY_MARKET_DEF;
extern PyMethodDef IS_STOCK_BY_MARKET_DEF;

}  // namespace halvex::api
