// The message engine: every message is declared once, as a sorted table of
// small field records, and one generic size pass, one write pass and one merge
// loop (engine.cpp) walk those tables. There are no per-message codec functions.
//
// Declaring messages
// ------------------
// A record is a plain struct. Members hold the field values; a record that is
// written keeps `std::uint32_t cached_size`, filled by the size pass and read
// by the write pass. The member type says what a field is:
//
//   std::int32_t, std::int64_t, std::uint32_t,   scalar; written when non-zero,
//   std::uint64_t, double, float, bool           bool only when true, a double or
//                                                float when != 0 (so -0.0 is left
//                                                out and NaN written)
//   std::string                                  text, written when non-empty
//   std::uint8_t (or a 1-byte enum) + enum_of(N) enum of N values, absent held as
//                                                N; written whenever present, 0
//                                                included; read as int32 and
//                                                clamped: anything outside 0..N-1
//                                                (unsigned compare) becomes N
//   std::uint8_t + code(lo, hi)                  one-byte code: written as an int32
//                                                when non-zero; read as int32, kept
//                                                when in lo..hi, else stored as 0
//   std::optional<scalar or std::string>         written whenever present
//   std::vector<scalar or std::string>           repeated, one tag per element,
//                                                zeros and empty texts included;
//                                                a packed run of numbers is read
//                                                as the same values
//   InlineDoubles                                a repeated double as above, held
//                                                inline up to five values
//   std::array<scalar, K>                        K consecutive singular fields
//                                                numbered from the given number
//                                                (statement items)
//   M + its table                                nested message, always written
//                                                (tag, cached size, body); merged
//                                                into on read
//   std::optional<M> + table                     written when present; an
//                                                occurrence merges into it (made
//                                                fresh when absent)
//   std::vector<M> + table                       repeated message; one fresh element
//                                                per occurrence; a failing element
//                                                is dropped
//
// Flags for the departures from the common rules:
//   ALWAYS   a scalar or text written even when zero or empty
//   REPLACE  a nested message (single or optional) decoded into a fresh record
//            that replaces the held one, only once it decoded successfully
//
// Worked example (wire/message.hpp declares a table and registers it in one
// line; the walkers are called through the generic entry points below):
//
//   struct MarketCode {
//       std::uint8_t market = 0;          // a market, 12 values, absent = 12
//       std::string code;
//       std::uint32_t cached_size = 0;
//   };
//   HALVEX_MESSAGE(MarketCode, MARKET_CODE, part,
//                  wire::field<&MarketCode::market>(1, wire::enum_of(12)),
//                  wire::field<&MarketCode::code>(2));
//
//   struct KdataRequest {
//       std::vector<MarketCode> instruments;
//       std::uint8_t frequency = 0;       // one-byte code, written when non-zero
//       std::string begin_date;
//       std::uint8_t fq = 3;              // enum of 3 values, absent = 3
//       std::uint32_t fre_num = 0;
//       std::uint32_t cached_size = 0;
//   };
//   HALVEX_MESSAGE(KdataRequest, KDATA_REQUEST, request,
//                  wire::field<&KdataRequest::instruments>(1, MARKET_CODE),
//                  wire::field<&KdataRequest::frequency>(2, wire::code()),
//                  wire::field<&KdataRequest::begin_date>(3),
//                  wire::field<&KdataRequest::fq>(6, wire::enum_of(3)),
//                  wire::field<&KdataRequest::fre_num>(7));
//
//   std::uint64_t n = wire::compute_size(KDATA_REQUEST, request);   // then
//   (void)wire::write(KDATA_REQUEST, request, writer);
//   wire::Error e = wire::merge(MARKET_CODE, code, reader);
//
// Fields must be listed in ascending field-number order (checked at compile
// time). Texts are validated as UTF-8 on read. Merge failures come back as a
// wire::Error; core/protocol.hpp turns one into a Status (parse_message).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "wire/error.hpp"
#include "wire/inline_doubles.hpp"
#include "wire/reader.hpp"
#include "wire/writer.hpp"

namespace halvex::wire {

// What a field's value is on the wire.
enum class Kind : std::uint8_t {
    int32,
    int64,
    uint32,
    uint64,
    float32,
    float64,
    boolean,
    text,
    enumeration,  // one byte, N values, absent = N
    code,         // one byte, int32 on the wire, clamped to a range on read
    message,
};

// How the record holds it.
enum class Shape : std::uint8_t {
    single,    // T (or M)
    optional,  // std::optional<T> (or std::optional<M>)
    repeated,  // std::vector<T> (or std::vector<M>)
    block,     // std::array<T, K>: K fields numbered from `number`
};

enum Flags : std::uint8_t {
    NONE = 0,
    ALWAYS = 1,   // written even when zero / empty
    REPLACE = 2,  // nested record replaced whole, not merged
    INLINE = 4,   // set by field(): a repeated double held as InlineDoubles, not a std::vector
};
constexpr Flags operator|(Flags a, Flags b) noexcept { return Flags(std::uint8_t(a) | std::uint8_t(b)); }

struct EnumOf {
    std::uint8_t count;
};
// An enumeration of `count` values; absent is held as `count`.
constexpr EnumOf enum_of(std::uint8_t count) noexcept { return {count}; }

struct CodeRange {
    std::uint8_t lo, hi;
};
// A one-byte code: int32 on the wire when non-zero; a read value outside lo..hi
// is stored as 0.
constexpr CodeRange code(std::uint8_t lo = 0, std::uint8_t hi = 255) noexcept { return {lo, hi}; }

struct Table;

// Container operations of a message-valued member (std::vector<M> or
// std::optional<M>).
struct ListOps {
    std::size_t (*size)(const void* list) noexcept;
    void* (*at)(void* list, std::size_t i) noexcept;
    void* (*append)(void* list);  // a fresh element at its defaults
    void (*drop_last)(void* list) noexcept;
    void (*reserve)(void* list, std::size_t count);  // room for count elements in all
    std::size_t element_size;
};

// One field record. `member` maps a record to the member's storage (for a
// block, to its first element); the engine knows the storage type from kind
// and shape.
struct Field {
    std::uint32_t number = 0;
    Kind kind = Kind::int32;
    Shape shape = Shape::single;
    Flags flags = NONE;
    std::uint8_t lo = 0;  // code: lowest kept value
    std::uint8_t hi = 0;  // enum: count (= absent); code: highest kept value
    std::uint16_t span = 1;  // block: number of fields
    void* (*member)(void* record) noexcept = nullptr;
    const Table* sub = nullptr;     // message kinds
    const ListOps* list = nullptr;  // optional and repeated messages
};

struct Table {
    const Field* fields = nullptr;
    std::uint32_t count = 0;
    std::uint32_t direct = 0;  // fields[i].number == i + 1 for every i < direct
    std::uint32_t* (*cached_size)(void* record) noexcept = nullptr;  // null: keeps none
    void* (*create)() = nullptr;
    void (*destroy)(void* record) noexcept = nullptr;
    void (*move_assign)(void* to, void* from) noexcept = nullptr;

    const Field* find(std::uint32_t number) const noexcept;
};

// A table bound to its record type, so that entry points and sub-table links
// are type-checked.
template <class C>
struct TableOf {
    using record = C;
    Table table;
};

namespace detail {

template <class>
struct member_of;
template <class C, class M>
struct member_of<M C::*> {
    using record = C;
    using type = M;
};

template <class T>
struct optional_of {
    static constexpr bool value = false;
};
template <class T>
struct optional_of<std::optional<T>> {
    static constexpr bool value = true;
    using type = T;
};
template <class T>
struct vector_of {
    static constexpr bool value = false;
};
template <class T, class A>
struct vector_of<std::vector<T, A>> {
    static constexpr bool value = std::is_same_v<A, std::allocator<T>>;
    using type = T;
};
template <class T>
struct array_of {
    static constexpr bool value = false;
};
template <class T, std::size_t K>
struct array_of<std::array<T, K>> {
    static constexpr bool value = true;
    using type = T;
    static constexpr std::size_t size = K;
};

// Scalar kinds by exact type, so that the engine's typed access is the
// member's own type.
template <class T>
constexpr bool is_plain_v = std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t> ||
                            std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t> ||
                            std::is_same_v<T, float> || std::is_same_v<T, double> ||
                            std::is_same_v<T, bool> || std::is_same_v<T, std::string>;

template <class T>
constexpr Kind plain_kind() noexcept {
    if constexpr (std::is_same_v<T, std::int32_t>) return Kind::int32;
    else if constexpr (std::is_same_v<T, std::int64_t>) return Kind::int64;
    else if constexpr (std::is_same_v<T, std::uint32_t>) return Kind::uint32;
    else if constexpr (std::is_same_v<T, std::uint64_t>) return Kind::uint64;
    else if constexpr (std::is_same_v<T, float>) return Kind::float32;
    else if constexpr (std::is_same_v<T, double>) return Kind::float64;
    else if constexpr (std::is_same_v<T, bool>) return Kind::boolean;
    else return Kind::text;
}

template <class T>
constexpr bool is_byte_enum() noexcept {
    if constexpr (std::is_enum_v<T>) return std::is_same_v<std::underlying_type_t<T>, std::uint8_t>;
    else return false;
}
template <class T>
constexpr bool is_byte_v = std::is_same_v<T, std::uint8_t> || is_byte_enum<T>();

template <auto PM>
void* member_at(void* record) noexcept {
    using M = member_of<decltype(PM)>;
    return std::addressof(static_cast<typename M::record*>(record)->*PM);
}
template <auto PM>
void* block_at(void* record) noexcept {
    using M = member_of<decltype(PM)>;
    return (static_cast<typename M::record*>(record)->*PM).data();
}

template <class M>
struct VectorOps {
    static std::size_t size(const void* l) noexcept { return static_cast<const std::vector<M>*>(l)->size(); }
    static void* at(void* l, std::size_t i) noexcept { return &(*static_cast<std::vector<M>*>(l))[i]; }
    static void* append(void* l) { return &static_cast<std::vector<M>*>(l)->emplace_back(); }
    static void drop_last(void* l) noexcept { static_cast<std::vector<M>*>(l)->pop_back(); }
    static void reserve(void* l, std::size_t n) { static_cast<std::vector<M>*>(l)->reserve(n); }
    static constexpr ListOps ops{&size, &at, &append, &drop_last, &reserve, sizeof(M)};
};
template <class M>
struct OptionalOps {
    static std::size_t size(const void* l) noexcept { return static_cast<const std::optional<M>*>(l)->has_value(); }
    static void* at(void* l, std::size_t) noexcept { return &**static_cast<std::optional<M>*>(l); }
    static void* append(void* l) { return &static_cast<std::optional<M>*>(l)->emplace(); }
    static void drop_last(void* l) noexcept { static_cast<std::optional<M>*>(l)->reset(); }
    static void reserve(void*, std::size_t) noexcept {}
    static constexpr ListOps ops{&size, &at, &append, &drop_last, &reserve, sizeof(M)};
};

template <class C>
struct RecordOps {
    static void* create() { return new C(); }
    static void destroy(void* r) noexcept { delete static_cast<C*>(r); }
    static void move_assign(void* to, void* from) noexcept {
        *static_cast<C*>(to) = std::move(*static_cast<C*>(from));
    }
    static std::uint32_t* cached_size(void* r) noexcept {
        if constexpr (requires(C& c) { requires std::is_same_v<decltype(c.cached_size), std::uint32_t>; })
            return &static_cast<C*>(r)->cached_size;
        else
            return nullptr;
    }
    static constexpr bool has_cached_size =
        requires(C& c) { requires std::is_same_v<decltype(c.cached_size), std::uint32_t>; };
};

// A constant-evaluation failure: a table declared wrongly doesn't compile.
inline void table_error(const char*) {}

}  // namespace detail

// A scalar, text, optional scalar/text, repeated scalar/text or block field.
template <auto PM>
constexpr Field field(std::uint32_t number, Flags flags = NONE) {
    using T = typename detail::member_of<decltype(PM)>::type;
    Field f{};
    f.number = number;
    f.flags = flags;
    f.member = &detail::member_at<PM>;
    if constexpr (detail::is_plain_v<T>) {
        f.kind = detail::plain_kind<T>();
    } else if constexpr (detail::optional_of<T>::value) {
        using V = typename detail::optional_of<T>::type;
        static_assert(detail::is_plain_v<V>, "optional field: scalar or text, or give the message table");
        f.kind = detail::plain_kind<V>();
        f.shape = Shape::optional;
    } else if constexpr (std::is_same_v<T, InlineDoubles>) {
        f.kind = Kind::float64;
        f.shape = Shape::repeated;
        f.flags = flags | INLINE;
    } else if constexpr (detail::vector_of<T>::value) {
        using V = typename detail::vector_of<T>::type;
        static_assert(detail::is_plain_v<V>, "repeated field: scalar or text, or give the message table");
        static_assert(!std::is_same_v<V, bool>, "repeated bool is not supported");
        f.kind = detail::plain_kind<V>();
        f.shape = Shape::repeated;
    } else if constexpr (detail::array_of<T>::value) {
        using V = typename detail::array_of<T>::type;
        static_assert(detail::is_plain_v<V> && !std::is_same_v<V, std::string> && !std::is_same_v<V, bool>,
                      "block field: an array of numbers");
        static_assert(detail::array_of<T>::size >= 1 && detail::array_of<T>::size <= 0xFFFF);
        f.kind = detail::plain_kind<V>();
        f.shape = Shape::block;
        f.span = static_cast<std::uint16_t>(detail::array_of<T>::size);
        f.member = &detail::block_at<PM>;
    } else {
        static_assert(detail::is_plain_v<T>,
                      "unsupported member type: one-byte fields need enum_of() or code(), messages their table");
    }
    return f;
}

namespace detail {
template <auto PM>
constexpr Field byte_field(std::uint32_t number, Kind kind, std::uint8_t lo, std::uint8_t hi, Flags flags) {
    static_assert(is_byte_v<typename member_of<decltype(PM)>::type>,
                  "enum and code fields are held in one byte (std::uint8_t or a 1-byte enum)");
    Field f{};
    f.number = number;
    f.kind = kind;
    f.flags = flags;
    f.lo = lo;
    f.hi = hi;
    f.member = &member_at<PM>;
    return f;
}
}  // namespace detail

// An enumeration field held in one byte.
template <auto PM>
constexpr Field field(std::uint32_t number, EnumOf e, Flags flags = NONE) {
    return detail::byte_field<PM>(number, Kind::enumeration, 0, e.count, flags);
}

// A one-byte code field.
template <auto PM>
constexpr Field field(std::uint32_t number, CodeRange c, Flags flags = NONE) {
    return detail::byte_field<PM>(number, Kind::code, c.lo, c.hi, flags);
}

// A nested message, optional message or repeated message field.
template <auto PM, class M>
constexpr Field field(std::uint32_t number, const TableOf<M>& sub, Flags flags = NONE) {
    using T = typename detail::member_of<decltype(PM)>::type;
    Field f{};
    f.number = number;
    f.kind = Kind::message;
    f.flags = flags;
    f.sub = &sub.table;
    f.member = &detail::member_at<PM>;
    if constexpr (std::is_same_v<T, M>) {
        f.shape = Shape::single;
    } else if constexpr (std::is_same_v<T, std::optional<M>>) {
        f.shape = Shape::optional;
        f.list = &detail::OptionalOps<M>::ops;
    } else if constexpr (std::is_same_v<T, std::vector<M>>) {
        f.shape = Shape::repeated;
        f.list = &detail::VectorOps<M>::ops;
    } else {
        static_assert(std::is_same_v<T, M>, "the table does not describe this member's message type");
    }
    return f;
}

// The table of record type C over its field records, which must be sorted by
// field number (blocks included) with no number given twice.
template <class C, std::size_t N>
constexpr TableOf<C> table(const Field (&fields)[N]) {
    TableOf<C> t{};
    t.table.fields = fields;
    t.table.count = static_cast<std::uint32_t>(N);
    std::uint32_t next = 1;  // lowest number still free
    bool dense = true;
    for (std::size_t i = 0; i < N; ++i) {
        const Field& f = fields[i];
        if (f.number < next || f.number > MAX_FIELD_NUMBER || f.number + f.span - 1 > MAX_FIELD_NUMBER)
            detail::table_error("fields out of order, repeated, or numbered outside 1..2^29-1");
        if (f.kind == Kind::enumeration && f.hi == 0) detail::table_error("an enum needs at least one value");
        if (f.kind == Kind::code && f.lo > f.hi) detail::table_error("empty code range");
        if (dense && f.number == i + 1 && f.span == 1)
            t.table.direct = static_cast<std::uint32_t>(i + 1);
        else
            dense = false;
        next = f.number + f.span;
    }
    t.table.cached_size = &detail::RecordOps<C>::cached_size;
    t.table.create = &detail::RecordOps<C>::create;
    t.table.destroy = &detail::RecordOps<C>::destroy;
    t.table.move_assign = &detail::RecordOps<C>::move_assign;
    return t;
}

// The merge loop's fast path, on unless turned off: singular numbers and runs
// of repeated floating-point values stored without the generic dispatch. The
// results are the same either way; the switch lets tests compare the two.
void set_fast_path(bool on) noexcept;

// Input that may be given back as it is read. While one lives on a thread,
// the merge loops of that thread hand the bytes of [bytes] that lie behind
// them to release, a step of at least RELEASE_STEP bytes at a time, from the
// loops over repeated messages (where the bulk of a large reply is): for a
// buffer that is decoded once, front to back, and then freed, so that it does
// not stay whole beside the records decoded from it. One at a time per thread.
class ConsumedInput {
public:
    using Release = void (*)(const void* first, const void* last) noexcept;
    static constexpr std::size_t RELEASE_STEP = std::size_t{1} << 20;

    ConsumedInput(std::span<const std::uint8_t> bytes, Release release) noexcept;
    ~ConsumedInput();
    ConsumedInput(const ConsumedInput&) = delete;
    ConsumedInput& operator=(const ConsumedInput&) = delete;
};

// The non-template walkers (engine.cpp).
namespace detail {
std::uint64_t size_pass(const Table& t, void* record) noexcept;
void write_pass(const Table& t, const void* record, Writer& out) noexcept;
Error merge_loop(const Table& t, void* record, Reader& in) noexcept;
}  // namespace detail

// Size pass: the body length in bytes; fills the cached size of the
// record and of every nested record. Must run before write() on the same,
// unchanged record.
template <class C>
std::uint64_t compute_size(const TableOf<C>& t, C& record) noexcept {
    return detail::size_pass(t.table, &record);
}

// Write pass: the body, fields in ascending order, nested lengths from
// the cached sizes. False when the output span was too small (a size pass that
// did not match the record), in which case the span holds a partial body.
template <class C>
[[nodiscard]] bool write(const TableOf<C>& t, const C& record, Writer& out) noexcept {
    detail::write_pass(t.table, &record, out);
    return out.ok();
}

// Merge loop: reads fields into record until the end of the input
// (the reader's limit or the end of its bytes). A failure leaves the record
// with the fields read before it; an internal failure (an unreadable tag, a
// nested length beyond the enclosing limit, an exhausted allocator) comes back
// as ErrorKind::internal.
template <class C>
Error merge(const TableOf<C>& t, C& record, Reader& in) noexcept {
    return detail::merge_loop(t.table, &record, in);
}
// Over a whole message body held in bytes (a pushed message): the bytes are
// the enclosing input, so a nested length reaching past them is internal.
template <class C>
Error merge(const TableOf<C>& t, C& record, std::span<const std::uint8_t> bytes) noexcept {
    Reader in(bytes);
    Limit outer;
    (void)in.push_limit(bytes.size(), outer);  // cannot fail: no limit is in force
    return detail::merge_loop(t.table, &record, in);
}

// Size pass and write pass into a fresh buffer of exactly the body's length.
template <class C>
std::vector<std::uint8_t> encode(const TableOf<C>& t, C& record) {
    std::vector<std::uint8_t> out(compute_size(t, record));
    Writer w(out);
    (void)write(t, record, w);
    return out;
}

// Prefixed section: the byte 0x08, the varint of the body length, the body.
constexpr std::uint64_t prefixed_size(std::uint64_t body_size) noexcept {
    return 1 + varint_size(body_size) + body_size;
}
// Writes the prefix of a section whose body of body_size bytes follows.
inline void write_prefix(Writer& out, std::uint64_t body_size) noexcept {
    out.write_tag(1, WireType::varint);
    out.write_varint64(body_size);
}

}  // namespace halvex::wire
