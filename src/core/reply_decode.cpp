#include "core/reply_decode.hpp"

#include "wire/writer.hpp"

namespace halvex {

Result<> read_body(const wire::Table& table, void* message, wire::Reader& in) {
    wire::Limit saved = 0;
    if (Result<> opened = open_section(in, saved, true); !opened) return opened;
    Result<> result = parse_message(table, message, in);
    in.pop_limit(saved);
    return result;
}

Result<> decode_response(Status& status, wire::Reader& in) {
    return read_nested(status, in, [](Status& s, wire::Reader& r) { return read_status(s, r); });
}

Result<std::size_t> decode_response_bytes(Status& status, std::span<const std::uint8_t> payload) {
    wire::Reader in(payload);
    wire::Limit saved = 0;
    if (Result<> opened = open_section(in, saved); !opened) return std::move(opened).failure();
    Result<> read = parse_message([](Status& s, wire::Reader& r) { return read_status(s, r); }, status, in);
    if (!read) return std::move(read).failure();
    // read_status stops only at the end of the section: its limit, or the end
    // of the bytes when the section claimed more than the payload holds.
    return in.position();
}

std::vector<std::uint8_t> encode_status_response(const Status& status) {
    Status sized = status;
    const std::uint64_t n = status_size(sized);
    std::vector<std::uint8_t> out(1 + wire::varint_size(n) + n);
    wire::Writer w(out);
    w.write_varint32(0x08);
    w.write_varint64(n);
    write_status(sized, w);
    return out;
}

}  // namespace halvex
