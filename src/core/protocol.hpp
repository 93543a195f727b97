// The records of the link itself: the prefixed section that starts every
// request and every received payload, the request header, the received
// message header with its route, the result record Status and the topic
// subscription record, with their size, write and read operations.
//
// All of them are declared as engine tables (wire/engine.hpp); what departs
// from the common codec rules is a flag there: Status writes both fields
// always, ServiceMessage replaces its header but merges its route.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "wire/engine.hpp"

namespace halvex {

inline constexpr std::int32_t STATUS_OK = 0;
// err_code of every failure the module makes itself.
inline constexpr std::int32_t STATUS_MODULE_FAILURE = 1;

inline constexpr const char* TEXT_MISSING_TAG = "protobuf 消息异常, 缺少 tag";
inline constexpr const char* TEXT_MALFORMED = "消息格式出错";
inline constexpr const char* TEXT_INVALID_DATA = "非法 protobuf 数据";

struct Status {
    std::int32_t err_code = 0;  // 0 = success
    std::string err_msg;
    std::uint32_t cached_size = 0;

    bool ok() const noexcept { return err_code == STATUS_OK; }
    static Status failure(std::string text) { return Status{STATUS_MODULE_FAILURE, std::move(text), 0}; }
};

// Success with a value, or a failure Status (err_code 1).
template <class T = std::monostate>
class [[nodiscard]] Result {
public:
    Result() requires std::is_same_v<T, std::monostate> : v_(std::in_place_index<0>) {}
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Status failure) : v_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const Status& failure() const& { return std::get<1>(v_); }
    Status&& failure() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Status> v_;
};

struct RequestHeader {
    std::string service;  // "DataFetcher", ...
    std::string version;  // "0.0.1" on every call
    std::string method;   // "GetTickData", ...
    std::uint32_t cached_size = 0;
};

struct ServiceRoute {
    std::string route_text_a;
    std::string route_text_b;
};

// ServiceMessage.kind: 2 is a reply; 0, 1, 3, 4 and 5 are pushed messages.
inline constexpr std::int32_t SERVICE_MESSAGE_RESPONSE = 2;
inline constexpr std::int32_t SERVICE_MESSAGE_KIND_MAX = 5;

struct ServiceMessage {
    ServiceRoute route;                       // always present
    std::optional<RequestHeader> header;      // a later occurrence replaces it
    std::optional<std::string> extra_text;
    std::uint64_t extra_value_a = 0;
    std::uint64_t extra_value_b = 0;
    std::uint64_t request_id = 0;             // of the call a reply answers
    std::int32_t kind = 0;
    std::optional<std::string> message_name;  // of a pushed message, e.g. "RtMinData"
};

extern const wire::TableOf<RequestHeader> REQUEST_HEADER_TABLE;
extern const wire::TableOf<ServiceRoute> SERVICE_ROUTE_TABLE;
extern const wire::TableOf<ServiceMessage> SERVICE_MESSAGE_TABLE;
extern const wire::TableOf<Status> STATUS_TABLE;

// ---- writing ----------------------------------------------------------------
// Size operations fill the record's cached size, which the write operation
// reads: run them first, on the same unchanged record.

std::uint64_t request_header_size(RequestHeader& header) noexcept;
// The prefixed header: 0x08, the varint size, then the fields.
void write_request_header(const RequestHeader& header, wire::Writer& out) noexcept;
// Fields 2, 3, 4, each only when non-empty.
void write_request_header_fields(const RequestHeader& header, wire::Writer& out) noexcept;
// Length of a remote-call payload: prefixed header, then a body of body_size bytes.
std::uint64_t request_payload_size(RequestHeader& header, std::uint64_t body_size) noexcept;

// Both fields always count and are always written, 0 and the empty text too.
std::uint64_t status_size(Status& status) noexcept;
void write_status(const Status& status, wire::Writer& out) noexcept;

// ---- reading ----------------------------------------------------------------

// {1, the reader's text} for a failure of the stream reader; an engine failure
// carries its own text ("消息格式出错", "非法 protobuf 数据").
Status status_from_protobuf_error(wire::Error error);

// The containment wrapper: runs a decoder (merge operation) and turns its
// failure into a Status; an internal failure, or anything thrown, becomes
// {1, "非法 protobuf 数据"}. The one exception is an exhausted allocator, which
// is no fault of the data: it leaves as std::bad_alloc. The reader stays
// usable afterwards.
template <class M, class Decoder>
Result<> parse_message(Decoder&& decoder, M& message, wire::Reader& in) {
    wire::Error e;
    try {
        e = decoder(message, in);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        e = wire::Error::of(wire::ErrorKind::internal);
    }
    if (e.kind == wire::ErrorKind::out_of_memory) throw std::bad_alloc();
    if (e) return status_from_protobuf_error(e);
    return {};
}
// The same for the merge loop of a table, over a record of its type.
Result<> parse_message(const wire::Table& table, void* message, wire::Reader& in);
template <class M>
Result<> parse_message(const wire::TableOf<M>& table, M& message, wire::Reader& in) {
    return parse_message(table.table, &message, in);
}
Result<> parse_message(ServiceMessage& message, wire::Reader& in);

// Field loops up to the reader's limit. Wire types 6 and 7 fail with
// "消息格式出错"; an unreadable tag or a nested limit that can't be set is
// internal; everything else carries the reader's text.
wire::Error read_service_message(ServiceMessage& message, wire::Reader& in) noexcept;
// Every failure of read_status is internal.
wire::Error read_status(Status& status, wire::Reader& in) noexcept;

// Opens a prefixed section at the reader's position: one varint tag (its value
// not examined), a 32-bit varint length, the limit set to it (saved receives
// the limit to restore). At the end of input: {1, "protobuf 消息异常, 缺少 tag"};
// a read failure: {1, the reader's text}. A section that claims more bytes
// than remain is read to the end of the bytes, unless whole is set: then it
// fails with {1, "Truncated message"}.
Result<> open_section(wire::Reader& in, wire::Limit& saved, bool whole = false);

// The prefixed ServiceMessage at the start of payload into message; the
// result is the number of bytes consumed (the prefix length).
Result<std::uint32_t> decode_service_message(ServiceMessage& message, std::span<const std::uint8_t> payload);
// A fresh ServiceMessage (route present, everything else absent or 0) decoded
// from payload.
Result<ServiceMessage> parse_service_message(std::span<const std::uint8_t> payload);

// Length of the prefixed ServiceMessage (tag varint + length varint + n);
// empty when the payload is shorter than that or the prefix can't be read.
std::optional<std::uint32_t> service_message_length(std::span<const std::uint8_t> payload) noexcept;
// The bytes after the prefixed ServiceMessage (a reply body or a pushed message).
std::optional<std::span<const std::uint8_t>> service_message_body(std::span<const std::uint8_t> payload) noexcept;

// Status { err_code: 1, err_msg: "text" }, for internal error texts.
std::string fmt_status_debug(const Status& status);

}  // namespace halvex
