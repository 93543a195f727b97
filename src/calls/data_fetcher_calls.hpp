// The calls of the terminal's DataFetcher service: market data, the trading
// calendar and code lists, instrument reference data and factor values.
// (Adding a call: see calls/remote_call.hpp.)
#pragma once

#include "calls/remote_call.hpp"
#include "messages/market_code.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"

namespace halvex::calls {

namespace m = halvex::messages;

// ---- market data ------------------------------------------------------------

inline constexpr Call<m::GET_TICK_DATA_REQUEST, m::TICK_DATA_LIST> call_get_tick_data{DATA_FETCHER, "GetTickData"};
inline constexpr Call<m::KDATA_REQUEST, m::KDATA_LIST> call_get_kdata{DATA_FETCHER, "GetKdata"};
inline constexpr Call<m::KDATA_REQUEST, m::HISTORY_INSTRUMENT_LIST> call_get_history_instrument{
    DATA_FETCHER, "GetHistoryInstrument"};
// A bare MarketCode is the whole body, its fields the body's own.
inline constexpr Call<m::MARKET_CODE, m::TICK_DATA> call_get_cur_rt_tick_data{DATA_FETCHER, "GetCurRtTickData"};
inline constexpr Call<m::REAL_TRADE_SUBSCRIBE_REQUEST, STATUS_ONLY> call_real_trade_subscribe{DATA_FETCHER,
                                                                                              "RealTradeSubscribe"};

// ---- trading calendar and code lists ----------------------------------------

inline constexpr Call<m::TRADING_DAYS_REQUEST, m::TRADING_DAYS> call_get_trading_days{DATA_FETCHER,
                                                                                      "GetTradingDays"};
inline constexpr Call<m::TRADING_TIME_REQUEST, m::TRADING_TIME_LIST> call_get_trading_time{DATA_FETCHER,
                                                                                           "GetTradingTime"};
inline constexpr Call<m::CODE_LIST_REQUEST, m::INDEX_CODE_INFO_LIST> call_get_code_list{DATA_FETCHER, "GetCodeList"};
inline constexpr Call<m::MAIN_CONTRACT_REQUEST, m::MAIN_CONTRACT_LIST> call_get_main_contract{DATA_FETCHER,
                                                                                              "GetMainContract"};
inline constexpr Call<m::MARKET_CODE, m::MARKET_CODE> call_get_future_real_code_by_main_contract{
    DATA_FETCHER, "GetFutureRealCodeByMainContract"};

// ---- instrument reference data ----------------------------------------------

inline constexpr Call<m::INSTRUMENTS_REQUEST, m::STOCK_INFO_LIST> call_get_stock_info{DATA_FETCHER, "GetStockInfo"};
inline constexpr Call<m::INSTRUMENTS_REQUEST, m::FUTURE_INFO_LIST> call_get_future_info{DATA_FETCHER,
                                                                                        "GetFutureInfo"};
inline constexpr Call<m::INSTRUMENTS_REQUEST, m::TARGET_INFO_LIST> call_get_target_info{DATA_FETCHER,
                                                                                        "GetTargetInfo"};
inline constexpr Call<m::INSTRUMENTS_REQUEST, m::MARGIN_AND_COMMISSION_LIST> call_get_margin_and_commission{
    DATA_FETCHER, "GetMarginAndCommission"};
inline constexpr Call<m::FUTURE_CONTRACTS_REQUEST, m::CODE_INFO_LIST> call_get_future_contracts{
    DATA_FETCHER, "GetFutureContracts"};

// ---- factor values ----------------------------------------------------------

// The two differ only in the method text; get_local_factor's request carries
// the local flag.
inline constexpr Call<m::FACTOR_REQUEST, m::FACTOR_DATA> call_get_factor{DATA_FETCHER, "GetFactor"};
inline constexpr Call<m::FACTOR_REQUEST, m::FACTOR_DATA> call_get_local_factor{DATA_FETCHER, "GetLocalFactor"};

}  // namespace halvex::calls
