// The calls of the terminal's FmtDataFetcher service: point-in-time balance
// sheets, cash-flow statements and income statements, all asked for with the
// same request. (Adding a call: see calls/remote_call.hpp.)
#pragma once

#include "calls/remote_call.hpp"
#include "messages/statements.hpp"

namespace halvex::calls {

namespace m = halvex::messages;

inline constexpr std::string_view FMT_DATA_FETCHER = "FmtDataFetcher";

inline constexpr Call<m::STATEMENT_REQUEST, m::BALANCE_SHEET_LIST> call_get_bs_data{FMT_DATA_FETCHER, "GetBsData"};
inline constexpr Call<m::STATEMENT_REQUEST, m::CASH_FLOW_LIST> call_get_cf_data{FMT_DATA_FETCHER, "GetCfData"};
inline constexpr Call<m::STATEMENT_REQUEST, m::INCOME_STATEMENT_LIST> call_get_ins_data{FMT_DATA_FETCHER,
                                                                                        "GetInsData"};

}  // namespace halvex::calls
