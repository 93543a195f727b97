// Remote calls: one request to a terminal service and the wait for its reply.
//
// Every remote method is a declaration (Call below): its service and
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
//              the same road as a reply; a call given up while its frame is
//              still in line takes the frame back
//   wait     = on the call's reply slot until the reply, the not-connected
//              task or the loss of the link has completed it; the write and
//              the wait let go of the host (core/call_wait.hpp), which may
//              give the call up
//
// Nothing here times out: a call ends when its handler has run, and the link
// runs every handler still registered when it ends. A call whose host gave it
// up ends with CallAbandoned; one whose reply could not be decoded for want of
// memory, with std::bad_alloc. In the child of a fork every call fails at once
// as not connected.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/frame.hpp"
#include "core/protocol.hpp"
#include "core/reply_slot.hpp"
#include "wire/engine.hpp"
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

// The part every call shares once its frame is made: registers a handler of
// the reply kind (nullptr: Status only) under id, the frame's request id,
// writes the frame (a frame not written fails the call as not connected) and
// blocks until the call has ended; it ends, or throws, as remote_call does.
[[nodiscard]] ReplySlot::Taken exchange_frame(Frame frame, std::uint64_t id, const ReplyKind* kind);

// ---- declarations -----------------------------------------------------------
//
// Adding a call: one line in the calls header of its service group, naming
// the service, the method text, the request table (or NO_REQUEST) and the
// reply table (or STATUS_ONLY):
//
//   inline constexpr Call<m::TRADING_DAYS_REQUEST, m::TRADING_DAYS> call_get_trading_days{
//       DATA_FETCHER, "GetTradingDays"};
//   inline constexpr Call<m::REAL_TRADE_SUBSCRIBE_REQUEST, STATUS_ONLY> call_real_trade_subscribe{
//       DATA_FETCHER, "RealTradeSubscribe"};
//
// call(request) then returns Reply<M> (the failure Status or the owned reply
// record), or the Status of a STATUS_ONLY call; a NO_REQUEST call is call().
// A third argument, a function returning a reply record, gives the record a
// typed reply starts from (instead of one at its defaults).

// A call without a request body: the header section alone.
struct NoRequest {};
inline constexpr NoRequest NO_REQUEST{};
// A call whose reply is a bare Status: err_code 0 on success.
struct StatusOnly {};
inline constexpr StatusOnly STATUS_ONLY{};

// The one request codec: the body sized and written by the message table.
template <const auto& Table>
inline constexpr RequestCodec TABLE_CODEC{
    [](RequestHeader& header, void* request) noexcept {
        return request_payload_size(header, wire::detail::size_pass(Table.table, request));
    },
    [](const void* request, wire::Writer& out) noexcept { wire::detail::write_pass(Table.table, request, out); },
};

namespace detail {
template <const auto& T>
struct record_of {
    using type = typename std::remove_cvref_t<decltype(T)>::record;
};
template <const NoRequest& T>
struct record_of<T> {
    using type = void;
};
template <const StatusOnly& T>
struct record_of<T> {
    using type = void;
};
}  // namespace detail

namespace detail {
template <class Rep>
struct result_of {
    using type = Reply<Rep>;
};
template <>
struct result_of<void> {
    using type = Status;
};
}  // namespace detail

template <const auto& RequestTable, const auto& ReplyTable, auto MakeDefault = nullptr>
struct Call {
    using Req = typename detail::record_of<RequestTable>::type;
    using Rep = typename detail::record_of<ReplyTable>::type;
    // Reply<Rep>, or the Status of a STATUS_ONLY call.
    using Result = typename detail::result_of<Rep>::type;

    std::string_view service;
    std::string_view method;

    // A template, so that a NO_REQUEST call never forms a reference to void.
    template <class R = Req>
        requires(!std::is_void_v<R> && std::is_same_v<R, Req>)
    Result operator()(R& request) const {
        return take(remote_call(spec(), &request));
    }
    Result operator()() const
        requires std::is_void_v<Req>
    {
        return take(remote_call(spec(), nullptr));
    }

    constexpr CallSpec spec() const noexcept {
        const RequestCodec* codec = nullptr;
        if constexpr (!std::is_void_v<Req>) codec = &TABLE_CODEC<RequestTable>;
        if constexpr (std::is_void_v<Rep>) {
            return {service, method, codec, nullptr};
        } else {
            return {service, method, codec, &reply_kind_of<ReplyTable, MakeDefault>};
        }
    }

private:
    static Result take(ReplySlot::Taken taken) {
        if constexpr (std::is_void_v<Rep>) {
            return std::move(taken.status);
        } else {
            return Result{std::move(taken.status), std::unique_ptr<Rep>(static_cast<Rep*>(taken.body))};
        }
    }
};

}  // namespace halvex::calls
