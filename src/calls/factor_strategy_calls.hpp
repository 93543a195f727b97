// The calls of the terminal's PersonFactorService and StrategyService: the
// user's own factor values stored, and a factor or strategy looked up by name.
// (Adding a call: see calls/remote_call.hpp.)
#pragma once

#include "calls/remote_call.hpp"
#include "messages/factor_strategy.hpp"

namespace halvex::calls {

namespace m = halvex::messages;

inline constexpr Call<m::SAVE_LOCAL_VALUE_REQUEST, STATUS_ONLY> call_save_local_value{PERSON_FACTOR_SERVICE,
                                                                                      "SaveLocalValue"};
inline constexpr Call<m::GET_LOCAL_BY_NAME_REQUEST, m::LOCAL_FACTOR> call_person_factor_get_local_by_name{
    PERSON_FACTOR_SERVICE, "GetLocalByName"};
inline constexpr Call<m::GET_LOCAL_BY_NAME_REQUEST, m::LOCAL_STRATEGY> call_strategy_get_local_by_name{
    STRATEGY_SERVICE, "GetLocalByName"};

}  // namespace halvex::calls
