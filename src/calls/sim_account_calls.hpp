// The calls of the terminal's PersonSimAccountService: the user's simulated
// accounts, an account's equity, positions and orders, one order, and placing
// and cancelling orders. (Adding a call: see calls/remote_call.hpp.)
#pragma once

#include <string_view>

#include "calls/remote_call.hpp"
#include "messages/sim_account.hpp"

namespace halvex::calls {

namespace m = halvex::messages;

inline constexpr std::string_view PERSON_SIM_ACCOUNT_SERVICE = "PersonSimAccountService";

// The request is the header section alone.
inline constexpr Call<NO_REQUEST, m::SIM_ACCOUNT_LIST> call_get_account_info_by_user{PERSON_SIM_ACCOUNT_SERVICE,
                                                                                      "GetAccountInfoByUser"};
inline constexpr Call<m::ACCOUNT_EQUITY_REQUEST, m::ACCOUNT_EQUITY> call_get_account_equity{
    PERSON_SIM_ACCOUNT_SERVICE, "GetAccountEquity"};
// The two queries send the same request record; only the method and the reply differ.
inline constexpr Call<m::ACCOUNT_QUERY_REQUEST, m::POSITION_LIST> call_get_account_position{
    PERSON_SIM_ACCOUNT_SERVICE, "GetAccountPosition"};
inline constexpr Call<m::ACCOUNT_QUERY_REQUEST, m::SIM_ORDER_LIST> call_get_account_order{PERSON_SIM_ACCOUNT_SERVICE,
                                                                                          "GetAccountOrder"};
inline constexpr Call<m::GET_SINGLE_ORDER_REQUEST, m::SINGLE_ORDER_REPLY> call_get_single_order{
    PERSON_SIM_ACCOUNT_SERVICE, "GetSingleOrder"};
inline constexpr Call<m::SIM_ORDER, m::INSERT_ORDER_REPLY> call_insert_order{PERSON_SIM_ACCOUNT_SERVICE,
                                                                             "InsertOrder"};
inline constexpr Call<m::CANCEL_ORDER_REQUEST, STATUS_ONLY> call_cancel_order{PERSON_SIM_ACCOUNT_SERVICE,
                                                                             "CancelOrder"};

}  // namespace halvex::calls
