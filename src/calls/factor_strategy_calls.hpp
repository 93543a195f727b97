// The calls of the terminal's PersonFactorService and StrategyService: the
// user's own factor values stored, and a factor or strategy looked up by name.
#pragma once

#include "calls/remote_call.hpp"
#include "messages/factor_strategy.hpp"
#include "messages/reply_body.hpp"

namespace halvex::calls {

namespace detail {

inline constexpr const RequestCodec* SAVE_LOCAL_VALUE_BODY =
    &BODY_CODEC<messages::SaveLocalValueRequest, messages::compute_save_local_value_request_size,
                messages::write_save_local_value_request>;
// One layout for both services: the name as field 1, left out when empty.
inline constexpr const RequestCodec* GET_LOCAL_BY_NAME_BODY =
    &BODY_CODEC<messages::GetLocalByNameRequest, messages::compute_get_local_by_name_request_size,
                messages::write_get_local_by_name_request>;

}  // namespace detail

inline constexpr StatusCall<messages::SaveLocalValueRequest>
    call_save_local_value{PERSON_FACTOR_SERVICE, "SaveLocalValue", detail::SAVE_LOCAL_VALUE_BODY};

inline constexpr TypedCall<messages::GetLocalByNameRequest, messages::LocalFactor, messages::read_nested_local_factor>
    call_person_factor_get_local_by_name{PERSON_FACTOR_SERVICE, "GetLocalByName", detail::GET_LOCAL_BY_NAME_BODY};

inline constexpr TypedCall<messages::GetLocalByNameRequest, messages::LocalStrategy,
                           messages::read_nested_local_strategy>
    call_strategy_get_local_by_name{STRATEGY_SERVICE, "GetLocalByName", detail::GET_LOCAL_BY_NAME_BODY};

}  // namespace halvex::calls
