// Helpers of the message codec tests: byte literals, a reply body section
// around a message, and a text form of any record that the generic tables
// describe (the same form tests/py/codec_golden.py prints from protobuf).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "wire/engine.hpp"
#include "wire/writer.hpp"

namespace halvex::test {

using Bytes = std::vector<std::uint8_t>;

// A body section: tag 0x12, the varint length, the message bytes.
inline Bytes section(const Bytes& body, std::uint8_t tag = 0x12) {
    // The length goes out as a base-128 varint, low seven bits first, with 0x80 set on every byte
    // except the last. For a 300-byte body (0x12C) the output starts 0x12, 0xAC, 0x02: 300 & 0x7F
    // = 0x2C gets the continuation bit, then 300 >> 7 = 2 ends the varint.
    Bytes out{tag};
    std::uint64_t n = body.size();
    while (n >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Appends the parts in the order given. An empty list yields an empty Bytes.
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Size pass, then write pass into a buffer of exactly that size.
template <class C>
Bytes encoded(const wire::TableOf<C>& t, C& record) {
    // The buffer is sized by the size pass before anything is written. The position check
    // afterwards fails if the write pass stops short of the size it was promised, or disagrees
    // with it.
    Bytes out(wire::compute_size(t, record));
    wire::Writer w(out);
    EXPECT_TRUE(wire::write(t, record, w));
    EXPECT_EQ(w.position(), out.size());
    return out;
}

namespace detail {

// Quote and backslash get a backslash and newline becomes \n. Printable ASCII stays as it is, and
// every other byte, tab and each byte of a UTF-8 sequence included, becomes a three-digit octal
// escape. For example, 0xC3 becomes \303. Reading the string as unsigned char keeps bytes above
// 0x7F from comparing as negative.
inline std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

template <class T>
std::string value_text(const T& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        return quoted(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(v)) return "nan";
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v));
        return buf;
    } else {
        // The unary plus promotes small integer types such as uint8_t to int before a to_string
        // overload is chosen.
        return std::to_string(+v);
    }
}

// Turns a runtime Kind into a compile-time type by calling f with a std::type_identity tag, from
// which the generic lambda recovers the type. Any kind not listed falls to the default and gets
// uint8_t. With decltype(auto), f must return the same type for every tag; the caller below
// returns void.
template <class F>
decltype(auto) by_kind(wire::Kind k, F&& f) {
    using wire::Kind;
    switch (k) {
        case Kind::int32: return f(std::type_identity<std::int32_t>{});
        case Kind::int64: return f(std::type_identity<std::int64_t>{});
        case Kind::uint32: return f(std::type_identity<std::uint32_t>{});
        case Kind::uint64: return f(std::type_identity<std::uint64_t>{});
        case Kind::float32: return f(std::type_identity<float>{});
        case Kind::float64: return f(std::type_identity<double>{});
        case Kind::boolean: return f(std::type_identity<bool>{});
        case Kind::text: return f(std::type_identity<std::string>{});
        default: return f(std::type_identity<std::uint8_t>{});
    }
}

// Walks the table's fields in order and reaches each member of the erased record through f.member.
// Nested tables recurse with the indent grown by two spaces, so depth shows as indentation.
inline void dump(const wire::Table& t, void* record, const std::string& indent, std::string& out) {
    // Defaults come from a fresh record of the same type.
    std::unique_ptr<void, void (*)(void*) noexcept> fresh(t.create(), t.destroy);
    for (std::uint32_t i = 0; i < t.count; ++i) {
        const wire::Field& f = t.fields[i];
        void* m = f.member(record);
        const std::string head = indent + std::to_string(f.number);
        if (f.kind == wire::Kind::message) {
            // The submessage is dumped into its own string first, so that a single submessage with
            // nothing to show can be left out. Each repeated element is always printed with its
            // braces, even when empty, so the element count stays visible.
            auto nested = [&](void* sub, bool always) {
                std::string inner;
                dump(*f.sub, sub, indent + "  ", inner);
                if (always || !inner.empty()) out += head + " {\n" + inner + indent + "}\n";
            };
            if (f.shape == wire::Shape::single) {
                nested(m, false);
            } else {
                for (std::size_t k = 0, n = f.list->size(m); k < n; ++k) nested(f.list->at(m, k), true);
            }
            continue;
        }
        by_kind(f.kind, [&](auto type) {
            using T = typename decltype(type)::type;
            switch (f.shape) {
                case wire::Shape::single: {
                    const T& v = *static_cast<T*>(m);
                    const T& d = *static_cast<T*>(f.member(fresh.get()));
                    bool nan = false;
                    if constexpr (std::is_floating_point_v<T>) nan = std::isnan(v);
                    // A single scalar prints only when it differs from the fresh record's value
                    // for the same member.
                    if (nan || !(v == d)) out += head + ": " + value_text(v) + "\n";
                    break;
                }
                case wire::Shape::optional: {
                    const auto& o = *static_cast<std::optional<T>*>(m);
                    // An optional prints whenever it is present, even when its value equals the
                    // default.
                    if (o) out += head + ": " + value_text(*o) + "\n";
                    break;
                }
                case wire::Shape::repeated: {
                    if constexpr (!std::is_same_v<T, bool>) {
                        // Prints the whole list on one line, comma-separated, and skips empty
                        // lists. Elements 1, 2, 3 in field 4 give "4: [1, 2, 3]". The lambda is
                        // generic, so any container with empty() and iteration works.
                        auto show = [&](const auto& list) {
                            if (list.empty()) return;
                            std::string items;
                            for (const T& v : list) items += (items.empty() ? "" : ", ") + value_text(v);
                            out += head + ": [" + items + "]\n";
                        };
                        if constexpr (std::is_same_v<T, double>) {
                            // Doubles flagged INLINE are stored as wire::InlineDoubles rather than
                            // a std::vector<double>, so the member is cast to that type instead.
                            if (f.flags & wire::INLINE) {
                                show(*static_cast<wire::InlineDoubles*>(m));
                                break;
                            }
                        }
                        show(*static_cast<std::vector<T>*>(m));
                    }
                    break;
                }
                case wire::Shape::block: {
                    // A block is span consecutive values of T starting at the member, each shown
                    // under its own number f.number + k, and only when not equal to T{}. With
                    // number 10, span 3 and only the second value set, the single line printed is
                    // "11: ...".
                    const T* v = static_cast<T*>(m);
                    for (std::uint16_t k = 0; k < f.span; ++k)
                        if (!(v[k] == T{})) out += indent + std::to_string(f.number + k) + ": " + value_text(v[k]) + "\n";
                    break;
                }
            }
        });
    }
}

}  // namespace detail

// The fields of record that differ from a fresh record's, by number: every
// optional field that is present, a nested message when anything in it
// shows, each element of a repeated message.
template <class C>
std::string dump(const wire::TableOf<C>& t, const C& record) {
    std::string out;
    // detail::dump takes a non-const void*; the walk reads the record only through it.
    detail::dump(t.table, const_cast<C*>(&record), "", out);
    return out;
}
// Overload for callers that hold only an untyped Table and an erased record pointer.
inline std::string dump(const wire::Table& t, void* record) {
    std::string out;
    detail::dump(t, record, "", out);
    return out;
}

}  // namespace halvex::test
