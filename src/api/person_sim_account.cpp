// The simulated-account group: so far only its account class.
#include "api/groups.hpp"
#include "entity/trading_classes.hpp"

namespace halvex::api {

// The registration list of the group. (Adding a function: declare it in this
// file with HALVEX_FUNCTION and enter <name>_function here.)
constinit const py::Entry PERSON_SIM_ACCOUNT_ENTRIES[] = {
    // get_all_account, get_account_equity, get_account_position, insert_order,
    // cancel_order, get_order_by_id, get_account_order
    &entity::ACCOUNT_CLASS,
    // PyAccountEquityInfo, PyPosition
};
constinit const py::Group PERSON_SIM_ACCOUNT_GROUP = PERSON_SIM_ACCOUNT_ENTRIES;

}  // namespace halvex::api
