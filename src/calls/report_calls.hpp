// The report calls of the terminal's TaskService: the report of a finished
// task, and the lists of stored reports. (Adding a call: see
// calls/remote_call.hpp.)
#pragma once

#include "calls/remote_call.hpp"
#include "calls/task_calls.hpp"
#include "messages/report.hpp"
#include "messages/task.hpp"

namespace halvex::calls {

inline constexpr Call<m::PERFORMANCE_REPORT_REQUEST, m::ORDER_PERFORMANCE_REPORT> call_get_order_performance_report{
    TASK_SERVICE, "GetOrderPerformanceReport"};
inline constexpr Call<m::PERFORMANCE_REPORT_REQUEST, m::FACTOR_PERFORMANCE_REPORT> call_get_factor_performance_report{
    TASK_SERVICE, "GetFactorPerformanceReport"};
inline constexpr Call<m::NAMES_WITH_STATUS_REQUEST, m::TASK_RECORD_LIST>
    call_get_order_analysing_performance_names_with_status{TASK_SERVICE,
                                                           "GetOrderAnalysingPerformanceNamesWithStatus"};
inline constexpr Call<m::NAMES_WITH_STATUS_REQUEST, m::TASK_RECORD_LIST>
    call_get_factor_analysing_performance_names_with_status{TASK_SERVICE,
                                                            "GetFactorAnalysingPerformanceNamesWithStatus"};

}  // namespace halvex::calls
