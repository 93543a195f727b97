// The boundary between C++ and the interpreter: C++ failures become Python
// exceptions here and nowhere else.
#pragma once

#include "py/python.hpp"

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif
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
//
// The one thing let through is the end of the thread itself: a thread that
// takes the interpreter lock back while the interpreter is ending is ended by
// the interpreter on the spot (pthread_exit, a forced unwind through every
// frame up to the thread's start). Swallowing that unwind, or meeting a
// noexcept frame on its way, would abort the whole process at exit; so guard
// is not noexcept, and neither is anything between a wait and the function
// entry that called it. (The unwind carries no exception object, so binding
// the handler's reference is not checked for null: there is nothing to bind.)
template <class R, class F>
#if defined(__GLIBCXX__)
__attribute__((no_sanitize("null")))
#endif
R guard(R failed, F&& body) {
    try {
        return body();
#if defined(__GLIBCXX__)
    } catch (const abi::__forced_unwind&) {
        throw;
#endif
    } catch (...) {
        translate_current_exception();
        return failed;
    }
}

}  // namespace halvex::py
