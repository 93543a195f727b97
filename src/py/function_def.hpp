// Defining a module-level function: one declaration, its Python name, then
// its parameters as a plain C++ parameter list (the types give the argument
// kinds, the names the Python parameter names), then its body:
//
//   HALVEX_FUNCTION(get_trading_days, std::string market, std::string begin_date, std::string end_date) {
//       ...
//       return py::int_list_result(days);
//   }
//
// It defines `get_trading_days_function`, the method-table entry (with the
// text signature "get_trading_days(market, begin_date, end_date)"), which the
// service group's registration list names. A function without parameters is
// HALVEX_FUNCTION(name) and takes no arguments at all.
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
#include "platform/memory.hpp"
#include "py/errors.hpp"
#include "py/function.hpp"
#include "py/record.hpp"
#include "wire/engine.hpp"

namespace halvex::py {

template <std::size_t N>
struct Signature {
    const char* name;
    std::array<const char*, N> params;

    constexpr Params shape() const noexcept { return {name, params.data(), N}; }
};

// A text as a template argument.
template <std::size_t L>
struct FixedText {
    char text[L];
    constexpr FixedText(const char (&s)[L]) noexcept {
        for (std::size_t i = 0; i < L; ++i) text[i] = s[i];
    }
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
        for (std::size_t i = 0; i < std::size(S.params); ++i) n += text_length(S.params[i]) + (i > 0 ? 2 : 0);
        return n;
    }();
    std::array<char, length + 1> doc{};
    char* at = doc.data();
    append_text(at, S.name);
    append_text(at, "(");
    for (std::size_t i = 0; i < std::size(S.params); ++i) {
        if (i > 0) append_text(at, ", ");
        append_text(at, S.params[i]);
    }
    append_text(at, ")\n--\n\n");
    return doc;
}

// ---- parameter names from the parameter list's text -------------------------
// "std::vector<std::string> order_book_ids, std::int32_t fq": the pieces
// between top-level commas, each named by its last identifier.

constexpr bool is_name_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr std::size_t param_count(const char* list) noexcept {
    std::size_t n = 0, depth = 0;
    bool any = false;
    for (const char* p = list; *p != '\0'; ++p) {
        if (*p == '<' || *p == '(' || *p == '[' || *p == '{') ++depth;
        else if (*p == '>' || *p == ')' || *p == ']' || *p == '}') --depth;
        else if (*p == ',' && depth == 0) ++n;
        if (*p != ' ') any = true;
    }
    return any ? n + 1 : 0;
}

// The names, each ended by a NUL, one after the other.
template <FixedText List>
struct ParamNames {
    static constexpr std::size_t count = param_count(List.text);
    static constexpr std::size_t size = sizeof(List.text);
    struct Parsed {
        std::array<char, size> text{};
        std::array<std::size_t, count> start{};
    };
    static constexpr Parsed parsed = [] {
        Parsed out{};
        std::size_t at = 0, depth = 0, piece_end = 0, index = 0;
        const char* s = List.text;
        auto take = [&](std::size_t end) {
            // The last identifier before end.
            std::size_t last = end;
            while (last > 0 && !is_name_char(s[last - 1])) --last;
            std::size_t first = last;
            while (first > 0 && is_name_char(s[first - 1])) --first;
            out.start[index++] = at;
            for (std::size_t i = first; i < last; ++i) out.text[at++] = s[i];
            out.text[at++] = '\0';
        };
        for (std::size_t i = 0; s[i] != '\0'; ++i) {
            const char c = s[i];
            if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
            else if (c == '>' || c == ')' || c == ']' || c == '}') --depth;
            else if (c == ',' && depth == 0) take(i);
            piece_end = i + 1;
        }
        if (count > 0) take(piece_end);
        return out;
    }();
};

template <FixedText Name, FixedText List>
constexpr Signature<ParamNames<List>::count> parse_signature() noexcept {
    using P = ParamNames<List>;
    Signature<P::count> sig{Name.text, {}};
    for (std::size_t i = 0; i < P::count; ++i) sig.params[i] = P::parsed.text.data() + P::parsed.start[i];
    return sig;
}


// ---- argument kinds ----------------------------------------------------------

// One element of a list parameter, converted by the rules of its kind (a
// record field's), without the parameter's name.
template <class E>
bool push_element(void* list, PyObject* item) noexcept {
    E element{};
    if (!extract(item, element)) return false;
    return guard<bool>(false, [&] {
        static_cast<std::vector<E>*>(list)->push_back(std::move(element));
        return true;
    });
}

template <class T>
struct Arg {
    static bool get(PyObject* value, const char* name, T& out) noexcept {
        if constexpr (std::is_same_v<T, std::uint32_t>) {
            return extract_uint32(value, name, out);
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

// Neither entry is noexcept: a call that waits may be where the interpreter
// ends its thread at exit (see guard).
template <const auto& S, auto Body>
PyObject* fast_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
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
PyObject* noargs_entry(PyObject*, PyObject*) {
    return guard<PyObject*>(nullptr, [] { return Body(); });
}

template <class F>
PyCFunction as_cfunction(F* entry) noexcept {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace detail

// The method-table entry of a function: a fast call with keywords, or one
// taking no arguments when there are no parameters.
template <const auto& S, auto Body>
PyMethodDef method_def() noexcept {
    static constexpr auto doc = detail::signature_doc<S>();
    if constexpr (std::size(S.params) == 0) {
        return {S.name, detail::as_cfunction(&detail::noargs_entry<Body>), METH_NOARGS, doc.data()};
    } else {
        return {S.name, detail::as_cfunction(&detail::fast_entry<S, Body>), METH_FASTCALL | METH_KEYWORDS,
                doc.data()};
    }
}

// ---- result kinds ---------------------------------------------------------------

inline PyObject* int_result(std::int64_t value) noexcept { return PyLong_FromLongLong(value); }
inline PyObject* bool_result(bool value) noexcept { return Py_NewRef(value ? Py_True : Py_False); }
inline PyObject* none_result() noexcept { return Py_NewRef(Py_None); }

// A list of int from 32-bit values.
inline PyObject* int_list_result(const std::vector<std::int32_t>& values) noexcept { return to_python(values); }

// A list of new record objects, one per element of items in order, each made
// by convert (element, moved in -> record value) just before its object: no
// list of record values is ever held besides the reply's own. The objects are
// made from the last element back, each element dropped once its object
// exists, and the pages of the elements dropped are given back as they add
// up: the reply's records shrink while the objects grow, instead of both
// being whole at the end.
template <class In, class Convert>
PyObject* converted_list(std::vector<In>&& items, Convert&& convert) noexcept {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
    if (list == nullptr) return nullptr;
    const char* released = reinterpret_cast<const char*>(items.data() + items.size());
    for (std::size_t i = items.size(); i-- > 0;) {
        PyObject* obj = guard<PyObject*>(nullptr, [&] { return create_object(convert(std::move(items[i]))); });
        if (obj == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), obj);
        items.pop_back();
        const char* end = reinterpret_cast<const char*>(items.data() + items.size());
        // Given back in the decoder's steps.
        if (static_cast<std::size_t>(released - end) >= wire::ConsumedInput::RELEASE_STEP) {
            release_pages(end, released);
            released = end;
        }
    }
    return list;
}

// The same for records that need no conversion: each is moved into its object
// as it stands.
template <class T>
PyObject* converted_list(std::vector<T>&& items) noexcept {
    return converted_list(std::move(items), [](T&& item) noexcept -> T&& { return std::move(item); });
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

// The declaration of a function (see the head of this file).
#define HALVEX_FUNCTION(name, ...)                                                                  \
    PyObject* name(__VA_ARGS__);                                                                    \
    constexpr auto name##_signature = ::halvex::py::detail::parse_signature<#name, #__VA_ARGS__>(); \
    PyMethodDef name##_function = ::halvex::py::method_def<name##_signature, name>();               \
    PyObject* name(__VA_ARGS__)
