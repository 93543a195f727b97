// The boundary between C++ and the interpreter: C++ failures become Python
// exceptions here and nowhere else.
#pragma once

#include "py/python.hpp"

#include <new>
#include <string>
#include <string_view>

#include "core/internal_error.hpp"

namespace halvex::py {

// The module's internal-error exception, derived directly from BaseException
// so that `except Exception` does not swallow it. Created on first use.
PyObject* internal_error_type();

// Sets the internal-error exception with the given text.
void raise_internal_error(const char* text);
void raise_internal_error(std::string_view text);

// Sets TypeError "'T' object cannot be cast as 'U'": T the qualified name of
// obj's type ("<failed to extract type name>" when it cannot be read), U target.
void raise_cast_error(PyObject* obj, const char* target);

// Translates the exception in flight (inside a catch block) into a Python error.
void translate_current_exception() noexcept;

// Runs body and turns any C++ exception it throws into a Python exception; the
// result type's "failed" value (nullptr or -1) is returned in that case.
template <class R, class F>
R guard(R failed, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        translate_current_exception();
        return failed;
    }
}

}  // namespace halvex::py
