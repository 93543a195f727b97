// The three walkers of the message tables: size pass, write pass, merge loop.
//
// A field's storage is reached through its accessor and typed by its kind and
// shape; by_type() turns a kind into the C++ type of one value so that each
// walker handles the containers once for all kinds.
#include <atomic>
#include <bit>
#include <new>
#include <cstring>
#include <span>
#include <type_traits>

#include "wire/engine.hpp"

namespace halvex::wire {

const Field* Table::find(std::uint32_t number) const noexcept {
    if (number - 1 < direct) return &fields[number - 1];  // number 0 wraps and falls through
    std::uint32_t lo = direct, hi = count;
    // First field whose numbers end after `number`.
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (fields[mid].number + fields[mid].span <= number)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < count && fields[lo].number <= number) return &fields[lo];
    return nullptr;
}

namespace detail {
namespace {

template <class F>
decltype(auto) by_type(Kind k, F&& f) {
    switch (k) {
        case Kind::int32: return f(std::type_identity<std::int32_t>{});
        case Kind::int64: return f(std::type_identity<std::int64_t>{});
        case Kind::uint32: return f(std::type_identity<std::uint32_t>{});
        case Kind::uint64: return f(std::type_identity<std::uint64_t>{});
        case Kind::float32: return f(std::type_identity<float>{});
        case Kind::float64: return f(std::type_identity<double>{});
        case Kind::boolean: return f(std::type_identity<bool>{});
        case Kind::text: return f(std::type_identity<std::string>{});
        case Kind::enumeration:
        case Kind::code:
        case Kind::message: break;
    }
    return f(std::type_identity<std::uint8_t>{});
}

// The container of a repeated value: a std::vector, or for a repeated double
// declared over InlineDoubles, that.
template <class T, class M, class F>
decltype(auto) with_list(const Field& f, M* member, F&& fn) {
    using Vector = std::conditional_t<std::is_const_v<M>, const std::vector<T>, std::vector<T>>;
    if constexpr (std::is_same_v<T, double>) {
        using Inline = std::conditional_t<std::is_const_v<M>, const InlineDoubles, InlineDoubles>;
        if (f.flags & INLINE) return fn(*static_cast<Inline*>(member));
    }
    return fn(*static_cast<Vector*>(member));
}

WireType wire_type_of(Kind k) noexcept {
    switch (k) {
        case Kind::float32: return WireType::fixed32;
        case Kind::float64: return WireType::fixed64;
        case Kind::text:
        case Kind::message: return WireType::length_delimited;
        default: return WireType::varint;
    }
}

// The values of a scalar or text field: a run of `n` values of the kind's
// type, `stride` bytes apart.
struct Values {
    const std::uint8_t* data = nullptr;
    std::size_t n = 0;
    std::size_t stride = 0;
    const void* at(std::size_t i) const noexcept { return data + i * stride; }
};

Values values_of(const Field& f, const void* member) noexcept {
    return by_type(f.kind, [&](auto t) -> Values {
        using T = typename decltype(t)::type;
        const auto* base = static_cast<const std::uint8_t*>(member);
        switch (f.shape) {
            case Shape::single: return {base, 1, sizeof(T)};
            case Shape::block: return {base, f.span, sizeof(T)};
            case Shape::optional: {
                const auto& o = *static_cast<const std::optional<T>*>(member);
                if (!o) return {};
                return {reinterpret_cast<const std::uint8_t*>(&*o), 1, sizeof(T)};
            }
            case Shape::repeated:
                if constexpr (std::is_same_v<T, bool>) {
                    return {};
                } else {
                    return with_list<T>(f, member, [](const auto& v) -> Values {
                        return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size(), sizeof(T)};
                    });
                }
        }
        return {};
    });
}

// Whether one value is written: singular and block values carry their default
// rules, optional and repeated values are written whenever they are there.
bool is_written(const Field& f, const void* v) noexcept {
    if (f.shape == Shape::optional || f.shape == Shape::repeated) return true;
    switch (f.kind) {
        case Kind::enumeration: return *static_cast<const std::uint8_t*>(v) < f.hi;
        case Kind::code: return (f.flags & ALWAYS) || *static_cast<const std::uint8_t*>(v) != 0;
        default: break;
    }
    if (f.flags & ALWAYS) return true;
    switch (f.kind) {
        case Kind::int32: return *static_cast<const std::int32_t*>(v) != 0;
        case Kind::int64: return *static_cast<const std::int64_t*>(v) != 0;
        case Kind::uint32: return *static_cast<const std::uint32_t*>(v) != 0;
        case Kind::uint64: return *static_cast<const std::uint64_t*>(v) != 0;
        case Kind::float32: return *static_cast<const float*>(v) != 0.0f;  // NaN != 0
        case Kind::float64: return *static_cast<const double*>(v) != 0.0;
        case Kind::boolean: return *static_cast<const bool*>(v);
        case Kind::text: return !static_cast<const std::string*>(v)->empty();
        default: return true;
    }
}

// Value bytes after the tag.
std::uint64_t value_size(Kind k, const void* v) noexcept {
    switch (k) {
        case Kind::int32: return int32_size(*static_cast<const std::int32_t*>(v));
        case Kind::int64: return varint_size(static_cast<std::uint64_t>(*static_cast<const std::int64_t*>(v)));
        case Kind::uint32: return varint_size(*static_cast<const std::uint32_t*>(v));
        case Kind::uint64: return varint_size(*static_cast<const std::uint64_t*>(v));
        case Kind::float32: return 4;
        case Kind::float64: return 8;
        case Kind::boolean: return 1;
        case Kind::text: return length_delimited_size(static_cast<const std::string*>(v)->size());
        case Kind::enumeration:
        case Kind::code: return varint_size(*static_cast<const std::uint8_t*>(v));
        case Kind::message: break;
    }
    return 0;
}

void write_value(Writer& out, Kind k, std::uint32_t number, const void* v) noexcept {
    switch (k) {
        case Kind::int32: out.write_int32(number, *static_cast<const std::int32_t*>(v)); return;
        case Kind::int64: out.write_int64(number, *static_cast<const std::int64_t*>(v)); return;
        case Kind::uint32: out.write_uint32(number, *static_cast<const std::uint32_t*>(v)); return;
        case Kind::uint64: out.write_uint64(number, *static_cast<const std::uint64_t*>(v)); return;
        case Kind::float32: out.write_float(number, *static_cast<const float*>(v)); return;
        case Kind::float64: out.write_double(number, *static_cast<const double*>(v)); return;
        case Kind::boolean: out.write_bool(number, *static_cast<const bool*>(v)); return;
        case Kind::text: out.write_text(number, *static_cast<const std::string*>(v)); return;
        case Kind::enumeration:
        case Kind::code: out.write_int32(number, *static_cast<const std::uint8_t*>(v)); return;
        case Kind::message: return;
    }
}

void* member(const Field& f, const void* record) noexcept { return f.member(const_cast<void*>(record)); }

// The nested records of a message field, in wire order.
struct Nested {
    void* container;
    const Field& f;
    std::size_t size() const noexcept { return f.shape == Shape::single ? 1 : f.list->size(container); }
    void* at(std::size_t i) const noexcept { return f.shape == Shape::single ? container : f.list->at(container, i); }
};

std::uint64_t body_size(const Table& t, void* record) noexcept;

std::uint64_t field_size(const Field& f, void* record) noexcept {
    void* m = member(f, record);
    if (f.kind == Kind::message) {
        const Nested nested{m, f};
        std::uint64_t total = 0;
        for (std::size_t i = 0, n = nested.size(); i < n; ++i)
            total += tag_size(f.number) + length_delimited_size(body_size(*f.sub, nested.at(i)));
        return total;
    }
    const Values vals = values_of(f, m);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < vals.n; ++i) {
        const void* v = vals.at(i);
        if (!is_written(f, v)) continue;
        const std::uint32_t number = f.shape == Shape::block ? f.number + static_cast<std::uint32_t>(i) : f.number;
        total += tag_size(number) + value_size(f.kind, v);
    }
    return total;
}

std::uint64_t body_size(const Table& t, void* record) noexcept {
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < t.count; ++i) total += field_size(t.fields[i], record);
    if (std::uint32_t* cached = t.cached_size(record)) *cached = static_cast<std::uint32_t>(total);
    return total;
}

void write_body(const Table& t, const void* record, Writer& out) noexcept;

void write_field(const Field& f, const void* record, Writer& out) noexcept {
    void* m = member(f, record);
    if (f.kind == Kind::message) {
        const Nested nested{m, f};
        for (std::size_t i = 0, n = nested.size(); i < n; ++i) {
            void* sub = nested.at(i);
            const std::uint32_t* cached = f.sub->cached_size(sub);
            // A record that keeps no size is counted here; one that keeps a
            // size was counted by the size pass.
            const std::uint64_t len = cached ? *cached : body_size(*f.sub, sub);
            out.write_tag(f.number, WireType::length_delimited);
            out.write_varint64(len);
            const std::size_t start = out.position();
            write_body(*f.sub, sub, out);
            // A cached size that disagrees with the body would shift every
            // later byte: stop the writer rather than send a corrupt frame.
            if (out.position() - start != len) out.fail();
        }
        return;
    }
    const Values vals = values_of(f, m);
    for (std::size_t i = 0; i < vals.n; ++i) {
        const void* v = vals.at(i);
        if (!is_written(f, v)) continue;
        const std::uint32_t number = f.shape == Shape::block ? f.number + static_cast<std::uint32_t>(i) : f.number;
        write_value(out, f.kind, number, v);
    }
}

void write_body(const Table& t, const void* record, Writer& out) noexcept {
    for (std::uint32_t i = 0; i < t.count && out.ok(); ++i) write_field(t.fields[i], record, out);
}

// ---- merge ------------------------------------------------------------

constexpr Error INTERNAL = Error::of(ErrorKind::internal);

Error merge_body(const Table& t, void* record, Reader& in);

// One value as the wire carries it: texts as views into the input, enum and
// code values as the int32 they are read as.
template <class T>
struct read_as {
    using type = T;
};
template <>
struct read_as<std::string> {
    using type = std::string_view;
};
template <>
struct read_as<std::uint8_t> {
    using type = std::int32_t;
};

Error read_one(Reader& in, std::int32_t& v) noexcept { return in.read_int32(v); }
Error read_one(Reader& in, std::int64_t& v) noexcept { return in.read_int64(v); }
Error read_one(Reader& in, std::uint32_t& v) noexcept { return in.read_uint32(v); }
Error read_one(Reader& in, std::uint64_t& v) noexcept { return in.read_uint64(v); }
Error read_one(Reader& in, float& v) noexcept { return in.read_float(v); }
Error read_one(Reader& in, double& v) noexcept { return in.read_double(v); }
Error read_one(Reader& in, bool& v) noexcept { return in.read_bool(v); }
Error read_one(Reader& in, std::string_view& v) noexcept { return in.read_text_view(v); }

// The clamp of enums (unsigned compare, so negative values are out of range too);
// the field's own range for one-byte codes.
std::uint8_t clamp_byte(const Field& f, std::int32_t v) noexcept {
    if (f.kind == Kind::enumeration) {
        const auto u = static_cast<std::uint32_t>(v);
        return static_cast<std::uint8_t>(u < f.hi ? u : f.hi);
    }
    return static_cast<std::uint8_t>(v >= f.lo && v <= f.hi ? v : 0);
}

// Storage in one piece: a repeated field that starts empty takes room for
// what follows of it before its first element is stored, instead of growing
// element by element (which moves every element at each growth and leaves
// most of the last growth unused).

// Occurrences of tag right after the current value (a run of one repeated
// field, the way encoders write them), counted over a copy of the reader; the
// count stops quietly at anything unreadable, which the merge then reports.
std::size_t count_run(Reader probe, std::uint32_t tag) noexcept {
    std::size_t n = 0;
    if (probe.skip(tag)) return 0;
    while (probe.take_tag(tag)) {
        ++n;
        if (probe.skip(tag)) break;
    }
    return n;
}

// The one- or two-byte form of a tag (0 bytes for a longer one).
struct TagBytes {
    std::uint8_t b[2] = {};
    std::size_t n = 0;
};
TagBytes tag_bytes(std::uint32_t tag) noexcept {
    if (tag < 0x80) return {{static_cast<std::uint8_t>(tag), 0}, 1};
    if (tag < 0x4000) return {{static_cast<std::uint8_t>(tag | 0x80), static_cast<std::uint8_t>(tag >> 7)}, 2};
    return {};
}

template <class T>
Error read_value(const Field& f, Reader& in, T& value) {
    typename read_as<T>::type v{};
    if (auto e = read_one(in, v)) return e;
    if constexpr (std::is_same_v<T, std::uint8_t>) value = clamp_byte(f, v);
    else value = T(v);
    return OK;
}

// A run of a repeated float or double whose tag was just read: the values sit
// one tag apart, so the run is measured by comparing tag bytes and copied
// without going through the reader value by value. False, with nothing read,
// when the first value is cut short or the tag takes more than two bytes;
// whatever follows the run (another tag, a value cut short, the same tag in a
// longer form) is left to the loop.
template <class T, class List>
bool read_fixed_run(List& list, std::uint32_t tag, Reader& in) {
    static_assert(std::is_floating_point_v<T>);
    constexpr std::size_t width = sizeof(T);
    const TagBytes t = tag_bytes(tag);
    const std::span<const std::uint8_t> bytes = in.available();
    if (t.n == 0 || bytes.size() < width) return false;
    const std::size_t stride = t.n + width;
    std::size_t n = 1;
    while ((n + 1) * stride - t.n <= bytes.size() && bytes[n * stride - t.n] == t.b[0] &&
           (t.n == 1 || bytes[n * stride - 1] == t.b[1]))
        ++n;
    const std::size_t first = list.size();
    list.resize(first + n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = bytes.data() + i * stride;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&list[first + i], p, width);
        } else {
            Reader one(std::span<const std::uint8_t>(p, width));
            (void)read_one(one, list[first + i]);
        }
    }
    in.advance(n * stride - t.n);
    return true;
}

Error read_scalar(const Field& f, std::uint32_t tag, void* m, Reader& in) {
    return by_type(f.kind, [&](auto t) -> Error {
        using T = typename decltype(t)::type;
        if (f.shape == Shape::repeated) {
            if constexpr (!std::is_same_v<T, bool>) {
                return with_list<T>(f, m, [&](auto& list) -> Error {
                    if (list.empty()) list.reserve(1 + count_run(in, tag));
                    // The whole run at once: the same tag is the same field.
                    do {
                        T value;
                        if (auto e = read_value(f, in, value)) return e;
                        list.push_back(std::move(value));
                    } while (in.take_tag(tag));
                    return OK;
                });
            }
            return OK;
        }
        T value;
        if (auto e = read_value(f, in, value)) return e;
        switch (f.shape) {
            case Shape::single: *static_cast<T*>(m) = std::move(value); break;
            case Shape::block: static_cast<T*>(m)[tag_number(tag) - f.number] = value; break;
            case Shape::optional: *static_cast<std::optional<T>*>(m) = std::move(value); break;
            case Shape::repeated: break;
        }
        return OK;
    });
}

// A packed run of a repeated number: one length-delimited value holding the
// values back to back, the form encoders choose by default. It yields the same
// values as one tag per element would, appended in order; a value cut short
// inside the run fails as it would anywhere else.
Error read_packed(const Field& f, void* m, Reader& in) {
    std::string_view run;
    if (auto e = in.read_bytes(run)) return e;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(run.data()), run.size());
    return by_type(f.kind, [&](auto t) -> Error {
        using T = typename decltype(t)::type;
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::uint8_t>) {
            return OK;  // never packed: not a repeated number
        } else {
            std::size_t count = 0;
            if constexpr (std::is_floating_point_v<T>) {
                count = bytes.size() / sizeof(T);
            } else {
                for (const std::uint8_t b : bytes) count += b < 0x80;  // one last byte per varint
            }
            return with_list<T>(f, m, [&](auto& list) -> Error {
                list.reserve(list.size() + count);
                Reader values(bytes);
                while (!values.at_end()) {
                    T value;
                    if (auto e = read_value(f, values, value)) return e;
                    list.push_back(value);
                }
                return OK;
            });
        }
    });
}

bool is_packable(const Field& f) noexcept {
    return f.shape == Shape::repeated && f.kind != Kind::text && f.kind != Kind::message;
}

// Lifts a nested limit and leaves the nesting level on every way out,
// exceptions included, so that the caller's reader stays usable.
struct NestedScope {
    Reader& in;
    Limit saved;
    bool entered = false;
    ~NestedScope() {
        if (entered) in.leave();
        in.pop_limit(saved);
    }
};

struct FreshRecord {
    const Table& t;
    void* record;
    ~FreshRecord() { t.destroy(record); }
};

// A nested message field: length, limit, the nested loop, limit lifted.
Error read_one_message(const Field& f, void* m, Reader& in) {
    std::uint64_t len = 0;
    if (auto e = in.read_varint64(len)) return e;
    Limit saved;
    if (in.push_limit(len, saved)) return INTERNAL;
    NestedScope scope{in, saved};
    // Within a section that claims more than the payload holds, a message
    // that runs past the last byte was cut short: its missing fields would
    // otherwise read as defaults.
    if (len > in.rest().size()) return Error::of(ErrorKind::truncated_message);
    if (auto e = in.enter()) return e;
    scope.entered = true;

    const Table& sub = *f.sub;
    if ((f.flags & REPLACE) && f.shape != Shape::repeated) {
        // Decoded apart; it takes the place of the held record only whole.
        FreshRecord fresh{sub, sub.create()};
        if (auto e = merge_body(sub, fresh.record, in)) return e;
        void* target = m;
        if (f.shape == Shape::optional) target = f.list->size(m) ? f.list->at(m, 0) : f.list->append(m);
        sub.move_assign(target, fresh.record);
        return OK;
    }
    if (f.shape == Shape::single) return merge_body(sub, m, in);
    if (f.shape == Shape::optional)
        return merge_body(sub, f.list->size(m) ? f.list->at(m, 0) : f.list->append(m), in);
    // A failing element is dropped.
    Error e = merge_body(sub, f.list->append(m), in);
    if (e) f.list->drop_last(m);
    return e;
}

// Room for as many elements as the rest of the message holds at the first
// one's encoded size, and an eighth more, so that elements of about one size
// are stored in one piece. (Counting them exactly would read one byte of every
// element ahead of the merge, a cache miss each in a large reply.) Room
// reserved is not touched until used, so a guess too high costs only address
// space, and it is bounded by twice the bytes that remain; a guess too low
// falls back to growing.
void reserve_elements(const Field& f, std::uint32_t tag, void* m, const Reader& in) {
    Reader probe = in;
    std::uint64_t len = 0;
    const std::uint64_t remaining = in.available().size();
    if (probe.read_varint64(len) || len > remaining) return;  // the merge reports it
    const std::uint64_t each = tag_size(tag_number(tag)) + varint_size(len) + len;
    std::uint64_t n = 1 + remaining / each;
    n += n / 8;
    const std::uint64_t bound = 1 + 2 * remaining / f.list->element_size;
    f.list->reserve(m, static_cast<std::size_t>(n < bound ? n : bound));
}

// The input of this thread that may be given back, if any.
struct Consumed {
    const std::uint8_t* begin = nullptr;
    const std::uint8_t* end = nullptr;
    const std::uint8_t* released = nullptr;  // given back up to here
    ConsumedInput::Release release = nullptr;
};
thread_local Consumed CONSUMED;

// Gives back what lies behind the reader's position, when that is in the
// consumed input and at least a step past what was given back before.
void release_behind(const Reader& in) noexcept {
    Consumed& c = CONSUMED;
    const std::uint8_t* at = in.available().data();
    // released starts at begin and only moves on: a position before the input
    // is behind it too.
    if (c.release == nullptr || at <= c.released || at > c.end) return;
    if (static_cast<std::size_t>(at - c.released) < ConsumedInput::RELEASE_STEP) return;
    c.release(c.released, at);
    c.released = at;
}

Error read_message(const Field& f, std::uint32_t tag, void* m, Reader& in) {
    if (f.shape != Shape::repeated) return read_one_message(f, m, in);
    if (f.list->size(m) == 0) reserve_elements(f, tag, m, in);
    const bool releasing = CONSUMED.release != nullptr;
    do {
        if (auto e = read_one_message(f, m, in)) return e;
        if (releasing) release_behind(in);
    } while (in.take_tag(tag));
    return OK;
}

// ---- fast path ----------------------------------------------------------
// The fields that make up the bulk of large replies, stored without the
// generic dispatch: singular numbers read straight into their member, runs of
// repeated floats and doubles copied in one pass. Each case reads, stores and
// fails exactly as the generic path does; with the fast path off every field
// takes the generic path.

std::atomic<bool> FAST_PATH{true};

template <class T, class Read>
Error store(void* m, Read read) noexcept {
    T v{};
    if (auto e = read(v)) return e;
    *static_cast<T*>(m) = v;
    return OK;
}

// True when the field was read here (e: how it went); false, with nothing
// read, when the generic path must read it.
bool read_fast(const Field& f, std::uint32_t tag, void* m, Reader& in, Error& e) {
    if (f.shape == Shape::single) {
        switch (f.kind) {
            case Kind::float64: e = store<double>(m, [&](double& v) { return in.read_double(v); }); return true;
            case Kind::float32: e = store<float>(m, [&](float& v) { return in.read_float(v); }); return true;
            case Kind::int64: e = store<std::int64_t>(m, [&](std::int64_t& v) { return in.read_int64(v); }); return true;
            case Kind::uint64: e = store<std::uint64_t>(m, [&](std::uint64_t& v) { return in.read_uint64(v); }); return true;
            case Kind::int32: e = store<std::int32_t>(m, [&](std::int32_t& v) { return in.read_int32(v); }); return true;
            case Kind::uint32: e = store<std::uint32_t>(m, [&](std::uint32_t& v) { return in.read_uint32(v); }); return true;
            case Kind::boolean: e = store<bool>(m, [&](bool& v) { return in.read_bool(v); }); return true;
            default: return false;
        }
    }
    if (f.shape == Shape::repeated) {
        e = OK;
        if (f.kind == Kind::float64)
            return with_list<double>(f, m, [&](auto& list) { return read_fixed_run<double>(list, tag, in); });
        if (f.kind == Kind::float32) return read_fixed_run<float>(*static_cast<std::vector<float>*>(m), tag, in);
    }
    return false;
}

Error merge_body(const Table& t, void* record, Reader& in) {
    const bool fast = FAST_PATH.load(std::memory_order_relaxed);
    while (!in.at_end()) {
        std::uint32_t tag = 0;
        if (in.read_tag(tag)) return INTERNAL;
        const std::uint32_t type = tag_wire_type(tag);
        if (type > 5) return Error::of(ErrorKind::malformed);
        const std::uint32_t number = tag_number(tag);
        const Field* f = t.find(number);
        if (f != nullptr && type == static_cast<std::uint32_t>(wire_type_of(f->kind))) {
            void* m = f->member(record);
            if (Error e; fast && read_fast(*f, tag, m, in, e)) {
                if (e) return e;
                continue;
            }
            if (auto e = f->kind == Kind::message ? read_message(*f, tag, m, in) : read_scalar(*f, tag, m, in))
                return e;
            continue;
        }
        if (f != nullptr && type == static_cast<std::uint32_t>(WireType::length_delimited) && is_packable(*f)) {
            if (auto e = read_packed(*f, f->member(record), in)) return e;
            continue;
        }
        // Unknown numbers, number 0, a known number with another wire type.
        if (auto e = in.skip(tag)) return e;
    }
    return OK;
}

}  // namespace

std::uint64_t size_pass(const Table& t, void* record) noexcept { return body_size(t, record); }

void write_pass(const Table& t, const void* record, Writer& out) noexcept { write_body(t, record, out); }

Error merge_loop(const Table& t, void* record, Reader& in) noexcept {
    // Nothing may escape a decoder; an exhausted allocator is told apart from
    // bad data, so that it can reach the caller as what it is.
    try {
        return merge_body(t, record, in);
    } catch (const std::bad_alloc&) {
        return Error::of(ErrorKind::out_of_memory);
    } catch (...) {
        return INTERNAL;
    }
}

}  // namespace detail

void set_fast_path(bool on) noexcept { detail::FAST_PATH.store(on, std::memory_order_relaxed); }

ConsumedInput::ConsumedInput(std::span<const std::uint8_t> bytes, Release release) noexcept {
    detail::Consumed& c = detail::CONSUMED;
    c = {bytes.data(), bytes.data() + bytes.size(), bytes.data(), release};
}

ConsumedInput::~ConsumedInput() { detail::CONSUMED = {}; }

}  // namespace halvex::wire
