// Field values to and from Python, dicts and debug text, by field kind.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/records/debug_text.hpp"
#include "core/records/numeric.hpp"
#include "py/convert.hpp"
#include "py/errors.hpp"
#include "py/record_object.hpp"

namespace halvex::py {

namespace {

// Reinterprets an untyped field pointer as its storage type; the field kind chosen by the caller
// must match T, and nothing here checks that it does.
template <class T>
T& as(void* p) {
    return *static_cast<T*>(p);
}
template <class T>
const T& as(const void* p) {
    return *static_cast<const T*>(p);
}

// ---------------------------------------------------------------------------
// Python to C++

bool int32_from(PyObject* v, std::int32_t& out) {
    // PyLong_AsLong returns -1 both for a real -1 and on failure, so PyErr_Occurred tells the two
    // apart.
    const long n = PyLong_AsLong(v);
    if (n == -1 && PyErr_Occurred()) return false;
    // A C long is 64 bits on some platforms: the int32 range is checked here.
    const long long wide = n;
    // Where long is 64 bits, 2**31 passes PyLong_AsLong and is rejected here with the same
    // OverflowError text Python gives for a long.
    if (wide < INT32_MIN || wide > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
        return false;
    }
    out = static_cast<std::int32_t>(wide);
    return true;
}

bool uint32_from(PyObject* v, std::uint32_t& out) {
    // PyNumber_Index accepts any object with __index__ and returns a new reference, released
    // before the error check; a pending error survives the release.
    PyObject* index = PyNumber_Index(v);
    if (index == nullptr) return false;
    const unsigned long long n = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    // All bits set is the failure sentinel; a real 2**64-1 with no error pending goes on to the
    // range check below and is rejected there.
    if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    // Negative values were already refused by PyLong_AsUnsignedLongLong; only values above
    // 4294967295 reach this check.
    if (n > UINT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = static_cast<std::uint32_t>(n);
    return true;
}

bool int64_from(PyObject* v, std::int64_t& out) {
    // long long holds every int64 value, so overflow is reported by PyLong_AsLongLong itself and
    // no extra range check is needed.
    const long long n = PyLong_AsLongLong(v);
    if (n == -1 && PyErr_Occurred()) return false;
    out = n;
    return true;
}

bool float64_from(PyObject* v, double& out) {
    // An exact float is read directly; ints, float subclasses and objects with __float__ go
    // through PyFloat_AsDouble.
    if (PyFloat_CheckExact(v)) {
        out = PyFloat_AS_DOUBLE(v);
        return true;
    }
    const double d = PyFloat_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred()) return false;
    out = d;
    return true;
}

bool float32_from(PyObject* v, float& out) {
    double d = 0.0;
    if (!float64_from(v, d)) return false;
    out = records::narrow_to_float(d);
    return true;
}

// Takes ownership of `text`, a new reference or null. A null means the lookup failed; that error
// is cleared so the call answers false instead of leaving an exception pending.
bool type_text_is(PyObject* text, const char* expected) {
    if (text == nullptr) {
        PyErr_Clear();
        return false;
    }
    const bool equal = PyUnicode_Check(text) && PyUnicode_EqualToUTF8(text, expected);
    Py_DECREF(text);
    return equal;
}

// NumPy boolean scalars are told by their type's module and name only.
bool is_numpy_bool(PyTypeObject* type) {
    // The type is matched only by its module and name text, so numpy is never imported here; any
    // other type answers false with no error set.
    if (!type_text_is(PyType_GetModuleName(type), "numpy")) return false;
    PyObject* name = PyType_GetName(type);
    // A failed name lookup is cleared and treated as no match.
    if (name == nullptr) {
        PyErr_Clear();
        return false;
    }
    const bool match = PyUnicode_EqualToUTF8(name, "bool_") || PyUnicode_EqualToUTF8(name, "bool");
    Py_DECREF(name);
    return match;
}

bool bool_from(PyObject* v, bool& out) {
    // Only the True and False singletons are accepted directly; ints such as 0 or 1 fall through
    // to the cast error.
    if (v == Py_True || v == Py_False) {
        out = v == Py_True;
        return true;
    }
    PyTypeObject* type = Py_TYPE(v);
    if (is_numpy_bool(type)) {
        // The type's nb_bool slot is called directly; a negative result means it raised, and that
        // exception is passed on.
        inquiry truth = type->tp_as_number == nullptr ? nullptr : type->tp_as_number->nb_bool;
        if (truth == nullptr) {
            PyErr_Format(PyExc_TypeError, "object of type '%S' does not define a '__bool__' conversion",
                         reinterpret_cast<PyObject*>(type));
            return false;
        }
        const int r = truth(v);
        if (r < 0) return false;
        out = r != 0;
        return true;
    }
    raise_cast_error(v, "bool");
    return false;
}

bool text_from(PyObject* v, std::string& out) {
    if (!PyUnicode_Check(v)) {
        raise_cast_error(v, "str");
        return false;
    }
    Py_ssize_t size = 0;
    // The UTF-8 buffer belongs to the str object; it is copied with its explicit size, so embedded
    // NUL characters are kept.
    const char* data = PyUnicode_AsUTF8AndSize(v, &size);
    if (data == nullptr) return false;  // lone surrogates: UnicodeEncodeError
    out.assign(data, static_cast<std::size_t>(size));
    return true;
}

template <class List, class Convert>
bool list_from(PyObject* v, List& out, Convert&& convert) {
    using T = typename List::value_type;
    // A negative hint means accept_sequence refused the object. Elements are collected in a local
    // list and assigned only on full success, so a failed element leaves `out` as it was.
    const Py_ssize_t hint = accept_sequence(v, SequenceRule::sequence_test);
    if (hint < 0) return false;
    List list;
    list.reserve(static_cast<std::size_t>(hint));
    const bool ok = for_each_item(v, [&](PyObject* item) {
        // Each element starts value-initialized before its converter fills it.
        T element{};
        if (!convert(item, element)) return false;
        list.push_back(std::move(element));
        return true;
    });
    if (!ok) return false;
    out = std::move(list);
    return true;
}

bool float64_list_from(PyObject* v, std::vector<double>& out) { return list_from(v, out, float64_from); }

// Works like list_from but for type-erased record lists: the temporary list is built through the
// field's ops and moved into `out` only if every element converts.
bool record_list_from(const Field& f, PyObject* v, void* out) {
    const Py_ssize_t hint = accept_sequence(v, SequenceRule::sequence_test);
    if (hint < 0) return false;
    detail::ErasedValue list(*f.ops);
    f.list->reserve(list.get(), static_cast<std::size_t>(hint));
    const bool ok = for_each_item(v, [&](PyObject* item) {
        // The borrow guard is per item, so whatever borrow_shared sets up for one element ends
        // before the next; the element is copied by push_copy while the borrow is still held.
        records::BorrowGuard borrow;
        const void* element = detail::borrow_shared(*f.nested, item, borrow);
        if (element == nullptr) return false;
        f.list->push_copy(list.get(), element);
        return true;
    });
    if (!ok) return false;
    f.ops->move_assign(out, list.get());
    return true;
}

// Dispatches on the field kind; `out` must point at storage of the type that kind uses, as the
// casts below assume.
bool convert_from(const Field& f, PyObject* v, void* out) {
    switch (f.kind) {
        case FieldKind::Int32: return int32_from(v, as<std::int32_t>(out));
        case FieldKind::UInt32: return uint32_from(v, as<std::uint32_t>(out));
        case FieldKind::Int64: return int64_from(v, as<std::int64_t>(out));
        case FieldKind::Float32: return float32_from(v, as<float>(out));
        case FieldKind::Float64: return float64_from(v, as<double>(out));
        case FieldKind::Bool: return bool_from(v, as<bool>(out));
        case FieldKind::Text: return text_from(v, as<std::string>(out));
        case FieldKind::OptionalText: {
            auto& opt = as<std::optional<std::string>>(out);
            // None clears the optional; any other value must be a str.
            if (v == Py_None) {
                opt.reset();
                return true;
            }
            // The text is converted into a local first, so a failure leaves the optional's
            // previous value in place.
            std::string text;
            if (!text_from(v, text)) return false;
            opt = std::move(text);
            return true;
        }
        case FieldKind::Float64List: return float64_list_from(v, as<std::vector<double>>(out));
        case FieldKind::Float64InlineList: return list_from(v, as<wire::InlineDoubles>(out), float64_from);
        case FieldKind::Int32List: return list_from(v, as<std::vector<std::int32_t>>(out), int32_from);
        case FieldKind::Float64ListList:
            return list_from(v, as<std::vector<std::vector<double>>>(out), float64_list_from);
        case FieldKind::TextList: return list_from(v, as<std::vector<std::string>>(out), text_from);
        case FieldKind::Record: return extract_record(*f.nested, v, out);
        case FieldKind::RecordList: return record_list_from(f, v, out);
    }
    // Reached only for a kind value outside the listed enumerators.
    internal_error("unknown field kind");
}

// ---------------------------------------------------------------------------
// C++ to Python

// A failed creation of a number, text or list is an internal failure.
PyObject* made(PyObject* obj) {
    // PyErr_Print reports and clears the pending Python error before the internal failure is
    // raised in its place.
    if (obj == nullptr) {
        PyErr_Print();
        raise_internal_error("Python API call failed");
    }
    return obj;
}

PyObject* text_to(const std::string& s) {
    // Stored text that is not valid UTF-8 decodes with "replace", giving U+FFFD for the bad bytes
    // rather than failing.
    return made(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace"));
}

template <class List, class Make>
PyObject* list_to(const List& values, Make&& make) {
    // The list is created at its final size and each slot is filled by PyList_SET_ITEM, which
    // steals the item's reference; on a failed item, releasing the list also handles the slots
    // still empty.
    PyObject* list = made(PyList_New(static_cast<Py_ssize_t>(values.size())));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* item = make(values[i]);
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

PyObject* float64_to(double d) { return made(PyFloat_FromDouble(d)); }
PyObject* float64_list_to(const std::vector<double>& v) { return list_to(v, float64_to); }

// Nested records become new objects, or dicts for to_dict.
enum class Nested { Object, Dict };

PyObject* nested_to(const RecordClass& cls, const void* record, Nested nested) {
    return nested == Nested::Object ? detail::create_copy_object(cls, record) : detail::record_dict(cls, record);
}

// Returns null with no error set for any non-scalar kind; scalar_getter hands out getters only for
// the six kinds handled here.
PyObject* scalar_to(FieldKind kind, const void* v) noexcept {
    switch (kind) {
        case FieldKind::Int32: return made(PyLong_FromLong(as<std::int32_t>(v)));
        case FieldKind::UInt32: return made(PyLong_FromUnsignedLong(as<std::uint32_t>(v)));
        case FieldKind::Int64: return made(PyLong_FromLongLong(as<std::int64_t>(v)));
        // float widens to double exactly, so the Python value is the stored float's exact value.
        case FieldKind::Float32: return float64_to(static_cast<double>(as<float>(v)));
        case FieldKind::Float64: return float64_to(as<double>(v));
        // True and False are returned as new references, as every getter result must be.
        case FieldKind::Bool: return Py_NewRef(as<bool>(v) ? Py_True : Py_False);
        default: return nullptr;
    }
}

// Builds a new Python object from one field's storage; `nested` decides whether records become
// objects or dicts, at every depth of a record list.
PyObject* convert_to(const Field& f, const void* v, Nested nested) {
    switch (f.kind) {
        case FieldKind::Int32:
        case FieldKind::UInt32:
        case FieldKind::Int64:
        case FieldKind::Float32:
        case FieldKind::Float64:
        case FieldKind::Bool: return scalar_to(f.kind, v);
        case FieldKind::Text: return text_to(as<std::string>(v));
        case FieldKind::OptionalText: {
            const auto& opt = as<std::optional<std::string>>(v);
            return opt ? text_to(*opt) : Py_NewRef(Py_None);
        }
        case FieldKind::Float64List: return float64_list_to(as<std::vector<double>>(v));
        case FieldKind::Float64InlineList: return list_to(as<wire::InlineDoubles>(v), float64_to);
        case FieldKind::Int32List:
            return list_to(as<std::vector<std::int32_t>>(v), [](std::int32_t n) { return made(PyLong_FromLong(n)); });
        case FieldKind::Float64ListList: return list_to(as<std::vector<std::vector<double>>>(v), float64_list_to);
        case FieldKind::TextList: return list_to(as<std::vector<std::string>>(v), text_to);
        case FieldKind::Record: return nested_to(*f.nested, v, nested);
        case FieldKind::RecordList: {
            // The list ops take a mutable pointer; only size and at are called on it here.
            void* list = const_cast<void*>(v);
            const std::size_t n = f.list->size(list);
            PyObject* result = made(PyList_New(static_cast<Py_ssize_t>(n)));
            if (result == nullptr) return nullptr;
            for (std::size_t i = 0; i < n; ++i) {
                // As in list_to, a failed element releases the partly filled result list.
                PyObject* item = nested_to(*f.nested, f.list->at(list, i), nested);
                if (item == nullptr) {
                    Py_DECREF(result);
                    return nullptr;
                }
                PyList_SET_ITEM(result, static_cast<Py_ssize_t>(i), item);
            }
            return result;
        }
    }
    internal_error("unknown field kind");
}

// ---------------------------------------------------------------------------
// Debug text

template <class List, class Append>
void append_list(std::string& out, const List& values, Append&& append) {
    // Writes "[a, b, c]"; an empty container gives "[]".
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        append(out, values[i]);
    }
    out += ']';
}

void append_float64(std::string& out, double d) { records::debug::append_float(out, d); }
void append_float64_list(std::string& out, const std::vector<double>& v) { append_list(out, v, append_float64); }

// No default case: a kind outside the enumerators appends nothing.
void append_value(std::string& out, const Field& f, const void* v) {
    namespace debug = records::debug;
    switch (f.kind) {
        case FieldKind::Int32: debug::append_int(out, as<std::int32_t>(v)); return;
        case FieldKind::UInt32: debug::append_uint(out, as<std::uint32_t>(v)); return;
        case FieldKind::Int64: debug::append_int(out, as<std::int64_t>(v)); return;
        case FieldKind::Float32: debug::append_float(out, as<float>(v)); return;
        case FieldKind::Float64: debug::append_float(out, as<double>(v)); return;
        case FieldKind::Bool: debug::append_bool(out, as<bool>(v)); return;
        case FieldKind::Text: debug::append_text(out, as<std::string>(v)); return;
        case FieldKind::OptionalText: debug::append_optional_text(out, as<std::optional<std::string>>(v)); return;
        case FieldKind::Float64List: append_float64_list(out, as<std::vector<double>>(v)); return;
        case FieldKind::Float64InlineList: append_list(out, as<wire::InlineDoubles>(v), append_float64); return;
        case FieldKind::Int32List:
            append_list(out, as<std::vector<std::int32_t>>(v),
                        [](std::string& o, std::int32_t n) { debug::append_int(o, n); });
            return;
        case FieldKind::Float64ListList:
            append_list(out, as<std::vector<std::vector<double>>>(v), append_float64_list);
            return;
        case FieldKind::TextList:
            append_list(out, as<std::vector<std::string>>(v),
                        [](std::string& o, const std::string& s) { debug::append_text(o, s); });
            return;
        // Nested records print in the same "Name { ... }" form as the outer record.
        case FieldKind::Record: detail::append_record_debug(out, *f.nested, v); return;
        case FieldKind::RecordList: {
            void* list = const_cast<void*>(v);
            const std::size_t n = f.list->size(list);
            out += '[';
            for (std::size_t i = 0; i < n; ++i) {
                if (i > 0) out += ", ";
                detail::append_record_debug(out, *f.nested, f.list->at(list, i));
            }
            out += ']';
            return;
        }
    }
}

// The member accessor takes a mutable pointer, so the const is cast away to reach the field.
const void* field_in(const Field& f, const void* record) { return f.member(const_cast<void*>(record)); }

// The key of a field in to_dict: its name, "type" written as "r#type".
const char* dict_key(const Field& f) { return std::strcmp(f.name, "type") == 0 ? "r#type" : f.name; }

// Each field as its name, the separator and its debug text, joined by ", ".
void append_fields(std::string& out, const RecordClass& cls, const void* record, const char* separator) {
    // With fields x = 1 and y = 2 and separator ": ", this appends "x: 1, y: 2"; a class with no
    // fields appends nothing.
    bool first = true;
    for (const Field& f : cls.fields) {
        if (!first) out += ", ";
        first = false;
        out += f.name;
        out += separator;
        append_value(out, f, field_in(f, record));
    }
}

// PyErr_GetRaisedException takes and clears the pending exception; its str() becomes the reason,
// or "unknown error" when there is none or str() fails.
void raise_insert_failure(const char* key) {
    PyObject* exc = PyErr_GetRaisedException();
    PyObject* text = exc == nullptr ? nullptr : PyObject_Str(exc);
    const char* reason = text == nullptr ? nullptr : PyUnicode_AsUTF8(text);
    if (reason == nullptr) {
        PyErr_Clear();
        reason = "unknown error";
    }
    // `reason` points into `text`, so `text` is released only after the message has been built.
    std::string message = std::string("could not insert '") + key + "' into the dict: " + reason;
    Py_XDECREF(text);
    Py_XDECREF(exc);
    raise_internal_error(message.c_str());
}

}  // namespace

namespace detail {

// Runs under guard with nullptr as the fallback result; nested records become dicts, and keys come
// from dict_key.
PyObject* record_dict(const RecordClass& cls, const void* record) noexcept {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* dict = made(PyDict_New());
        if (dict == nullptr) return nullptr;
        for (const Field& f : cls.fields) {
            PyObject* value = convert_to(f, field_in(f, record), Nested::Dict);
            // A failed conversion gives rc -1 without attempting the insert, so both failures go
            // through raise_insert_failure.
            const int rc = value == nullptr ? -1 : PyDict_SetItemString(dict, dict_key(f), value);
            // PyDict_SetItemString does not steal the value, so our reference is dropped whether
            // or not the insert succeeded.
            Py_XDECREF(value);
            if (rc < 0) {
                raise_insert_failure(dict_key(f));
                Py_DECREF(dict);
                return nullptr;
            }
        }
        return dict;
    });
}

void append_record_fields(std::string& out, const RecordClass& cls, const void* record) {
    // The separator " =" gives "x =1, y =2".
    append_fields(out, cls, record, " =");
}

void append_record_debug(std::string& out, const RecordClass& cls, const void* record) {
    // For a class named Point this gives "Point { x: 1, y: 2 }".
    out += cls.name;
    out += " { ";
    append_fields(out, cls, record, ": ");
    out += " }";
}

}  // namespace detail

bool value_from_python(const Field& field, PyObject* value, void* out) noexcept {
    // A failure becomes false through guard, with the Python error left to describe it.
    return guard<bool>(false, [&] { return convert_from(field, value, out); });
}

namespace detail {
namespace {
// One instantiation per kind yields a plain function pointer with the kind fixed at compile time.
template <FieldKind K>
PyObject* scalar_of(const void* value) noexcept {
    return scalar_to(K, value);
}
}  // namespace

// Null for any non-scalar kind, matching the cases scalar_to handles.
ScalarGetter scalar_getter(FieldKind kind) noexcept {
    switch (kind) {
        case FieldKind::Int32: return &scalar_of<FieldKind::Int32>;
        case FieldKind::UInt32: return &scalar_of<FieldKind::UInt32>;
        case FieldKind::Int64: return &scalar_of<FieldKind::Int64>;
        case FieldKind::Float32: return &scalar_of<FieldKind::Float32>;
        case FieldKind::Float64: return &scalar_of<FieldKind::Float64>;
        case FieldKind::Bool: return &scalar_of<FieldKind::Bool>;
        default: return nullptr;
    }
}
}  // namespace detail

PyObject* value_to_python(const Field& field, const void* value) noexcept {
    // Unlike record_dict, nested records here become new record objects.
    return guard<PyObject*>(nullptr, [&] { return convert_to(field, value, Nested::Object); });
}

}  // namespace halvex::py
