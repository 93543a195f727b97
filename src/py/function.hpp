// Module-level functions: fast-call trampolines, call-shape matching and the
// registration of functions and classes into a module (with `__all__`).
#pragma once

#include "py/python.hpp"

#include <cstddef>
#include <string>

namespace halvex::py {

// The ordered parameter names of a function; every parameter is
// positional-or-keyword and required.
struct Params {
    const char* function;        // the Python name, e.g. "get_tick"
    const char* const* names;    // parameter names in declaration order
    std::size_t count;
};

// Matches a fast call's arguments to the parameters: fills out[0..count) with
// borrowed references. On a refused call shape sets TypeError and returns false.
bool match_params(const Params& params, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  PyObject** out);

// Rewrites a pending TypeError as "argument '<name>': <text>", keeping its
// cause; any other pending exception is left as it is.
void wrap_argument_error(const char* name);

// Extracts a str argument into UTF-8; on failure an exception is set
// (TypeError already wrapped with the parameter name).
bool extract_text(PyObject* value, const char* name, std::string& out);

// Creates a built-in function from a static method-table entry, bound to
// `module` (its __self__) and naming it as its __module__.
PyObject* new_function(PyMethodDef* def, PyObject* module);

// Sets obj as module.<name> and appends name to module.__all__ (created on
// first use). Steals nothing; returns 0 or -1 with an exception set.
int add_to_module(PyObject* module, const char* name, PyObject* obj);

// new_function + add_to_module.
int add_function(PyObject* module, PyMethodDef* def);

}  // namespace halvex::py
