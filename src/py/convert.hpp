// The Python side of list values, shared by record setters and function
// arguments: which objects are taken as a list, and the walk over their
// elements. (Texts and numbers have one conversion each, the field kinds'
// in record_value.cpp, which arguments use as well.)
#pragma once

#include "py/python.hpp"

#include <cstdint>

namespace halvex::py {

// Which objects are lists. The two differ on purpose: a record field takes
// what passes the interpreter's sequence test, while a service function's
// list argument also takes an object that is only registered as a
// collections.abc.Sequence, and refuses bytes and bytearray.
enum class SequenceRule : std::uint8_t {
    sequence_test,               // record setters, and record arguments' lists
    sequence_test_or_registered, // service function arguments
};

// The room to reserve for the elements of v (its reported length, capped),
// or -1 with the refusal set: TypeError "'str' object cannot be turned into a
// list" for a str (the same with 'bytes' or 'bytearray' for a byte string
// under the argument rule), "'T' object cannot be cast as 'Sequence'" for an object
// that is not a sequence, or the error of the registration check.
Py_ssize_t accept_sequence(PyObject* v, SequenceRule rule) noexcept;

// Iterates v, handing each item to each(item) until it returns false. True
// when every item was taken and iterating raised nothing.
template <class Each>
bool for_each_item(PyObject* v, Each&& each) {
    PyObject* iter = PyObject_GetIter(v);
    if (iter == nullptr) return false;
    bool ok = true;
    while (PyObject* item = PyIter_Next(iter)) {
        ok = each(item);
        Py_DECREF(item);
        if (!ok) break;
    }
    Py_DECREF(iter);
    return ok && !PyErr_Occurred();
}

}  // namespace halvex::py
