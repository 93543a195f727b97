// The calls of the terminal's DataFetcher service: market data, the trading
// calendar and code lists, instrument reference data and factor values.
#pragma once

#include "calls/remote_call.hpp"
#include "messages/market_code.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"
#include "messages/reply_body.hpp"

namespace halvex::calls {

namespace detail {

namespace m = halvex::messages;

// Requests and the operations that size and write them.
inline constexpr const RequestCodec* TICK_DATA_BODY =
    &BODY_CODEC<m::GetTickDataRequest, m::compute_get_tick_data_request_size, m::write_get_tick_data_request>;
inline constexpr const RequestCodec* KDATA_BODY =
    &BODY_CODEC<m::KdataRequest, m::compute_kdata_request_size, m::write_kdata_request>;
// A bare MarketCode is the whole body, its fields the body's own.
inline constexpr const RequestCodec* MARKET_CODE_BODY =
    &BODY_CODEC<m::MarketCode, m::compute_market_code_size, m::write_market_code>;
inline constexpr const RequestCodec* REAL_TRADE_SUBSCRIBE_BODY =
    &BODY_CODEC<m::RealTradeSubscribeRequest, m::compute_real_trade_subscribe_request_size,
                m::write_real_trade_subscribe_request>;
inline constexpr const RequestCodec* TRADING_DAYS_BODY =
    &BODY_CODEC<m::TradingDaysRequest, m::compute_trading_days_request_size, m::write_trading_days_request>;
inline constexpr const RequestCodec* TRADING_TIME_BODY =
    &BODY_CODEC<m::TradingTimeRequest, m::compute_trading_time_request_size, m::write_trading_time_request>;
inline constexpr const RequestCodec* CODE_LIST_BODY =
    &BODY_CODEC<m::CodeListRequest, m::compute_code_list_request_size, m::write_code_list_request>;
inline constexpr const RequestCodec* MAIN_CONTRACT_BODY =
    &BODY_CODEC<m::MainContractRequest, m::compute_main_contract_request_size, m::write_main_contract_request>;
inline constexpr const RequestCodec* FUTURE_CONTRACTS_BODY =
    &BODY_CODEC<m::FutureContractsRequest, m::compute_future_contracts_request_size,
                m::write_future_contracts_request>;
// Measured whole, header section included.
inline constexpr const RequestCodec* INSTRUMENTS_PAYLOAD =
    &PAYLOAD_CODEC<m::InstrumentsRequest, m::compute_instruments_request_size, m::write_instruments_request>;
inline constexpr const RequestCodec* FACTOR_BODY =
    &BODY_CODEC<m::FactorRequest, m::compute_factor_request_size, m::write_factor_request>;

}  // namespace detail

// ---- market data ------------------------------------------------------------

inline constexpr TypedCall<messages::GetTickDataRequest, messages::TickDataList,
                           messages::read_nested_tick_data_list>
    call_get_tick_data{DATA_FETCHER, "GetTickData", detail::TICK_DATA_BODY};

inline constexpr TypedCall<messages::KdataRequest, messages::KdataList, messages::read_nested_kdata_list>
    call_get_kdata{DATA_FETCHER, "GetKdata", detail::KDATA_BODY};

inline constexpr TypedCall<messages::KdataRequest, messages::HistoryInstrumentList,
                           messages::read_nested_history_instrument_list>
    call_get_history_instrument{DATA_FETCHER, "GetHistoryInstrument", detail::KDATA_BODY};

inline constexpr TypedCall<messages::MarketCode, messages::TickData, messages::read_nested_tick_data>
    call_get_cur_rt_tick_data{DATA_FETCHER, "GetCurRtTickData", detail::MARKET_CODE_BODY};

inline constexpr StatusCall<messages::RealTradeSubscribeRequest>
    call_real_trade_subscribe{DATA_FETCHER, "RealTradeSubscribe", detail::REAL_TRADE_SUBSCRIBE_BODY};

// ---- trading calendar and code lists ----------------------------------------

inline constexpr TypedCall<messages::TradingDaysRequest, messages::TradingDays, messages::read_nested_trading_days>
    call_get_trading_days{DATA_FETCHER, "GetTradingDays", detail::TRADING_DAYS_BODY};

inline constexpr TypedCall<messages::TradingTimeRequest, messages::TradingTimeList,
                           messages::read_nested_trading_time_list>
    call_get_trading_time{DATA_FETCHER, "GetTradingTime", detail::TRADING_TIME_BODY};

inline constexpr TypedCall<messages::CodeListRequest, messages::IndexCodeInfoList,
                           messages::read_nested_index_code_info_list>
    call_get_code_list{DATA_FETCHER, "GetCodeList", detail::CODE_LIST_BODY};

inline constexpr TypedCall<messages::MainContractRequest, messages::MainContractList,
                           messages::read_nested_main_contract_list>
    call_get_main_contract{DATA_FETCHER, "GetMainContract", detail::MAIN_CONTRACT_BODY};

inline constexpr TypedCall<messages::MarketCode, messages::MarketCode, messages::read_nested_market_code>
    call_get_future_real_code_by_main_contract{DATA_FETCHER, "GetFutureRealCodeByMainContract",
                                               detail::MARKET_CODE_BODY};

// ---- instrument reference data ----------------------------------------------

inline constexpr TypedCall<messages::InstrumentsRequest, messages::StockInfoList,
                           messages::read_nested_stock_info_list>
    call_get_stock_info{DATA_FETCHER, "GetStockInfo", detail::INSTRUMENTS_PAYLOAD};

inline constexpr TypedCall<messages::InstrumentsRequest, messages::FutureInfoList,
                           messages::read_nested_future_info_list>
    call_get_future_info{DATA_FETCHER, "GetFutureInfo", detail::INSTRUMENTS_PAYLOAD};

inline constexpr TypedCall<messages::InstrumentsRequest, messages::TargetInfoList,
                           messages::read_nested_target_info_list>
    call_get_target_info{DATA_FETCHER, "GetTargetInfo", detail::INSTRUMENTS_PAYLOAD};

inline constexpr TypedCall<messages::InstrumentsRequest, messages::MarginAndCommissionList,
                           messages::read_nested_margin_and_commission_list>
    call_get_margin_and_commission{DATA_FETCHER, "GetMarginAndCommission", detail::INSTRUMENTS_PAYLOAD};

inline constexpr TypedCall<messages::FutureContractsRequest, messages::CodeInfoList,
                           messages::read_nested_code_info_list>
    call_get_future_contracts{DATA_FETCHER, "GetFutureContracts", detail::FUTURE_CONTRACTS_BODY};

// ---- factor values ----------------------------------------------------------

// The two differ only in the method text; get_local_factor's request carries
// the local flag.
inline constexpr TypedCall<messages::FactorRequest, messages::FactorData, messages::read_nested_factor_data>
    call_get_factor{DATA_FETCHER, "GetFactor", detail::FACTOR_BODY};

inline constexpr TypedCall<messages::FactorRequest, messages::FactorData, messages::read_nested_factor_data>
    call_get_local_factor{DATA_FETCHER, "GetLocalFactor", detail::FACTOR_BODY};

}  // namespace halvex::calls
