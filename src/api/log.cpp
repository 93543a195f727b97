// The submodule `log`: `level()` and `output(log_content)`.
#include <string>

#include "api/groups.hpp"
#include "core/logging.hpp"
#include "py/errors.hpp"
#include "py/function_def.hpp"

namespace halvex::api {

namespace {

// Always returns the text "info", whatever the logging state.
HALVEX_FUNCTION(level) { return PyUnicode_FromString("info"); }

HALVEX_FUNCTION(output, std::string log_content) {
    // A false return from the channel push becomes a Python exception, and nullptr tells the
    // interpreter to raise it.
    if (!log_channel_push(std::move(log_content))) {
        py::raise_internal_error("写入日志失败！");
        return nullptr;
    }
    return py::none_result();
}

}  // namespace

PyObject* make_log_module(PyObject* owner) {
    PyObject* log = PyModule_New("log");
    if (log == nullptr) return nullptr;
    for (PyMethodDef* def : {&level_function, &output_function}) {
        PyObject* fn = py::new_function(def, owner);
        if (fn == nullptr || PyModule_AddObjectRef(log, def->ml_name, fn) < 0) {
            Py_XDECREF(fn);
            Py_DECREF(log);
            return nullptr;
        }
        // PyModule_AddObjectRef took its own reference, so this one is released; on the failure
        // path above, fn may be null, hence Py_XDECREF.
        Py_DECREF(fn);
    }
    return log;
}

}  // namespace halvex::api
