// The submodule `log`: `level()` and `output(log_content)`.
#include <string>

#include "core/logging.hpp"
#include "py/errors.hpp"
#include "py/function.hpp"
#include "py/hooks.hpp"

namespace halvex::py {

namespace {

// Returns the fixed text "info" on every call; guard still turns anything thrown while making it
// into a Python error.
PyObject* log_level(PyObject*, PyObject*) {
    return guard<PyObject*>(nullptr, [] { return PyUnicode_FromString("info"); });
}

// The one parameter name, so that a call by position and a call with the keyword log_content both
// bind to values[0].
const char* const OUTPUT_NAMES[] = {"log_content"};
const Params OUTPUT_PARAMS{"output", OUTPUT_NAMES, 1};

PyObject* log_output(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* values[1];
        if (!match_params(OUTPUT_PARAMS, args, nargs, kwnames, values)) return nullptr;
        std::string text;
        if (!extract_text(values[0], "log_content", text)) return nullptr;
        // The text is moved into the log channel; a false return becomes the internal-error
        // exception with a fixed message.
        if (!log_channel_push(std::move(text))) {
            raise_internal_error("写入日志失败！");
            return nullptr;
        }
        Py_RETURN_NONE;
    });
}

PyMethodDef LEVEL_DEF{"level", log_level, METH_NOARGS, "level()\n--\n\n"};
PyMethodDef OUTPUT_DEF{"output", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(log_output)),
                       METH_FASTCALL | METH_KEYWORDS, "output(log_content)\n--\n\n"};

}  // namespace

// Each function is bound to owner, not to the new submodule, so its __self__ and __module__ come
// from owner. AddObjectRef takes its own reference, so fn is released on success and on failure.
PyObject* make_log_module(PyObject* owner) {
    PyObject* log = PyModule_New("log");
    if (log == nullptr) return nullptr;
    for (PyMethodDef* def : {&LEVEL_DEF, &OUTPUT_DEF}) {
        PyObject* fn = new_function(def, owner);
        if (fn == nullptr || PyModule_AddObjectRef(log, def->ml_name, fn) < 0) {
            Py_XDECREF(fn);
            Py_DECREF(log);
            return nullptr;
        }
        Py_DECREF(fn);
    }
    return log;
}

}  // namespace halvex::py
