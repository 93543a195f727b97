// Record classes: a plain C++ record declared once as a field table becomes a
// Python heap type `builtins.PyX` with one read-write attribute per field,
// `__new__` without arguments, `__str__` (debug text) and `to_dict`.
//
// Declaring a class: one line in a header of src/entity, over a plain record
// struct (in src/core/records, or the reply message itself where the class
// shows that message field for field), listing the members that become
// attributes in attribute order:
//
//   HALVEX_RECORD_CLASS(records::MarketCode, MARKET_CODE_CLASS, "PyMarketCode", market, code)
//
// A member whose type is a declared record class is a nested record, a
// std::vector of one a list of records (declare the element class first):
//
//   HALVEX_RECORD_CLASS(records::MarginAndCommissionRate, MARGIN_AND_COMMISSION_RATE_CLASS,
//                       "PyMarginAndCommissionRate", market, code, margin_rate, commission_rate)
//
// A record whose numbers travel as one block (a std::array member) shows each
// element as an attribute of its own, named after the listed members:
//
//   HALVEX_RECORD_CLASS_WITH_ELEMENTS(messages::CashFlowRow, FMTCF_CLASS, "PyFMTCF",
//                                     (market, code, quarter, info_date), items,
//                                     cash_received_from_sales_of_goods, refunds_of_taxes, ...)
//
// HALVEX_RECORD_CLASS_SHAPED takes a ClassShape (ConstructorOnly: __new__
// only) before the members; HALVEX_NAME_ONLY_CLASS makes a class that is a
// name only. Include the header wherever the type is converted, and enter the
// class in its service group's registration list (src/api); a class never
// added is built on first use.
//
// The field kind follows from the member's C++ type (kind_of); a member whose
// type is a declared record, or a std::vector of one, is a nested record or a
// list of records. Everything else (type object, getters, setters, borrow
// flag, debug text, dicts, extraction, object creation) is one generic,
// non-template core driven by the table (record_type.cpp, record_value.cpp).
//
// Using a class from binding code:
//
//   PyObject* obj = py::create_object(std::move(tick));          // value moved in
//   (a list of them: py::converted_list in py/function_def.hpp)
//   records::Order order;
//   if (!py::extract_argument(arg, "py_order", order)) return nullptr;  // copy out
//   std::vector<records::Order> orders;
//   if (!py::extract_argument(arg, "py_order_list", orders)) return nullptr;
//
// Every entry of this header is noexcept and reports failure as a Python
// exception set (nullptr / false / -1).
#pragma once

#include "py/python.hpp"

#include "py/function.hpp"  // wrap_argument_error

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "wire/inline_doubles.hpp"

namespace halvex::py {

enum class FieldKind : std::uint8_t {
    Int32,
    UInt32,
    Int64,
    Float32,  // held in single precision, shown to Python widened
    Float64,
    Bool,
    Text,
    OptionalText,
    Float64List,
    Int32List,
    Float64ListList,
    TextList,
    Record,      // a nested record held by value
    RecordList,  // a list of records held by value
    Float64InlineList,  // a list of float held as wire::InlineDoubles
};

// Type-erased life-cycle operations of one C++ value type.
struct ValueOps {
    std::size_t size;
    std::size_t align;
    void (*construct)(void* at) noexcept;
    void (*copy_construct)(void* at, const void* from);
    void (*move_construct)(void* at, void* from) noexcept;
    void (*copy_assign)(void* to, const void* from);
    void (*move_assign)(void* to, void* from) noexcept;
    void (*destroy)(void* at) noexcept;
};

// The std::vector operations a list of records needs.
struct ListOps {
    std::size_t (*size)(const void* list) noexcept;
    void* (*at)(void* list, std::size_t index) noexcept;
    void (*reserve)(void* list, std::size_t count);
    void (*push_copy)(void* list, const void* element);
};

struct RecordClass;

struct Field {
    const char* name;  // attribute name, debug-text name and dict key ("type" gets "r#type")
    FieldKind kind;
    void* (*member)(void* record) noexcept;  // the field inside a record value
    const ValueOps* ops;                     // of the field's C++ type
    const RecordClass* nested;               // Record, RecordList: the element class
    const ListOps* list;                     // RecordList
};

// What Python sees of a class besides its attributes.
enum class ClassShape : std::uint8_t {
    Record,           // __new__, __str__, to_dict
    ConstructorOnly,  // __new__ only
    Bare,             // neither constructor nor methods; no object is ever made by Python
};

// The per-class slot functions: thin trampolines into the generic core.
struct ClassEntries {
    newfunc tp_new;
    reprfunc tp_str;
    PyCFunction to_dict;
    destructor dealloc;
    getattrofunc getattro;
};

namespace detail {
struct AttributeIndex;
}

// The constant description of one class; its type object is built on first use.
struct RecordClass {
    const char* name;  // "PyTickData"
    std::span<const Field> fields;
    ValueOps value;
    ClassShape shape;
    ClassEntries entries;
    mutable PyTypeObject* type = nullptr;  // set once, under the interpreter lock
    mutable const detail::AttributeIndex* attributes = nullptr;  // set with type
};

// ---------------------------------------------------------------------------
// Generic core (record_type.cpp, record_value.cpp)

// The class's type, built on first use; on a failed build the error goes to
// the unraisable hook and the internal error "failed to create type object
// for `PyX`" is set.
PyTypeObject* class_type(const RecordClass& cls) noexcept;

// Adds the class to the module (attribute and __all__ entry). A failed build
// is RuntimeError "An error occurred while initializing class PyX" with the
// build's error as cause. Returns 0 or -1.
int add_class(PyObject* module, const RecordClass& cls) noexcept;

// Type check only: true, or false with the cast TypeError set.
bool downcast_record(const RecordClass& cls, PyObject* obj) noexcept;

// Extraction by copy: type check, shared borrow, copy-assign into *out.
bool extract_record(const RecordClass& cls, PyObject* obj, void* out) noexcept;

// Object creation: moves *value into a new object of the class.
PyObject* create_record_object(const RecordClass& cls, void* value) noexcept;

// Record values handed out one at a time, in order: count of them, each
// next(state) the next one.
struct ValueSource {
    std::size_t count;
    void* (*next)(void* state) noexcept;
    void* state;
};

// A new list of new objects, the i-th holding the i-th value moved in. All or
// nothing: every object is made before any value moves, so on failure
// (nullptr, exception set) every value is still where it was.
PyObject* create_record_list(const RecordClass& cls, ValueSource values) noexcept;

// Converts a Python value into a field value (*out replaced only on success),
// with the setter's conversion rules and errors (TypeError not yet prefixed).
bool value_from_python(const Field& field, PyObject* value, void* out) noexcept;

// A new Python value made from a field value (a copy).
PyObject* value_to_python(const Field& field, const void* value) noexcept;

// ---------------------------------------------------------------------------
// Compile-time glue: member pointers and C++ types to table entries.

// Specialised for each record type by HALVEX_RECORD_CLASS. (A separate flag:
// comparing the address of an extern object with null is not a constant
// expression under every compiler mode.)
template <class T>
inline constexpr bool is_record = false;
template <class T>
inline constexpr const RecordClass* record_class_of = nullptr;

namespace detail {

template <class T>
inline constexpr bool is_vector = false;
template <class E>
inline constexpr bool is_vector<std::vector<E>> = true;

template <class T>
inline constexpr bool always_false = false;

template <class T>
constexpr FieldKind kind_of() {
    if constexpr (std::is_same_v<T, std::int32_t>) return FieldKind::Int32;
    else if constexpr (std::is_same_v<T, std::uint32_t>) return FieldKind::UInt32;
    else if constexpr (std::is_same_v<T, std::int64_t>) return FieldKind::Int64;
    else if constexpr (std::is_same_v<T, float>) return FieldKind::Float32;
    else if constexpr (std::is_same_v<T, double>) return FieldKind::Float64;
    else if constexpr (std::is_same_v<T, bool>) return FieldKind::Bool;
    else if constexpr (std::is_same_v<T, std::string>) return FieldKind::Text;
    else if constexpr (std::is_same_v<T, std::optional<std::string>>) return FieldKind::OptionalText;
    else if constexpr (std::is_same_v<T, std::vector<double>>) return FieldKind::Float64List;
    else if constexpr (std::is_same_v<T, wire::InlineDoubles>) return FieldKind::Float64InlineList;
    else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) return FieldKind::Int32List;
    else if constexpr (std::is_same_v<T, std::vector<std::vector<double>>>) return FieldKind::Float64ListList;
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) return FieldKind::TextList;
    else if constexpr (is_record<T>) return FieldKind::Record;
    else if constexpr (is_vector<T>) {
        static_assert(is_record<typename T::value_type>, "list element is not a record class");
        return FieldKind::RecordList;
    } else {
        static_assert(always_false<T>, "no field kind for this C++ type");
    }
}

template <class T>
inline constexpr ValueOps VALUE_OPS{
    sizeof(T),
    alignof(T),
    [](void* at) noexcept { ::new (at) T(); },
    [](void* at, const void* from) { ::new (at) T(*static_cast<const T*>(from)); },
    [](void* at, void* from) noexcept { ::new (at) T(std::move(*static_cast<T*>(from))); },
    [](void* to, const void* from) { *static_cast<T*>(to) = *static_cast<const T*>(from); },
    [](void* to, void* from) noexcept { *static_cast<T*>(to) = std::move(*static_cast<T*>(from)); },
    [](void* at) noexcept { static_cast<T*>(at)->~T(); },
};

template <class E>
inline constexpr ListOps LIST_OPS{
    [](const void* list) noexcept { return static_cast<const std::vector<E>*>(list)->size(); },
    [](void* list, std::size_t i) noexcept -> void* { return &(*static_cast<std::vector<E>*>(list))[i]; },
    [](void* list, std::size_t n) { static_cast<std::vector<E>*>(list)->reserve(n); },
    [](void* list, const void* e) { static_cast<std::vector<E>*>(list)->push_back(*static_cast<const E*>(e)); },
};

template <class M>
struct member_traits;
template <class C, class T>
struct member_traits<T C::*> {
    using owner = C;
    using type = T;
};

template <auto M>
void* member_at(void* record) noexcept {
    using owner = typename member_traits<decltype(M)>::owner;
    return &(static_cast<owner*>(record)->*M);
}

inline void* itself(void* value) noexcept { return value; }

template <class T>
constexpr Field make_field(const char* name, void* (*member)(void*) noexcept) {
    constexpr FieldKind kind = kind_of<T>();
    Field f{name, kind, member, &VALUE_OPS<T>, nullptr, nullptr};
    if constexpr (kind == FieldKind::Record) {
        f.nested = record_class_of<T>;
    } else if constexpr (kind == FieldKind::RecordList) {
        f.nested = record_class_of<typename T::value_type>;
        f.list = &LIST_OPS<typename T::value_type>;
    }
    return f;
}

// A field standing for a whole value of type T: the conversions of one kind,
// for arguments and results outside any record.
template <class T>
inline constexpr Field VALUE_FIELD = make_field<T>("value", &itself);

PyObject* record_new(const RecordClass& cls, PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept;
PyObject* record_str(const RecordClass& cls, PyObject* self) noexcept;
PyObject* record_to_dict(const RecordClass& cls, PyObject* self) noexcept;
void record_dealloc(const RecordClass& cls, PyObject* self) noexcept;
PyObject* record_getattro(const RecordClass& cls, PyObject* self, PyObject* name) noexcept;

template <const RecordClass& C>
PyObject* new_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return record_new(C, type, args, kwargs);
}
template <const RecordClass& C>
PyObject* str_entry(PyObject* self) {
    return record_str(C, self);
}
template <const RecordClass& C>
PyObject* to_dict_entry(PyObject* self, PyObject*) {
    return record_to_dict(C, self);
}

template <const RecordClass& C>
void dealloc_entry(PyObject* self) {
    record_dealloc(C, self);
}

template <const RecordClass& C>
PyObject* getattro_entry(PyObject* self, PyObject* name) {
    return record_getattro(C, self, name);
}

template <const RecordClass& C>
inline constexpr ClassEntries ENTRIES{&new_entry<C>, &str_entry<C>, &to_dict_entry<C>, &dealloc_entry<C>,
                                      &getattro_entry<C>};

}  // namespace detail

template <auto M>
constexpr Field field(const char* name) {
    return detail::make_field<typename detail::member_traits<decltype(M)>::type>(name, &detail::member_at<M>);
}

namespace detail {
template <auto M, std::size_t I>
void* element_at(void* record) noexcept {
    using owner = typename member_traits<decltype(M)>::owner;
    return &(static_cast<owner*>(record)->*M)[I];
}
template <auto M, std::size_t... I>
constexpr std::array<Field, sizeof...(I)> element_fields(const char* const* names, std::index_sequence<I...>) {
    using E = typename member_traits<decltype(M)>::type::value_type;
    return {make_field<E>(names[I], &element_at<M, I>)...};
}
}  // namespace detail

// One attribute per element of the std::array member M, element i named
// names[i].
template <auto M, std::size_t N>
constexpr std::array<Field, N> element_fields(const char* const (&names)[N]) {
    static_assert(std::tuple_size_v<typename detail::member_traits<decltype(M)>::type> == N,
                  "one name per element");
    return detail::element_fields<M>(names, std::make_index_sequence<N>{});
}

// The fields of a, then those of b.
template <std::size_t A, std::size_t B>
constexpr std::array<Field, A + B> concat(const std::array<Field, A>& a, const std::array<Field, B>& b) {
    std::array<Field, A + B> out{};
    for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
    for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
    return out;
}

// ---------------------------------------------------------------------------
// Typed entry points for binding code.

template <class T>
const RecordClass& class_of() noexcept {
    static_assert(is_record<T>, "not a record class");
    return *record_class_of<T>;
}

// Moves a record value into a new object of its class.
template <class T>
    requires(!std::is_lvalue_reference_v<T>)
PyObject* create_object(T&& value) noexcept {
    return create_record_object(class_of<T>(), &value);
}

// Moves each record value of a container (a std::vector, a std::list, ...)
// into a new object; the list keeps the order. All or nothing: on failure no
// value has moved out of the container.
template <class Container>
PyObject* create_list_from(Container& values) noexcept {
    using T = typename Container::value_type;
    struct Cursor {
        typename Container::iterator at;
    } cursor{values.begin()};
    auto next = [](void* state) noexcept -> void* { return &*static_cast<Cursor*>(state)->at++; };
    return create_record_list(class_of<T>(), ValueSource{values.size(), next, &cursor});
}

// Converts obj into *out by the rules of T's field kind: a record by
// extraction by copy, a vector of records element by element, a number or
// text as a setter would. TypeError is left unprefixed.
template <class T>
bool extract(PyObject* obj, T& out) noexcept {
    return value_from_python(detail::VALUE_FIELD<T>, obj, &out);
}

// extract, with a TypeError rewritten as "argument '<name>': ...".
template <class T>
bool extract_argument(PyObject* obj, const char* name, T& out) noexcept {
    if (extract(obj, out)) return true;
    wrap_argument_error(name);
    return false;
}

// A new Python value (int, float, str, list, new record object, ...) holding
// a copy of value.
template <class T>
PyObject* to_python(const T& value) noexcept {
    return value_to_python(detail::VALUE_FIELD<T>, &value);
}

}  // namespace halvex::py

// ---------------------------------------------------------------------------
// The declaration of a class (see the head of this file).

// Repeats macro(ctx, x) for each further argument (up to 256 of them).
#define HALVEX_PARENS ()
#define HALVEX_EXPAND(...) HALVEX_EXPAND4(HALVEX_EXPAND4(HALVEX_EXPAND4(HALVEX_EXPAND4(__VA_ARGS__))))
#define HALVEX_EXPAND4(...) HALVEX_EXPAND3(HALVEX_EXPAND3(HALVEX_EXPAND3(HALVEX_EXPAND3(__VA_ARGS__))))
#define HALVEX_EXPAND3(...) HALVEX_EXPAND2(HALVEX_EXPAND2(HALVEX_EXPAND2(HALVEX_EXPAND2(__VA_ARGS__))))
#define HALVEX_EXPAND2(...) HALVEX_EXPAND1(HALVEX_EXPAND1(HALVEX_EXPAND1(HALVEX_EXPAND1(__VA_ARGS__))))
#define HALVEX_EXPAND1(...) __VA_ARGS__
#define HALVEX_FOR_EACH(macro, ctx, ...) __VA_OPT__(HALVEX_EXPAND(HALVEX_FOR_EACH_STEP(macro, ctx, __VA_ARGS__)))
#define HALVEX_FOR_EACH_STEP(macro, ctx, first, ...) \
    macro(ctx, first) __VA_OPT__(HALVEX_FOR_EACH_AGAIN HALVEX_PARENS(macro, ctx, __VA_ARGS__))
#define HALVEX_FOR_EACH_AGAIN() HALVEX_FOR_EACH_STEP

// One table entry; the attribute is named as the member.
#define HALVEX_RECORD_FIELD(Type, member) ::halvex::py::field<&::halvex::Type::member>(#member),

// Defines the field table and the class object NAME (in namespace
// halvex::entity) of record type Type (a type in namespace halvex), and ties
// the type to its class. At namespace scope, outside any namespace.
#define HALVEX_RECORD_CLASS_SHAPED(Type, NAME, py_name, shape, ...)                                       \
    namespace halvex::entity {                                                                           \
    inline constexpr ::halvex::py::Field NAME##_FIELDS[] = {                                              \
        HALVEX_FOR_EACH(HALVEX_RECORD_FIELD, Type, __VA_ARGS__)};                                         \
    inline constinit const ::halvex::py::RecordClass NAME{py_name, NAME##_FIELDS,                         \
                                                          ::halvex::py::detail::VALUE_OPS<::halvex::Type>, \
                                                          shape, ::halvex::py::detail::ENTRIES<NAME>};     \
    }                                                                                                    \
    HALVEX_TIE_RECORD_CLASS(Type, NAME)

// A class with __new__, __str__ and to_dict, one attribute per member listed.
#define HALVEX_RECORD_CLASS(Type, NAME, py_name, ...) \
    HALVEX_RECORD_CLASS_SHAPED(Type, NAME, py_name, ::halvex::py::ClassShape::Record, __VA_ARGS__)

// The same for a record whose listed members (a parenthesised list) are
// followed by the elements of its std::array member `elements`, one attribute
// each, named by the further arguments in order (the items of a statement
// row, which travel as one block of fields).
#define HALVEX_RECORD_CLASS_WITH_ELEMENTS(Type, NAME, py_name, members, elements, ...)                     \
    namespace halvex::entity {                                                                             \
    inline constexpr const char* NAME##_ELEMENT_NAMES[] = {                                                \
        HALVEX_FOR_EACH(HALVEX_ELEMENT_NAME, _, __VA_ARGS__)};                                             \
    inline constexpr auto NAME##_FIELDS = ::halvex::py::concat(                                            \
        std::array{HALVEX_FOR_EACH(HALVEX_RECORD_FIELD, Type, HALVEX_UNPARENTHESISE members)},             \
        ::halvex::py::element_fields<&::halvex::Type::elements>(NAME##_ELEMENT_NAMES));                    \
    inline constinit const ::halvex::py::RecordClass NAME{py_name, NAME##_FIELDS,                          \
                                                          ::halvex::py::detail::VALUE_OPS<::halvex::Type>, \
                                                          ::halvex::py::ClassShape::Record,                \
                                                          ::halvex::py::detail::ENTRIES<NAME>};            \
    }                                                                                                      \
    HALVEX_TIE_RECORD_CLASS(Type, NAME)
#define HALVEX_ELEMENT_NAME(ctx, name) #name,
#define HALVEX_UNPARENTHESISE(...) __VA_ARGS__

// A class that is a name only: no constructor, attributes or methods.
#define HALVEX_NAME_ONLY_CLASS(Type, NAME, py_name)                                                           \
    namespace halvex::entity {                                                                               \
    inline constinit const ::halvex::py::RecordClass NAME{py_name, std::span<const ::halvex::py::Field>{},    \
                                                          ::halvex::py::detail::VALUE_OPS<::halvex::Type>,     \
                                                          ::halvex::py::ClassShape::Bare,                      \
                                                          ::halvex::py::detail::ENTRIES<NAME>};                \
    }                                                                                                        \
    HALVEX_TIE_RECORD_CLASS(Type, NAME)

#define HALVEX_TIE_RECORD_CLASS(Type, NAME)                                                              \
    namespace halvex::py {                                                                               \
    template <>                                                                                          \
    inline constexpr bool is_record<::halvex::Type> = true;                                              \
    template <>                                                                                          \
    inline constexpr const RecordClass* record_class_of<::halvex::Type> = &::halvex::entity::NAME;       \
    }
