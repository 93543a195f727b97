/*
 * Builds the codec tables for the request header, the received message with its route, and Status,
 * and wraps the engine's size, write and merge operations over them. Writing takes two passes: a
 * size call fills a record's cached size, and the prefixed write emits that size before the
 * fields. Reading opens the length-prefixed section at the start of a payload and merges a
 * ServiceMessage inside that limit. Engine errors become failure Status values, except allocator
 * exhaustion, which leaves as std::bad_alloc.
 */
#include "core/protocol.hpp"

#include <cstdio>

namespace halvex {

namespace {

constexpr wire::Field REQUEST_HEADER_FIELDS[] = {
    wire::field<&RequestHeader::service>(2),
    wire::field<&RequestHeader::version>(3),
    wire::field<&RequestHeader::method>(4),
};

constexpr wire::Field SERVICE_ROUTE_FIELDS[] = {
    wire::field<&ServiceRoute::route_text_a>(2),
    wire::field<&ServiceRoute::route_text_b>(3),
};

}  // namespace

// These two tables sit between the anonymous namespaces because SERVICE_MESSAGE_FIELDS names them
// as nested tables, and a constexpr initializer can only use tables already defined.
constexpr wire::TableOf<RequestHeader> REQUEST_HEADER_TABLE = wire::table<RequestHeader>(REQUEST_HEADER_FIELDS);
constexpr wire::TableOf<ServiceRoute> SERVICE_ROUTE_TABLE = wire::table<ServiceRoute>(SERVICE_ROUTE_FIELDS);

namespace {

// Field 1 merges into the route, which is always present; field 2 uses REPLACE, so a repeated
// header overwrites the earlier one instead of merging into it.
constexpr wire::Field SERVICE_MESSAGE_FIELDS[] = {
    wire::field<&ServiceMessage::route>(1, SERVICE_ROUTE_TABLE),
    wire::field<&ServiceMessage::header>(2, REQUEST_HEADER_TABLE, wire::REPLACE),
    wire::field<&ServiceMessage::extra_text>(3),
    wire::field<&ServiceMessage::extra_value_a>(4),
    wire::field<&ServiceMessage::extra_value_b>(5),
    wire::field<&ServiceMessage::request_id>(6),
    wire::field<&ServiceMessage::kind>(7),
    wire::field<&ServiceMessage::message_name>(8),
};

constexpr wire::Field STATUS_FIELDS[] = {
    wire::field<&Status::err_code>(1, wire::ALWAYS),
    wire::field<&Status::err_msg>(2, wire::ALWAYS),
};

}  // namespace

constexpr wire::TableOf<ServiceMessage> SERVICE_MESSAGE_TABLE = wire::table<ServiceMessage>(SERVICE_MESSAGE_FIELDS);
constexpr wire::TableOf<Status> STATUS_TABLE = wire::table<Status>(STATUS_FIELDS);

// ---- writing ----------------------------------------------------------------

std::uint64_t request_header_size(RequestHeader& header) noexcept {
    return wire::compute_size(REQUEST_HEADER_TABLE, header);
}

void write_request_header_fields(const RequestHeader& header, wire::Writer& out) noexcept {
    (void)wire::write(REQUEST_HEADER_TABLE, header, out);
}

void write_request_header(const RequestHeader& header, wire::Writer& out) noexcept {
    // The prefix comes from cached_size as request_header_size left it. A header that was never
    // sized, or was changed since, gets a prefix that disagrees with the fields that follow.
    wire::write_prefix(out, header.cached_size);
    write_request_header_fields(header, out);
}

std::uint64_t request_payload_size(RequestHeader& header, std::uint64_t body_size) noexcept {
    // With a one-byte tag and a one-byte varint length, a 10-byte header and a 30-byte body give
    // 12 + 30 = 42.
    return wire::prefixed_size(request_header_size(header)) + body_size;
}

std::uint64_t status_size(Status& status) noexcept { return wire::compute_size(STATUS_TABLE, status); }

void write_status(const Status& status, wire::Writer& out) noexcept { (void)wire::write(STATUS_TABLE, status, out); }

// ---- reading ----------------------------------------------------------------

Status status_from_protobuf_error(wire::Error error) { return Status::failure(error.message()); }

wire::Error read_service_message(ServiceMessage& message, wire::Reader& in) noexcept {
    return wire::merge(SERVICE_MESSAGE_TABLE, message, in);
}

wire::Error read_status(Status& status, wire::Reader& in) noexcept {
    // Every merge failure is collapsed to internal, whatever its kind, so the reader's own text
    // never reaches the caller here.
    if (wire::merge(STATUS_TABLE, status, in)) return wire::Error::of(wire::ErrorKind::internal);
    return wire::OK;
}

Result<> parse_message(const wire::Table& table, void* message, wire::Reader& in) {
    // The merge loop is called directly, with no catch around it; only the returned Error is
    // inspected.
    wire::Error e = wire::detail::merge_loop(table, message, in);
    // An exhausted allocator is no fault of the data.
    if (e.kind == wire::ErrorKind::out_of_memory) throw std::bad_alloc();
    if (e) return status_from_protobuf_error(e);
    return {};
}

Result<> parse_message(ServiceMessage& message, wire::Reader& in) {
    // The lambda adapts read_service_message to the decoder form, so this call goes through the
    // template overload and its catch handling.
    return parse_message([](ServiceMessage& m, wire::Reader& r) { return read_service_message(m, r); }, message, in);
}

Result<> open_section(wire::Reader& in, wire::Limit& saved, bool whole) {
    if (in.at_end()) return Status::failure(TEXT_MISSING_TAG);
    std::uint32_t tag = 0;
    if (auto e = in.read_tag(tag)) return status_from_protobuf_error(e);
    std::uint32_t length = 0;
    if (auto e = in.read_varint32(length)) return status_from_protobuf_error(e);
    // The claimed length is checked against the bytes left only when whole is set. Otherwise
    // push_limit receives a length that may exceed them.
    if (whole && length > in.rest().size())
        return status_from_protobuf_error(wire::Error::of(wire::ErrorKind::truncated_message));
    if (auto e = in.push_limit(length, saved)) return status_from_protobuf_error(e);
    return {};
}

Result<std::uint32_t> decode_service_message(ServiceMessage& message, std::span<const std::uint8_t> payload) {
    wire::Reader in(payload);
    wire::Limit saved;
    if (auto r = open_section(in, saved); !r) return std::move(r).failure();
    // A payload shorter than the claimed length is read to its end; the
    // shortfall shows in service_message_length.
    if (auto r = parse_message(message, in); !r) return std::move(r).failure();
    in.pop_limit(saved);
    // Once the limit is popped, position is the offset just past the parsed bytes. For a short
    // payload this is the payload size, not the claimed end.
    return static_cast<std::uint32_t>(in.position());
}

Result<ServiceMessage> parse_service_message(std::span<const std::uint8_t> payload) {
    ServiceMessage message;
    if (auto r = decode_service_message(message, payload); !r) return std::move(r).failure();
    return message;
}

std::optional<std::uint32_t> service_message_length(std::span<const std::uint8_t> payload) noexcept {
    wire::Reader in(payload);
    std::uint32_t tag = 0, length = 0;
    if (in.at_end() || in.read_tag(tag) || in.read_varint32(length)) return std::nullopt;
    // The sum is done in 64 bits, so a length near 2^32 cannot wrap. For example, a 1-byte tag and
    // a 1-byte length of 10 give 12, which is accepted only for a payload of at least 12 bytes.
    const std::uint64_t total = std::uint64_t{in.position()} + length;
    if (total > payload.size()) return std::nullopt;
    return static_cast<std::uint32_t>(total);
}

std::optional<std::span<const std::uint8_t>> service_message_body(std::span<const std::uint8_t> payload) noexcept {
    const auto length = service_message_length(payload);
    if (!length) return std::nullopt;
    // The span is empty when the message fills the whole payload.
    return payload.subspan(*length);
}

std::string fmt_status_debug(const Status& status) {
    std::string out = "Status { err_code: " + std::to_string(status.err_code) + ", err_msg: \"";
    for (const char ch : status.err_msg) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += "\" }";
    return out;
}

}  // namespace halvex
