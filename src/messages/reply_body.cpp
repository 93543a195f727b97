/*
 * Defines the reply body readers declared in messages/reply_body.hpp by expanding one macro per
 * reply message. Each reader passes its message and the wire reader straight to read_nested with
 * that message's field table. Section framing, field decoding and the error result therefore all
 * come from core/reply_decode.hpp. Adding a reader takes a declaration in the header and one line
 * here.
 */
#include "messages/reply_body.hpp"

#include "core/reply_decode.hpp"

namespace halvex::messages {

// Expands to a complete function definition, so name and Type must match the header's declaration
// exactly, or the declared reader is left without a definition.
#define HALVEX_BODY_READER(name, Type, TABLE) \
    Result<> name(Type& m, wire::Reader& in) { return read_nested(m, in, TABLE); }

HALVEX_BODY_READER(read_nested_tick_data_list, TickDataList, TICK_DATA_LIST)
HALVEX_BODY_READER(read_nested_kdata_list, KdataList, KDATA_LIST)
HALVEX_BODY_READER(read_nested_factor_data, FactorData, FACTOR_DATA)
HALVEX_BODY_READER(read_nested_tick_data, TickData, TICK_DATA)
HALVEX_BODY_READER(read_nested_trading_days, TradingDays, TRADING_DAYS)
HALVEX_BODY_READER(read_nested_trading_time_list, TradingTimeList, TRADING_TIME_LIST)
HALVEX_BODY_READER(read_nested_index_code_info_list, IndexCodeInfoList, INDEX_CODE_INFO_LIST)
HALVEX_BODY_READER(read_nested_stock_info_list, StockInfoList, STOCK_INFO_LIST)
HALVEX_BODY_READER(read_nested_future_info_list, FutureInfoList, FUTURE_INFO_LIST)
HALVEX_BODY_READER(read_nested_target_info_list, TargetInfoList, TARGET_INFO_LIST)
HALVEX_BODY_READER(read_nested_main_contract_list, MainContractList, MAIN_CONTRACT_LIST)
HALVEX_BODY_READER(read_nested_code_info_list, CodeInfoList, CODE_INFO_LIST)
HALVEX_BODY_READER(read_nested_market_code, MarketCode, MARKET_CODE)
HALVEX_BODY_READER(read_nested_history_instrument_list, HistoryInstrumentList, HISTORY_INSTRUMENT_LIST)
HALVEX_BODY_READER(read_nested_margin_and_commission_list, MarginAndCommissionList, MARGIN_AND_COMMISSION_LIST)
HALVEX_BODY_READER(read_nested_local_strategy, LocalStrategy, LOCAL_STRATEGY)
HALVEX_BODY_READER(read_nested_local_factor, LocalFactor, LOCAL_FACTOR)

#undef HALVEX_BODY_READER

}  // namespace halvex::messages
