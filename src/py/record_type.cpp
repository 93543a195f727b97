// Type objects of the record classes, their slot bodies, borrows, object
// creation and extraction by copy. One generic implementation for every
// class, driven by its RecordClass.
#include <memory>
#include <string>
#include <vector>

#include "py/errors.hpp"
#include "py/function.hpp"
#include "py/record_object.hpp"

namespace halvex::py {

namespace detail {

// Attribute reads by name without the generic lookup (type dictionaries, MRO,
// descriptor protocol), which costs more than making the value: the interned
// field names, hashed by address. A name that is not one of them (or not
// interned) takes the generic lookup. Valid only while the type is as built,
// which its version tag tells: an attribute set on the class afterwards sends
// every read through the generic lookup again.
struct AttributeIndex {
    struct Entry {
        PyObject* name = nullptr;
        const Accessor* accessor = nullptr;
    };
    std::vector<Entry> entries;  // a power of two in size, at most half full
    unsigned int version = 0;

    static std::size_t hash(const PyObject* name) noexcept {
        const auto p = reinterpret_cast<std::uintptr_t>(name);
        return static_cast<std::size_t>(p >> 4 ^ p >> 12);
    }
    const Accessor* find(const PyObject* name) const noexcept {
        const std::size_t mask = entries.size() - 1;
        for (std::size_t i = hash(name) & mask;; i = (i + 1) & mask) {
            if (entries[i].name == name) return entries[i].accessor;
            if (entries[i].name == nullptr) return nullptr;
        }
    }
};

namespace {

// What a built type keeps referring to for the rest of the process.
struct TypeState {
    std::string full_name;
    std::string doc;
    std::vector<Accessor> accessors;
    std::vector<PyGetSetDef> getset;
    PyMethodDef methods[2] = {};
    AttributeIndex attributes;
};

// Fills the index with the interned names of the accessors (kept for the
// process, like the type). False when a name cannot be made.
bool index_attributes(TypeState& state, PyTypeObject* type) {
    std::size_t size = 8;
    while (size < 2 * state.accessors.size()) size *= 2;
    state.attributes.entries.assign(size, {});
    for (const Accessor& acc : state.accessors) {
        PyObject* name = PyUnicode_InternFromString(acc.field->name);
        if (name == nullptr) return false;
        const std::size_t mask = size - 1;
        std::size_t i = AttributeIndex::hash(name) & mask;
        while (state.attributes.entries[i].name != nullptr) i = (i + 1) & mask;
        state.attributes.entries[i] = {name, &acc};
    }
    if (!PyUnstable_Type_AssignVersionTag(type)) return false;
    state.attributes.version = type->tp_version_tag;
    return true;
}

PyTypeObject* build_type(const RecordClass& cls) {
    static_assert(alignof(records::BorrowFlag) <= MAX_RECORD_ALIGN);
    if (cls.value.align > MAX_RECORD_ALIGN) internal_error(std::string("over-aligned record for ") + cls.name);

    auto state = std::make_unique<TypeState>();
    state->full_name = std::string("builtins.") + cls.name;

    const std::size_t n = cls.fields.size();
    state->accessors.reserve(n);
    state->getset.reserve(n + 1);
    // Where each scalar sits, measured on a value of the record type.
    const Layout layout = layout_of(cls);
    ErasedValue probe(cls.value);
    const auto* base = static_cast<const char*>(probe.get());
    for (const Field& f : cls.fields) {
        Accessor acc{&cls, &f};
        acc.scalar = scalar_getter(f.kind);
        if (acc.scalar != nullptr) {
            acc.value_offset = layout.record_offset + static_cast<std::size_t>(
                static_cast<const char*>(f.member(probe.get())) - base);
            acc.flag_offset = layout.flag_offset;
        }
        state->accessors.push_back(acc);
        state->getset.push_back({f.name, &field_get, &field_set, nullptr, &state->accessors.back()});
    }
    state->getset.push_back({});

    std::vector<PyType_Slot> slots;
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(cls.entries.dealloc)});
    slots.push_back({Py_tp_getattro, reinterpret_cast<void*>(cls.entries.getattro)});
    unsigned long flags = Py_TPFLAGS_DEFAULT;
    if (cls.shape == ClassShape::Bare) {
        flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
    } else {
        state->doc = std::string(cls.name) + "()\n--\n\n";
        slots.push_back({Py_tp_doc, const_cast<char*>(state->doc.c_str())});
        slots.push_back({Py_tp_new, reinterpret_cast<void*>(cls.entries.tp_new)});
    }
    if (cls.shape == ClassShape::Record) {
        slots.push_back({Py_tp_str, reinterpret_cast<void*>(cls.entries.tp_str)});
        state->methods[0] = {"to_dict", cls.entries.to_dict, METH_NOARGS, "to_dict($self)\n--\n\n"};
        slots.push_back({Py_tp_methods, state->methods});
    }
    if (n > 0) slots.push_back({Py_tp_getset, state->getset.data()});
    slots.push_back({0, nullptr});

    PyType_Spec spec{state->full_name.c_str(), static_cast<int>(layout_of(cls).basic_size), 0,
                     static_cast<unsigned int>(flags), slots.data()};
    PyObject* type = PyType_FromSpec(&spec);
    if (type == nullptr) return nullptr;
    auto* built = reinterpret_cast<PyTypeObject*>(type);
    // The attribute lookup slot puts a __getattribute__ wrapper into the class
    // dict; a class shows only its own members, so it goes again (the slot
    // stays, and the name still resolves to object's).
    if (PyDict_DelItemString(built->tp_dict, "__getattribute__") < 0) {
        Py_DECREF(type);
        return nullptr;
    }
    PyType_Modified(built);
    // Without the index every read takes the generic lookup, which is only slower.
    if (index_attributes(*state, built))
        cls.attributes = &state->attributes;
    else
        PyErr_Clear();
    state.release();  // the type refers to the get-set and method tables for good
    return built;
}

// The holder of each class: built once, kept for the process. Returns nullptr
// with the build's own error set.
PyTypeObject* built_type(const RecordClass& cls) noexcept {
    if (cls.type != nullptr) return cls.type;
    PyTypeObject* type = guard<PyTypeObject*>(nullptr, [&] { return build_type(cls); });
    if (type != nullptr) cls.type = type;
    return type;
}

// Allocates an object of the type with a default record and a free flag.
PyObject* alloc_default(const RecordClass& cls, PyTypeObject* type) noexcept {
    PyObject* obj = type->tp_alloc(type, 0);
    if (obj == nullptr) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
        return nullptr;
    }
    cls.value.construct(record_in(cls, obj));
    ::new (static_cast<void*>(&flag_in(cls, obj))) records::BorrowFlag();
    return obj;
}

}  // namespace

const void* borrow_shared(const RecordClass& cls, PyObject* obj, records::BorrowGuard& guard) noexcept {
    if (!downcast_record(cls, obj)) return nullptr;
    if (!guard.share(flag_in(cls, obj))) {
        PyErr_SetString(PyExc_RuntimeError, records::SHARED_REFUSED_TEXT);
        return nullptr;
    }
    return record_in(cls, obj);
}

void* borrow_exclusive(const RecordClass& cls, PyObject* obj, records::BorrowGuard& guard) noexcept {
    if (!downcast_record(cls, obj)) return nullptr;
    if (!guard.exclusive(flag_in(cls, obj))) {
        PyErr_SetString(PyExc_RuntimeError, records::EXCLUSIVE_REFUSED_TEXT);
        return nullptr;
    }
    return record_in(cls, obj);
}

PyObject* create_copy_object(const RecordClass& cls, const void* source) noexcept {
    PyTypeObject* type = class_type(cls);
    if (type == nullptr) return nullptr;
    PyObject* obj = alloc_default(cls, type);
    if (obj == nullptr) return nullptr;
    const bool copied = guard<bool>(false, [&] {
        cls.value.copy_assign(record_in(cls, obj), source);
        return true;
    });
    if (!copied) Py_CLEAR(obj);
    return obj;
}

PyObject* record_new(const RecordClass& cls, PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    if (nargs > 0) {
        PyErr_Format(PyExc_TypeError, "%s.__new__() takes 0 positional arguments but %zd %s given", cls.name, nargs,
                     nargs == 1 ? "was" : "were");
        return nullptr;
    }
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
        Py_ssize_t pos = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        PyDict_Next(kwargs, &pos, &key, &value);
        PyErr_Format(PyExc_TypeError, "%s.__new__() got an unexpected keyword argument '%S'", cls.name, key);
        return nullptr;
    }
    return alloc_default(cls, type);
}

PyObject* record_str(const RecordClass& cls, PyObject* self) noexcept {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        records::BorrowGuard borrow;
        const void* record = borrow_shared(cls, self, borrow);
        if (record == nullptr) return nullptr;
        std::string text;
        append_record_fields(text, cls, record);
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    });
}

PyObject* record_to_dict(const RecordClass& cls, PyObject* self) noexcept {
    records::BorrowGuard borrow;
    const void* record = borrow_shared(cls, self, borrow);
    if (record == nullptr) return nullptr;
    return record_dict(cls, record);
}

PyObject* record_getattro(const RecordClass& cls, PyObject* self, PyObject* name) noexcept {
    const AttributeIndex* index = cls.attributes;
    PyTypeObject* type = Py_TYPE(self);
    if (index != nullptr && type == cls.type && type->tp_version_tag == index->version) {
        if (const Accessor* acc = index->find(name)) return field_get(self, const_cast<Accessor*>(acc));
    }
    return PyObject_GenericGetAttr(self, name);
}

void record_dealloc(const RecordClass& cls, PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    cls.value.destroy(record_in(cls, self));
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* field_get(PyObject* self, void* closure) noexcept {
    const auto* acc = static_cast<const Accessor*>(closure);
    const RecordClass& cls = *acc->cls;
    // A scalar is read whole before its Python value is made, so no borrow
    // needs to be held over the conversion: it is enough that no writer holds
    // the record (the refusal of a shared borrow, without its two atomic
    // read-modify-writes on every attribute read).
    if (acc->scalar != nullptr && Py_TYPE(self) == cls.type) {
        const char* obj = reinterpret_cast<const char*>(self);
        const auto* flag = std::launder(reinterpret_cast<const records::BorrowFlag*>(obj + acc->flag_offset));
        if (flag->state() >= records::BorrowFlag::EXCLUSIVE - 1) {
            PyErr_SetString(PyExc_RuntimeError, records::SHARED_REFUSED_TEXT);
            return nullptr;
        }
        return acc->scalar(obj + acc->value_offset);
    }
    records::BorrowGuard borrow;
    const void* record = borrow_shared(*acc->cls, self, borrow);
    if (record == nullptr) return nullptr;
    return value_to_python(*acc->field, acc->field->member(const_cast<void*>(record)));
}

int field_set(PyObject* self, PyObject* value, void* closure) noexcept {
    if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    const auto* acc = static_cast<const Accessor*>(closure);
    const Field& f = *acc->field;
    return guard<int>(-1, [&] {
        // Convert completely first: Python code the conversion runs sees the
        // object unborrowed, and a refused value leaves the field untouched.
        ErasedValue converted(*f.ops);
        if (!value_from_python(f, value, converted.get())) {
            wrap_argument_error("value");
            return -1;
        }
        records::BorrowGuard borrow;
        void* record = borrow_exclusive(*acc->cls, self, borrow);
        if (record == nullptr) return -1;
        f.ops->move_assign(f.member(record), converted.get());
        return 0;
    });
}

}  // namespace detail

PyTypeObject* class_type(const RecordClass& cls) noexcept {
    if (cls.type != nullptr) return cls.type;
    PyTypeObject* type = detail::built_type(cls);
    if (type == nullptr) {
        PyErr_WriteUnraisable(nullptr);
        std::string text = std::string("failed to create type object for `") + cls.name + "`";
        raise_internal_error(text.c_str());
    }
    return type;
}

int add_class(PyObject* module, const RecordClass& cls) noexcept {
    PyTypeObject* type = detail::built_type(cls);
    if (type == nullptr) {
        PyObject* cause = PyErr_GetRaisedException();
        PyErr_Format(PyExc_RuntimeError, "An error occurred while initializing class %s", cls.name);
        PyObject* exc = PyErr_GetRaisedException();
        PyException_SetCause(exc, cause);
        PyErr_SetRaisedException(exc);
        return -1;
    }
    return guard<int>(-1, [&] { return add_to_module(module, cls.name, reinterpret_cast<PyObject*>(type)); });
}

bool downcast_record(const RecordClass& cls, PyObject* obj) noexcept {
    PyTypeObject* type = class_type(cls);
    if (type == nullptr) return false;
    if (Py_TYPE(obj) == type || PyType_IsSubtype(Py_TYPE(obj), type)) return true;
    raise_cast_error(obj, cls.name);
    return false;
}

bool extract_record(const RecordClass& cls, PyObject* obj, void* out) noexcept {
    return guard<bool>(false, [&] {
        records::BorrowGuard borrow;
        const void* record = detail::borrow_shared(cls, obj, borrow);
        if (record == nullptr) return false;
        cls.value.copy_assign(out, record);
        return true;
    });
}

PyObject* create_record_object(const RecordClass& cls, void* value) noexcept {
    PyTypeObject* type = class_type(cls);
    if (type == nullptr) return nullptr;
    PyObject* obj = type->tp_alloc(type, 0);
    if (obj == nullptr) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
        return nullptr;
    }
    cls.value.move_construct(detail::record_in(cls, obj), value);
    ::new (static_cast<void*>(&detail::flag_in(cls, obj))) records::BorrowFlag();
    return obj;
}

PyObject* create_record_list(const RecordClass& cls, ValueSource values) noexcept {
    PyTypeObject* type = class_type(cls);
    if (type == nullptr) return nullptr;
    PyObject* result = PyList_New(static_cast<Py_ssize_t>(values.count));
    if (result == nullptr) return nullptr;
    // Objects with default records first: the list is whole at every step, so
    // a failure drops it without touching a single value.
    for (std::size_t i = 0; i < values.count; ++i) {
        PyObject* obj = detail::alloc_default(cls, type);
        if (obj == nullptr) {
            Py_DECREF(result);
            return nullptr;
        }
        PyList_SET_ITEM(result, static_cast<Py_ssize_t>(i), obj);
    }
    for (std::size_t i = 0; i < values.count; ++i) {
        cls.value.move_assign(detail::record_in(cls, PyList_GET_ITEM(result, static_cast<Py_ssize_t>(i))),
                              values.next(values.state));
    }
    return result;
}

}  // namespace halvex::py
