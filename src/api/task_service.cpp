// The task-service group: so far only its record classes.
#include "api/groups.hpp"
#include "entity/factor_value_classes.hpp"
#include "entity/market_classes.hpp"

namespace halvex::api {

// The registration list of the group. (Adding a function: declare it in this
// file with HALVEX_FUNCTION and enter <name>_function here.)
constinit const py::Entry TASK_SERVICE_ENTRIES[] = {
    // PyOrder
    &entity::TARGET_UPDOWN_INFO_CLASS,
    // PyTradeCashFlow, PyAccountInfo, PyFactorTaskParams
    &entity::MARKET_CODE_CLASS,
    &entity::FACTOR_VALUE_CLASS,
    // PyPRStrategyInfo ... PyOrderPerformanceReport,
    // PyFactorCombinPerformance ... PyFactorPerformance,
    // PyPerformanceBaseInfo
};
constinit const py::Group TASK_SERVICE_GROUP = TASK_SERVICE_ENTRIES;

}  // namespace halvex::api
