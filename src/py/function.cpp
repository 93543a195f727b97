/*
 * Shapes and converts the arguments of module-level functions and registers them into a module.
 * match_params binds a fast call's positional and keyword arguments to parameter slots. The
 * extract helpers convert one bound value each and, through wrap_argument_error, prefix a
 * TypeError with the parameter's name. add_group walks a registration list, putting each class or
 * function into the module dictionary and its name into __all__.
 */
#include "py/function.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "py/convert.hpp"
#include "py/errors.hpp"
#include "py/record.hpp"

namespace halvex::py {

namespace {

std::string quoted_list(const std::vector<const char*>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Joins names as in the missing-argument message: {a} gives 'a'; {a, b} gives 'a' and 'b';
        // {a, b, c} gives 'a', 'b', and 'c'.
        if (i > 0) out += (i + 1 == names.size()) ? (names.size() > 2 ? ", and " : " and ") : ", ";
        out += '\'';
        out += names[i];
        out += '\'';
    }
    return out;
}

}  // namespace

bool match_params(const Params& p, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
    const auto count = static_cast<Py_ssize_t>(p.count);
    if (nargs > count) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd positional arguments but %zd %s given", p.function, count,
                     nargs, nargs == 1 ? "was" : "were");
        return false;
    }
    // Positional values fill the first slots and the rest start null; a null slot means unfilled,
    // which the duplicate check and the missing check below both rely on.
    for (Py_ssize_t i = 0; i < count; ++i) out[i] = i < nargs ? args[i] : nullptr;

    const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        // Compared and reported as the str it is: a name holding a NUL or a
        // lone surrogate is an unknown keyword like any other, named whole.
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t found = -1;
        for (Py_ssize_t i = 0; i < count; ++i) {
            if (PyUnicode_EqualToUTF8AndSize(key, p.names[i], static_cast<Py_ssize_t>(std::strlen(p.names[i])))) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", p.function, key);
            return false;
        }
        if (out[found] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", p.function, key);
            return false;
        }
        // Keyword values follow the positional ones in args, in kwnames order, so keyword k sits
        // at index nargs + k.
        out[found] = args[nargs + k];
    }

    // Every unfilled parameter is collected so that one error names them all; with three
    // parameters and only the first given, it reports 2 missing arguments, 'b' and 'c'.
    std::vector<const char*> missing;
    for (Py_ssize_t i = 0; i < count; ++i)
        if (out[i] == nullptr) missing.push_back(p.names[i]);
    if (!missing.empty()) {
        std::string names = quoted_list(missing);
        PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional %s: %s", p.function, missing.size(),
                     missing.size() == 1 ? "argument" : "arguments", names.c_str());
        return false;
    }
    return true;
}

void wrap_argument_error(const char* name) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    PyObject* exc = PyErr_GetRaisedException();
    // Only an exact TypeError is rewritten; an instance of a subclass, though it matched above, is
    // restored unchanged so that its type survives.
    if (exc == nullptr || !Py_IS_TYPE(exc, reinterpret_cast<PyTypeObject*>(PyExc_TypeError))) {
        PyErr_SetRaisedException(exc);
        return;
    }
    PyObject* text = PyObject_Str(exc);
    if (text == nullptr) {
        Py_DECREF(exc);
        return;
    }
    PyObject* wrapped_text = PyUnicode_FromFormat("argument '%s': %U", name, text);
    Py_DECREF(text);
    if (wrapped_text == nullptr) {
        Py_DECREF(exc);
        return;
    }
    PyObject* wrapped = PyObject_CallOneArg(PyExc_TypeError, wrapped_text);
    Py_DECREF(wrapped_text);
    if (wrapped == nullptr) {
        Py_DECREF(exc);
        return;
    }
    // GetCause returns a new reference that SetCause steals, so the old cause, or null, moves over
    // with no extra release.
    PyException_SetCause(wrapped, PyException_GetCause(exc));
    Py_DECREF(exc);
    PyErr_SetRaisedException(wrapped);
}

bool extract_list(PyObject* value, const char* name, void* list, PushElement push) noexcept {
    const bool ok = accept_sequence(value, SequenceRule::sequence_test_or_registered) >= 0 &&
                    for_each_item(value, [&](PyObject* item) { return push(list, item); });
    if (!ok) wrap_argument_error(name);
    return ok;
}

bool extract_uint32(PyObject* value, const char* name, std::uint32_t& out) noexcept {
    PyObject* index = PyNumber_Index(value);
    if (index == nullptr) {
        wrap_argument_error(name);
        return false;
    }
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index, &overflow);
    // A -1 with no overflow is either a real -1 or a failure, and only PyErr_Occurred tells the
    // two apart.
    if (n == -1 && overflow == 0 && PyErr_Occurred()) {
        Py_DECREF(index);
        return false;
    }
    // A negative overflow means below the long long range, so together with n < 0 this catches
    // every negative value.
    if (overflow < 0 || (overflow == 0 && n < 0)) {
        // Negative: the interpreter's own refusal.
        (void)PyLong_AsUnsignedLongLong(index);
        Py_DECREF(index);
        return false;
    }
    Py_DECREF(index);
    if (overflow > 0 || n > static_cast<long long>(UINT32_MAX)) {
        // 2**64 and beyond too: one text for every value above 32 bits.
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = static_cast<std::uint32_t>(n);
    return true;
}

PyObject* raise_value_error(std::string_view text) noexcept {
    PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (message == nullptr) return nullptr;
    PyErr_SetObject(PyExc_ValueError, message);
    Py_DECREF(message);
    return nullptr;
}

PyObject* new_function(PyMethodDef* def, PyObject* module) {
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) return nullptr;
    PyObject* fn = PyCFunction_NewEx(def, module, module_name);
    Py_DECREF(module_name);
    return fn;
}

int add_to_module(PyObject* module, const char* name, PyObject* obj) {
    PyObject* dict = PyModule_GetDict(module);
    if (dict == nullptr) return -1;
    PyObject* all = nullptr;
    // all is a new reference, or null when the key is absent; absence is not an error, so only a
    // negative result returns.
    if (PyDict_GetItemStringRef(dict, "__all__", &all) < 0) return -1;
    if (all == nullptr) {
        all = PyList_New(0);
        if (all == nullptr) return -1;
        if (PyDict_SetItemString(dict, "__all__", all) < 0) {
            Py_DECREF(all);
            return -1;
        }
    }
    // An __all__ that was set to something other than a list is refused with a cast TypeError
    // rather than appended to.
    if (!PyList_Check(all)) {
        raise_cast_error(all, "list");
        Py_DECREF(all);
        return -1;
    }
    PyObject* key = PyUnicode_FromString(name);
    int rc = key == nullptr ? -1 : PyList_Append(all, key);
    Py_DECREF(all);
    // A failed append is replaced by the internal-error exception, while a failed key creation
    // keeps its own error.
    if (key != nullptr && rc < 0) raise_internal_error("could not append __name__ to __all__");
    // rc is already -1 when key could not be made, so PyDict_SetItem never receives a null key.
    if (rc == 0) rc = PyDict_SetItem(dict, key, obj);
    Py_XDECREF(key);
    return rc;
}

int add_function(PyObject* module, PyMethodDef* def) {
    PyObject* fn = new_function(def, module);
    if (fn == nullptr) return -1;
    int rc = add_to_module(module, def->ml_name, fn);
    Py_DECREF(fn);
    return rc;
}

int add_group(PyObject* module, Group group) {
    // Entries are added in list order, and the first failure stops the walk; the entries added
    // before it stay in the module.
    for (const Entry& e : group) {
        const int rc = e.cls != nullptr ? add_class(module, *e.cls) : add_function(module, e.function);
        if (rc < 0) return -1;
    }
    return 0;
}

}  // namespace halvex::py
