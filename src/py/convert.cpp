#include "py/convert.hpp"

#include <algorithm>

#include "py/errors.hpp"

namespace halvex::py {

namespace {

// A list's reported length only reserves room; a length that lies must not
// make the reservation itself fail, so it is capped.
constexpr Py_ssize_t MAX_RESERVED = 1 << 16;

// collections.abc.Sequence, imported on first use and kept for the process.
PyObject* sequence_abc() {
    static PyObject* abc = [] {
        PyObject* module = PyImport_ImportModule("collections.abc");
        if (module == nullptr) return static_cast<PyObject*>(nullptr);
        PyObject* cls = PyObject_GetAttrString(module, "Sequence");
        Py_DECREF(module);
        return cls;
    }();
    if (abc == nullptr && !PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, "collections.abc.Sequence is unavailable");
    return abc;
}

}  // namespace

Py_ssize_t accept_sequence(PyObject* v, SequenceRule rule) noexcept {
    if (PyUnicode_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "'str' object cannot be turned into a list");
        return -1;
    }
    // A byte string is a sequence of numbers to the interpreter: as an
    // argument its bytes would pass for a list of numbers.
    if (rule == SequenceRule::sequence_test_or_registered && (PyBytes_Check(v) || PyByteArray_Check(v))) {
        PyErr_Format(PyExc_TypeError, "'%s' object cannot be turned into a list",
                     PyBytes_Check(v) ? "bytes" : "bytearray");
        return -1;
    }
    if (!PySequence_Check(v)) {
        if (rule == SequenceRule::sequence_test) {
            raise_cast_error(v, "Sequence");
            return -1;
        }
        PyObject* abc = sequence_abc();
        if (abc == nullptr) return -1;
        const int registered = PyObject_IsInstance(v, abc);
        if (registered < 0) return -1;
        if (registered == 0) {
            raise_cast_error(v, "Sequence");
            return -1;
        }
    }
    Py_ssize_t n = PySequence_Size(v);
    if (n < 0) {
        PyErr_Clear();
        n = 0;
    }
    return std::min(n, MAX_RESERVED);
}

}  // namespace halvex::py
