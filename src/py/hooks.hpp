// The start-up registrations: each adds its classes and functions to the
// module and returns 0, or -1 with a Python exception set.
#pragma once

#include "py/python.hpp"

namespace halvex::py {

int add_subscribe_topic_info_class(PyObject* module);
int add_publish_info_class(PyObject* module);

int register_data_fetcher(PyObject* module);
int register_fmt_data_fetcher(PyObject* module);
int register_strategy_service(PyObject* module);
int register_person_factor_service(PyObject* module);
int register_task_service(PyObject* module);
int register_subscriber(PyObject* module);
int register_person_sim_account(PyObject* module);
int register_code_kind_functions(PyObject* module);

// Creates the submodule `log` with `level` and `output`, both owned by
// `owner`; a new reference or nullptr.
PyObject* make_log_module(PyObject* owner);

}  // namespace halvex::py
