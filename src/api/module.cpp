// Module start-up: PyInit_halvex_core and the module body: the service
// groups in their order, the submodule `log`, then the runtimes and the link.
#include <chrono>

#include "api/groups.hpp"
#include "api/push_dispatch.hpp"
#include "core/internal_error.hpp"
#include "core/link.hpp"
#include "core/logging.hpp"
#include "core/outgoing.hpp"
#include "core/runtime.hpp"
#include "py/call_wait.hpp"
#include "py/errors.hpp"

namespace halvex::api {

namespace {

PyModuleDef MODULE_DEF = {
    PyModuleDef_HEAD_INIT,
    "halvex_core",  // m_name
    "",             // m_doc
    0,              // m_size
    nullptr,        // m_methods
    nullptr,        // m_slots
    nullptr,
    nullptr,
    nullptr,
};

PyObject* MODULE = nullptr;                  // created once per process
PyInterpreterState* FIRST_INTERPRETER = nullptr;

// Runs once the interpreter has finished, before the process destroys its
// static objects: the link's thread would otherwise go on reading (and
// routing replies and pushes) into objects being destroyed. The program's
// last log lines, and a frame part-way out with those in line behind it,
// go out first.
void at_exit() noexcept {
    finish_outgoing(OUTGOING_STALL_BOUND, OUTGOING_CAP);
    stop_runtimes();
}

int init_module(PyObject* module) {
    PyObject* log = make_log_module(module);
    if (log == nullptr) return -1;
    struct Release {
        PyObject* obj;
        ~Release() { Py_DECREF(obj); }
    } release{log};

    // The subscriber group goes between the task service and the simulated
    // account.
    for (const py::Group& group : {TOPIC_CLASSES_GROUP, DATA_FETCHER_GROUP, FMT_DATA_FETCHER_GROUP,
                                   STRATEGY_SERVICE_GROUP, PERSON_FACTOR_SERVICE_GROUP, TASK_SERVICE_GROUP,
                                   SUBSCRIBER_GROUP,
                                   PERSON_SIM_ACCOUNT_GROUP, CODE_KIND_GROUP}) {
        if (py::add_group(module, group) < 0) return -1;
    }
    if (PyModule_AddObjectRef(module, "log", log) < 0) return -1;

    if (py::install_call_hooks(module) < 0) return -1;
    // Pushed messages find their queues from the link's first frame on.
    set_push_dispatcher(dispatch_pushed_message);
    build_runtime();
    spawn_pipe_link();
    init_logging();
    if (Py_AtExit(at_exit) != 0) internal_error("cannot register the runtimes' stop at exit");
    return 0;
}

PyObject* init() {
    PyInterpreterState* interp = PyInterpreterState_Get();
    if (FIRST_INTERPRETER == nullptr) {
        FIRST_INTERPRETER = interp;
    } else if (FIRST_INTERPRETER != interp) {
        PyErr_SetString(PyExc_ImportError,
                        "halvex_core can only be imported once per process: it does not support subinterpreters");
        return nullptr;
    }
    if (MODULE != nullptr) return Py_NewRef(MODULE);

    PyObject* module = PyModule_Create2(&MODULE_DEF, 1013);
    if (module == nullptr) return nullptr;
    if (init_module(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    MODULE = Py_NewRef(module);
    return module;
}

}  // namespace

}  // namespace halvex::api

PyMODINIT_FUNC PyInit_halvex_core(void) {
    return halvex::py::guard<PyObject*>(nullptr, [] { return halvex::api::init(); });
}
