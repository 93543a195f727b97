// Reply payloads: a prefixed section holding the call's Status, then, when
// err_code is 0 and the method returns data, a prefixed section holding the
// reply message. Section tags are never examined. A Status section that
// claims more bytes than remain is read to the end of the payload; a reply
// message section must be there whole, or the reply would be taken for a
// success with part of its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "core/protocol.hpp"
#include "wire/reader.hpp"

namespace halvex {

// The section reader: one prefixed section at the reader's position, read
// into message by decoder (a merge operation, (M&, wire::Reader&) ->
// wire::Error) inside the containment wrapper. The limit in force before is
// restored whatever the decoder returned. Failures carry err_code 1 and
// "protobuf 消息异常, 缺少 tag" (no section at all), the reader's text (a
// broken tag or length), or the decoder's failure ("消息格式出错",
// "非法 protobuf 数据", the reader's text).
template <class M, class Decoder>
Result<> read_nested(M& message, wire::Reader& in, Decoder&& decoder) {
    wire::Limit saved = 0;
    if (Result<> opened = open_section(in, saved); !opened) return opened;
    Result<> result = parse_message(decoder, message, in);
    in.pop_limit(saved);
    return result;
}
// The body reader of every reply message: the section read by the merge loop
// of the message's table into a record of its type. A section cut short by
// the end of the payload fails with "Truncated message".
Result<> read_body(const wire::Table& table, void* message, wire::Reader& in);
template <class M>
Result<> read_nested(M& message, wire::Reader& in, const wire::TableOf<M>& table) {
    return read_body(table.table, &message, in);
}
// The same as a body reader of one message: its table (a wire::TableOf
// constant) bound in.
template <const auto& Table>
Result<> read_table_body(typename std::remove_cvref_t<decltype(Table)>::record& message, wire::Reader& in) {
    return read_body(Table.table, &message, in);
}

// The Status section at the reader's position, merged into status. On
// success the reader stands right after the section, where a body begins.
// Every failure inside the Status fields is {1, "非法 protobuf 数据"}.
Result<> decode_response(Status& status, wire::Reader& in);

// The same over bytes; on success, the number of bytes the section took.
Result<std::size_t> decode_response_bytes(Status& status, std::span<const std::uint8_t> payload);

// The payload of a reply that carries only this Status: 0x08, the varint of
// its size, then both fields (also 0 and the empty text). The module
// completes calls with its own failures by feeding this to their handlers.
std::vector<std::uint8_t> encode_status_response(const Status& status);

}  // namespace halvex
