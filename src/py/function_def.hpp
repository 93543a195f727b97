// Defining a module-level function: its signature (name and parameter names)
// and a plain C++ body whose parameter types give the argument kinds.
//
//   constexpr Signature GET_TICK{"get_tick", {"order_book_id", "date", "datetime", "fq"}};
//   PyObject* get_tick(std::string order_book_id, std::string date, std::int64_t datetime, std::int32_t fq);
//   PyMethodDef GET_TICK_DEF = fast_method<GET_TICK, get_tick>();
//
// The template only matches the call shape, extracts each parameter with the
// kind of its C++ type and calls the body; everything else is non-template
// code (function.cpp, the record machinery). Argument kinds:
//
//   std::string                  text (a str)
//   std::int32_t, std::int64_t   signed integers (int, bool, __index__)
//   std::uint32_t                unsigned 32-bit integer
//   double                       float (anything the interpreter turns into a double)
//   bool                         True / False, or a numpy boolean scalar
//   a record type                an instance of its class (or a subclass), copied out
//   std::vector<E>               any sequence but a str, E one of the kinds above
//
// A body returns a new reference, or nullptr with a Python exception set
// (raise_failure for a failure text). A C++ exception thrown by the body, an
// InternalError above all, becomes the internal-error exception.
#pragma once

#include "py/python.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/protocol.hpp"
#include "py/errors.hpp"
#include "py/function.hpp"
#include "py/record.hpp"

namespace halvex::py {

template <std::size_t N>
struct Signature {
    const char* name;
    const char* params[N];

    constexpr Params shape() const noexcept { return {name, params, N}; }
};

// A function without parameters.
struct NoArgs {
    const char* name;
};

// ValueError with err_msg as its only argument.
inline PyObject* raise_failure(const Status& status) noexcept { return raise_value_error(status.err_msg); }

namespace detail {

// ---- the documentation text: "name(a, b)\n--\n\n" -------------------------

constexpr std::size_t text_length(const char* s) noexcept { return std::char_traits<char>::length(s); }

constexpr void append_text(char*& at, const char* s) noexcept {
    while (*s != '\0') *at++ = *s++;
}

template <const auto& S>
constexpr auto signature_doc() noexcept {
    constexpr std::size_t length = [] {
        std::size_t n = text_length(S.name) + 2 + 5;  // "(" ")" "\n--\n\n"
        if constexpr (requires { S.params; }) {
            for (std::size_t i = 0; i < std::size(S.params); ++i) n += text_length(S.params[i]) + (i > 0 ? 2 : 0);
        }
        return n;
    }();
    std::array<char, length + 1> doc{};
    char* at = doc.data();
    append_text(at, S.name);
    append_text(at, "(");
    if constexpr (requires { S.params; }) {
        for (std::size_t i = 0; i < std::size(S.params); ++i) {
            if (i > 0) append_text(at, ", ");
            append_text(at, S.params[i]);
        }
    }
    append_text(at, ")\n--\n\n");
    return doc;
}

// ---- argument kinds ----------------------------------------------------------

// One element of a list parameter, without the parameter's name.
template <class E>
bool extract_element(PyObject* item, E& out) noexcept {
    if constexpr (std::is_same_v<E, std::string>) {
        return extract_text_value(item, out);
    } else {
        return extract(item, out);
    }
}

template <class E>
bool push_element(void* list, PyObject* item) noexcept {
    E element{};
    if (!extract_element(item, element)) return false;
    return guard<bool>(false, [&] {
        static_cast<std::vector<E>*>(list)->push_back(std::move(element));
        return true;
    });
}

template <class T>
struct Arg {
    static bool get(PyObject* value, const char* name, T& out) noexcept {
        if constexpr (std::is_same_v<T, std::string>) {
            return extract_text(value, name, out);
        } else {
            return extract_argument(value, name, out);
        }
    }
};

template <class E>
struct Arg<std::vector<E>> {
    static bool get(PyObject* value, const char* name, std::vector<E>& out) noexcept {
        std::vector<E> list;
        if (!extract_list(value, name, &list, &push_element<E>)) return false;
        out = std::move(list);
        return true;
    }
};

// ---- the entry points --------------------------------------------------------

template <class F>
struct body_traits;
template <class... A>
struct body_traits<PyObject* (*)(A...)> {
    using values = std::tuple<std::remove_cvref_t<A>...>;
};

template <auto Body, class Values, std::size_t... I>
PyObject* extract_and_call(const Params& params, PyObject* const* matched, std::index_sequence<I...>) {
    Values values;
    if (!(Arg<std::tuple_element_t<I, Values>>::get(matched[I], params.names[I], std::get<I>(values)) && ...))
        return nullptr;
    return std::apply(Body, std::move(values));
}

template <const auto& S, auto Body>
PyObject* fast_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    using Values = typename body_traits<decltype(Body)>::values;
    constexpr std::size_t count = std::size(S.params);
    static_assert(std::tuple_size_v<Values> == count, "the body takes one value per parameter");
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        PyObject* matched[count];
        if (!match_params(S.shape(), args, nargs, kwnames, matched)) return nullptr;
        return extract_and_call<Body, Values>(S.shape(), matched, std::make_index_sequence<count>{});
    });
}

template <auto Body>
PyObject* noargs_entry(PyObject*, PyObject*) noexcept {
    return guard<PyObject*>(nullptr, [] { return Body(); });
}

template <class F>
PyCFunction as_cfunction(F* entry) noexcept {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace detail

// The method-table entry of a function with parameters (fast call with keywords).
template <const auto& S, auto Body>
PyMethodDef fast_method() noexcept {
    static constexpr auto doc = detail::signature_doc<S>();
    return {S.name, detail::as_cfunction(&detail::fast_entry<S, Body>), METH_FASTCALL | METH_KEYWORDS, doc.data()};
}

// The method-table entry of a function without parameters.
template <const NoArgs& S, auto Body>
PyMethodDef noargs_method() noexcept {
    static constexpr auto doc = detail::signature_doc<S>();
    return {S.name, detail::as_cfunction(&detail::noargs_entry<Body>), METH_NOARGS, doc.data()};
}

// ---- result kinds ---------------------------------------------------------------

inline PyObject* int_result(std::int64_t value) noexcept { return PyLong_FromLongLong(value); }
inline PyObject* bool_result(bool value) noexcept { return Py_NewRef(value ? Py_True : Py_False); }
inline PyObject* none_result() noexcept { return Py_NewRef(Py_None); }

// A list of int from 32-bit values.
inline PyObject* int_list_result(const std::vector<std::int32_t>& values) noexcept { return to_python(values); }

// A list of new record objects, one per element of items in order, each made
// by convert (element, moved in -> record value) just before its object: no
// list of record values is ever held besides the reply's own.
template <class In, class Convert>
PyObject* converted_list(std::vector<In>&& items, Convert&& convert) noexcept {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* obj = guard<PyObject*>(nullptr, [&] { return create_object(convert(std::move(items[i]))); });
        if (obj == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), obj);
    }
    return list;
}

// A list of lists: one inner list per group, made by inner(group, moved in ->
// new reference).
template <class Group, class Inner>
PyObject* nested_list(std::vector<Group>&& groups, Inner&& inner) noexcept {
    PyObject* outer = PyList_New(static_cast<Py_ssize_t>(groups.size()));
    if (outer == nullptr) return nullptr;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        PyObject* item = inner(std::move(groups[i]));
        if (item == nullptr) {
            Py_DECREF(outer);
            return nullptr;
        }
        PyList_SET_ITEM(outer, static_cast<Py_ssize_t>(i), item);
    }
    return outer;
}

}  // namespace halvex::py
