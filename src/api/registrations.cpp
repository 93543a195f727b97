// Start-up registrations of the service function groups.
#include "py/hooks.hpp"

namespace halvex::py {

int register_data_fetcher(PyObject*) { return 0; }
int register_fmt_data_fetcher(PyObject*) { return 0; }
int register_strategy_service(PyObject*) { return 0; }
int register_person_factor_service(PyObject*) { return 0; }
int register_task_service(PyObject*) { return 0; }
int register_subscriber(PyObject*) { return 0; }
int register_person_sim_account(PyObject*) { return 0; }
int register_code_kind_functions(PyObject*) { return 0; }

}  // namespace halvex::py
