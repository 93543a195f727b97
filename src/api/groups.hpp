// The service groups' registration lists, each defined beside the group's
// functions; api/module.cpp adds them to the module in start-up order.
// (Adding a group: define its list in its own file of src/api, declare it
// here and enter it in api/module.cpp.)
#pragma once

#include "py/function.hpp"

namespace halvex::api {

extern const py::Group TOPIC_CLASSES_GROUP;          // subscriber.cpp
extern const py::Group DATA_FETCHER_GROUP;           // data_fetcher.cpp
extern const py::Group FMT_DATA_FETCHER_GROUP;       // fmt_data_fetcher.cpp
extern const py::Group STRATEGY_SERVICE_GROUP;       // factor_strategy.cpp
extern const py::Group PERSON_FACTOR_SERVICE_GROUP;  // factor_strategy.cpp
extern const py::Group TASK_SERVICE_GROUP;           // task_service.cpp
extern const py::Group PERSON_SIM_ACCOUNT_GROUP;     // person_sim_account.cpp
extern const py::Group SUBSCRIBER_GROUP;             // subscriber.cpp
extern const py::Group CODE_KIND_GROUP;              // code_kind.cpp

// Creates the submodule `log` with `level` and `output`, both owned by
// `owner`; a new reference or nullptr (log.cpp).
PyObject* make_log_module(PyObject* owner);

}  // namespace halvex::api
