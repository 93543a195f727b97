/*
 * Turns C++ failures into Python exceptions. It keeps one internal-error type, created lazily, and
 * has helpers that set either that error or a cast TypeError. A translator rethrows the exception
 * in flight and maps each kind to its Python error.
 */
#include "py/errors.hpp"

#include <exception>

#include "core/call_wait.hpp"

namespace halvex::py {

PyObject* internal_error_type() {
    // A function-local static, so creation runs once, on the first call; if it fails, type stays
    // null and every later call returns null without trying again.
    static PyObject* type = PyErr_NewExceptionWithDoc(
        "halvex_core.InternalError",
        "Raised when an operation of the module stops on an internal failure.",
        PyExc_BaseException, nullptr);
    return type;
}

void raise_internal_error(const char* text) { raise_internal_error(std::string_view(text)); }

void raise_internal_error(std::string_view text) {
    PyObject* type = internal_error_type();
    if (type == nullptr) return;  // the creation failure is already set
    // The whole text, NULs included; bytes that are not UTF-8 become U+FFFD.
    PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (message == nullptr) return;
    PyErr_SetObject(type, message);
    Py_DECREF(message);
}

void raise_cast_error(PyObject* obj, const char* target) {
    PyObject* qualname = PyType_GetQualName(Py_TYPE(obj));
    const char* name = qualname == nullptr ? nullptr : PyUnicode_AsUTF8(qualname);
    if (name == nullptr) {
        PyErr_Clear();
        name = "<failed to extract type name>";
    }
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be cast as '%s'", name, target);
    // qualname may be null, hence the X form; it is released only after PyErr_Format, because name
    // points into its buffer.
    Py_XDECREF(qualname);
}

void translate_current_exception() noexcept {
    try {
        // The bare rethrow lets each handler below match the active exception; with none active it
        // calls std::terminate.
        throw;
    } catch (const CallAbandoned&) {
        // The signal handler's exception is already set.
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const InternalError& e) {
        raise_internal_error(std::string_view(e.text()));
    } catch (const std::exception& e) {
        raise_internal_error(e.what());
    } catch (...) {
        raise_internal_error("internal error");
    }
}

}  // namespace halvex::py
