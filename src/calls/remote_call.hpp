// Remote calls: one request to a terminal service and the wait for its reply.
//
// Every remote method is a declaration (RemoteCall below): its service and
// method texts, how its request becomes the payload body, and the kind of its
// reply. One non-template operation, remote_call(), does the work for all of
// them on the calling thread:
//
//   payload  = 0x08, varint h, the request header fields (h bytes), the body
//   frame    = one buffer of 24 + payload bytes, sized before it exists and
//              filled in place; a payload too long for the u32 length field is
//              refused before anything is registered or sent
//   registry = the reply handler goes into the pending-call registry under the
//              frame's request id before the first byte is written, so no reply
//              can arrive unclaimed
//   write    = the whole frame under the writer lock; when it did not go out,
//              a short task on RUNTIME fails the call through the registry,
//              the same road as a reply
//   wait     = on the call's reply slot until the reply, the not-connected
//              task or the loss of the link has completed it
//
// Nothing here times out: a call ends when its handler has run, and the link
// runs every handler still registered when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/protocol.hpp"
#include "core/reply_slot.hpp"
#include "wire/writer.hpp"

namespace halvex::calls {

inline constexpr std::string_view DATA_FETCHER = "DataFetcher";
inline constexpr std::string_view STRATEGY_SERVICE = "StrategyService";
inline constexpr std::string_view PERSON_FACTOR_SERVICE = "PersonFactorService";

// The version in the header of every remote call.
inline constexpr std::string_view REQUEST_VERSION = "0.0.1";

// The failure of a call whose frame would not fit the 32-bit length field;
// nothing was registered or sent.
inline constexpr const char* REQUEST_TOO_LARGE_TEXT = "调用接口失败，请求数据过大！";

// How a request record becomes the payload after the request header.
struct RequestCodec {
    // The whole payload length: the prefixed header (whose cached size this
    // fills) and the body (whose cached sizes this fills, for write_body).
    std::uint64_t (*payload_size)(RequestHeader& header, void* request) noexcept;
    // Writes the body; the writer ends not ok() when it did not fit.
    void (*write_body)(const void* request, wire::Writer& out) noexcept;
};

// One remote method, untyped.
struct CallSpec {
    std::string_view service;
    std::string_view method;
    const RequestCodec* codec;                  // nullptr: the header section alone
    const ReplyKind* (*reply_kind)() noexcept;  // nullptr: a Status-only reply
};

// The generic operation. request is the record codec reads (nullptr with no
// codec); it is borrowed for the call and nothing in it but cached sizes
// changes. Blocks the calling thread until the call has ended and returns
// its result: the Status (err_code 0 on success) and, for a typed call that
// succeeded, the reply body of the call's reply kind, now the caller's.
// A body that does not fill the frame exactly is an internal error, thrown
// before anything is registered or sent.
[[nodiscard]] ReplySlot::Taken remote_call(const CallSpec& spec, void* request);

// ---- declarations -----------------------------------------------------------

// A body sized by its size operation and written by its write operation.
template <class Req, std::uint64_t (*Size)(Req&) noexcept, void (*Write)(const Req&, wire::Writer&) noexcept>
inline constexpr RequestCodec BODY_CODEC{
    [](RequestHeader& header, void* request) noexcept {
        return request_payload_size(header, Size(*static_cast<Req*>(request)));
    },
    [](const void* request, wire::Writer& out) noexcept { Write(*static_cast<const Req*>(request), out); },
};

// A request whose one operation measures the whole payload, header included.
template <class Req, std::uint64_t (*PayloadSize)(RequestHeader&, Req&) noexcept,
          void (*Write)(const Req&, wire::Writer&) noexcept>
inline constexpr RequestCodec PAYLOAD_CODEC{
    [](RequestHeader& header, void* request) noexcept { return PayloadSize(header, *static_cast<Req*>(request)); },
    [](const void* request, wire::Writer& out) noexcept { Write(*static_cast<const Req*>(request), out); },
};

// A call with a typed reply, record Rep read by its body reader: yields the
// reply record or the failure Status. Req void: a call without a request body.
template <class Req, class Rep, Result<> (*Read)(Rep&, wire::Reader&)>
struct TypedCall {
    std::string_view service;
    std::string_view method;
    const RequestCodec* codec;

    Reply<Rep> operator()(Req& request) const
        requires(!std::is_void_v<Req>)
    {
        return take(remote_call(spec(), &request));
    }
    Reply<Rep> operator()() const
        requires std::is_void_v<Req>
    {
        return take(remote_call(spec(), nullptr));
    }

    constexpr CallSpec spec() const noexcept { return {service, method, codec, &typed_reply_kind<Rep, Read>}; }

private:
    static Reply<Rep> take(ReplySlot::Taken taken) {
        return Reply<Rep>{std::move(taken.status), std::unique_ptr<Rep>(static_cast<Rep*>(taken.body))};
    }
};

// A call whose reply is a bare Status: err_code 0 on success.
template <class Req>
struct StatusCall {
    std::string_view service;
    std::string_view method;
    const RequestCodec* codec;

    Status operator()(Req& request) const { return remote_call(spec(), &request).status; }

    constexpr CallSpec spec() const noexcept { return {service, method, codec, nullptr}; }
};

}  // namespace halvex::calls
