// Reply body readers: one per reply message, each the section reader
// (core/reply_decode.hpp) bound to that message's table. A reader reads one
// prefixed section at the reader's position (a tag whose value is not
// examined, a 32-bit length, that many bytes of fields) into the message the
// reply handler made, and returns success or {1, text}. Bytes after the
// section are not read.
#pragma once

#include "core/protocol.hpp"
#include "messages/factor_strategy.hpp"
#include "messages/market_code.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"
#include "wire/reader.hpp"

namespace halvex::messages {

Result<> read_nested_tick_data_list(TickDataList& m, wire::Reader& in);
Result<> read_nested_kdata_list(KdataList& m, wire::Reader& in);
Result<> read_nested_factor_data(FactorData& m, wire::Reader& in);
Result<> read_nested_tick_data(TickData& m, wire::Reader& in);
Result<> read_nested_trading_days(TradingDays& m, wire::Reader& in);
Result<> read_nested_trading_time_list(TradingTimeList& m, wire::Reader& in);
Result<> read_nested_index_code_info_list(IndexCodeInfoList& m, wire::Reader& in);
Result<> read_nested_stock_info_list(StockInfoList& m, wire::Reader& in);
Result<> read_nested_future_info_list(FutureInfoList& m, wire::Reader& in);
Result<> read_nested_target_info_list(TargetInfoList& m, wire::Reader& in);
Result<> read_nested_main_contract_list(MainContractList& m, wire::Reader& in);
Result<> read_nested_code_info_list(CodeInfoList& m, wire::Reader& in);
Result<> read_nested_market_code(MarketCode& m, wire::Reader& in);
Result<> read_nested_history_instrument_list(HistoryInstrumentList& m, wire::Reader& in);
Result<> read_nested_margin_and_commission_list(MarginAndCommissionList& m, wire::Reader& in);
Result<> read_nested_local_strategy(LocalStrategy& m, wire::Reader& in);
Result<> read_nested_local_factor(LocalFactor& m, wire::Reader& in);

}  // namespace halvex::messages
