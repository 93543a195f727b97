// Module-level functions: fast-call trampolines, call-shape matching and the
// registration of functions and classes into a module (with `__all__`).
#pragma once

#include "py/python.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// Extracts an unsigned 32-bit argument: an int or an object with __index__;
// a negative value gets the interpreter's OverflowError, every value above
// 4294967295 "out of range integral type conversion attempted".
bool extract_uint32(PyObject* value, const char* name, std::uint32_t& out) noexcept;

// Extracts a list parameter: any sequence but a str (a list, a tuple, an
// object the interpreter reports as a sequence, or one registered as a
// collections.abc.Sequence: SequenceRule in py/convert.hpp), iterated in order; push(list, item) converts and
// appends one element, or sets the element's refusal and returns false. A
// TypeError, the sequence's own or an element's, is named after the parameter.
using PushElement = bool (*)(void* list, PyObject* item) noexcept;
bool extract_list(PyObject* value, const char* name, void* list, PushElement push) noexcept;

// Sets ValueError whose only argument is text (UTF-8; bytes that are not
// become U+FFFD, since the text may come from the terminal). Returns nullptr.
PyObject* raise_value_error(std::string_view text) noexcept;

// Creates a built-in function from a static method-table entry, bound to
// `module` (its __self__) and naming it as its __module__.
PyObject* new_function(PyMethodDef* def, PyObject* module);

// Sets obj as module.<name> and appends name to module.__all__ (created on
// first use). Steals nothing; returns 0 or -1 with an exception set.
int add_to_module(PyObject* module, const char* name, PyObject* obj);

// new_function + add_to_module.
int add_function(PyObject* module, PyMethodDef* def);

struct RecordClass;

// One step of a registration: a record class or a function.
struct Entry {
    constexpr Entry(const RecordClass* cls) noexcept : cls(cls) {}
    constexpr Entry(PyMethodDef* function) noexcept : function(function) {}
    const RecordClass* cls = nullptr;
    PyMethodDef* function = nullptr;
};

// A service group's registration list, added in its order.
using Group = std::span<const Entry>;

// Adds each class and function of the group; the first failure ends it.
// Returns 0 or -1 with an exception set.
int add_group(PyObject* module, Group group);

}  // namespace halvex::py
