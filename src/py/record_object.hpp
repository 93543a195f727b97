// Inside the record machinery: the layout of a record object and the borrow
// operations on it. A record object is the object header, the record value
// and the borrow flag, in that order.
#pragma once

#include "py/python.hpp"

#include <cstddef>
#include <new>
#include <string>

#include "core/records/borrow.hpp"
#include "py/record.hpp"

namespace halvex::py::detail {

// A value of a type known only by its operations, on the heap for the length
// of one conversion.
class ErasedValue {
public:
    explicit ErasedValue(const ValueOps& ops)
        : ops_(ops), at_(::operator new(ops.size, std::align_val_t(ops.align))) {
        ops_.construct(at_);
    }
    ErasedValue(const ErasedValue&) = delete;
    ErasedValue& operator=(const ErasedValue&) = delete;
    ~ErasedValue() {
        ops_.destroy(at_);
        ::operator delete(at_, std::align_val_t(ops_.align));
    }
    void* get() const noexcept { return at_; }

private:
    const ValueOps& ops_;
    void* at_;
};

struct Layout {
    std::size_t record_offset;
    std::size_t flag_offset;
    std::size_t basic_size;
};

// Alignments are powers of two: a mask, not a division (layout_of runs on
// every attribute read).
constexpr std::size_t round_up(std::size_t n, std::size_t align) { return (n + align - 1) & ~(align - 1); }

// Object memory from the interpreter's allocator is 16-byte aligned.
inline constexpr std::size_t MAX_RECORD_ALIGN = 16;

inline Layout layout_of(const RecordClass& cls) noexcept {
    const std::size_t record = round_up(sizeof(PyObject), cls.value.align);
    const std::size_t flag = round_up(record + cls.value.size, alignof(records::BorrowFlag));
    return {record, flag, flag + sizeof(records::BorrowFlag)};
}

inline void* record_in(const RecordClass& cls, PyObject* obj) noexcept {
    return reinterpret_cast<char*>(obj) + layout_of(cls).record_offset;
}

inline records::BorrowFlag& flag_in(const RecordClass& cls, PyObject* obj) noexcept {
    return *std::launder(reinterpret_cast<records::BorrowFlag*>(reinterpret_cast<char*>(obj) + layout_of(cls).flag_offset));
}

// Type check and shared borrow through guard: the record value, or nullptr
// with TypeError / RuntimeError "Already mutably borrowed" set.
const void* borrow_shared(const RecordClass& cls, PyObject* obj, records::BorrowGuard& guard) noexcept;

// Type check and exclusive borrow: nullptr with TypeError / RuntimeError
// "Already borrowed" set on refusal.
void* borrow_exclusive(const RecordClass& cls, PyObject* obj, records::BorrowGuard& guard) noexcept;

// A new object of the class whose value is copy-constructed from *source.
PyObject* create_copy_object(const RecordClass& cls, const void* source) noexcept;

// The dict of a record value: one entry per field in declaration order.
PyObject* record_dict(const RecordClass& cls, const void* record) noexcept;

// The __str__ text and the nested-record form of a record value.
void append_record_fields(std::string& out, const RecordClass& cls, const void* record);
void append_record_debug(std::string& out, const RecordClass& cls, const void* record);

// Makes the Python value of one scalar kind from the value's bytes; nullptr
// with an exception set when the value cannot be made.
using ScalarGetter = PyObject* (*)(const void* value) noexcept;

// Getter and setter bodies of one field (the closure of a get-set entry).
// For a scalar field the type's build also fills in where the value and the
// borrow flag sit in an object of the class and the getter of its kind, so
// that reading it is a type test, a flag test and one call.
struct Accessor {
    const RecordClass* cls;
    const Field* field;
    ScalarGetter scalar = nullptr;
    std::size_t value_offset = 0;  // from the start of the object
    std::size_t flag_offset = 0;
};
// The getter of a scalar kind, nullptr for the other kinds. Scalars are the
// numbers and bools: the kinds whose value is read whole before its Python
// value is made, with nothing but the allocation in between.
ScalarGetter scalar_getter(FieldKind kind) noexcept;
PyObject* field_get(PyObject* self, void* closure) noexcept;
int field_set(PyObject* self, PyObject* value, void* closure) noexcept;

}  // namespace halvex::py::detail
