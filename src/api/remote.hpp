// Running a remote call from a Python function and turning its outcome into
// the function's result: a failure Status becomes ValueError with its text.
#pragma once

#include "py/python.hpp"

#include <utility>

#include "core/internal_error.hpp"
#include "core/reply_slot.hpp"
#include "core/runtime.hpp"
#include "py/function_def.hpp"

namespace halvex::api {

// The date pattern of every date text at the Python boundary.
inline constexpr const char* DATE_PATTERN = "yyyy-MM-dd";

// Runs a typed call to completion on the calling thread (the interpreter lock
// is let go while it writes and waits, and taken back before the reply is
// converted) and converts its reply with convert (reply record, moved in ->
// new reference), or raises the failure.
template <class Call, class Request, class Convert>
PyObject* call_and_convert(const Call& call, Request& request, Convert&& convert) {
    (void)call_runtime();
    auto reply = call(request);
    if (!reply.ok()) return py::raise_failure(reply.status);
    if (!reply.body) internal_error("a successful reply without its record");
    return convert(std::move(*reply.body));
}

// Runs a Status-only call: None, or the failure raised.
template <class Call, class Request>
PyObject* call_for_status(const Call& call, Request& request) {
    (void)call_runtime();
    const Status status = call(request);
    if (!status.ok()) return py::raise_failure(status);
    return py::none_result();
}

}  // namespace halvex::api
