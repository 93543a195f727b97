// The pending-call registry: where an outgoing call and its incoming reply
// meet. A call registers its reply handler under its request id before its
// frame is written; the link hands every reply to the registry, which takes the
// handler out and runs it; when the link is lost every handler still registered
// runs with one failure status, so that no call keeps waiting.
//
// Lock order: the registry lock is taken before a reply slot's lock, never the
// reverse, and handlers never call back into the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace halvex {

class ReplySlot;

// The boxed completion of one call: owns one reference to the call's reply
// slot. Move-only; called at most once with the reply body (the bytes after
// the received message header, Status section first). Destroying it releases
// the slot reference.
class ReplyHandler {
public:
    ReplyHandler() noexcept;
    explicit ReplyHandler(std::shared_ptr<ReplySlot> slot) noexcept;
    ReplyHandler(ReplyHandler&&) noexcept;
    ReplyHandler& operator=(ReplyHandler&&) noexcept;
    ReplyHandler(const ReplyHandler&) = delete;
    ReplyHandler& operator=(const ReplyHandler&) = delete;
    ~ReplyHandler();

    explicit operator bool() const noexcept { return slot_ != nullptr; }

    // Decodes the reply into the slot, marks it done and wakes the waiting
    // call. Never throws; a handler without a slot does nothing.
    void operator()(std::span<const std::uint8_t> payload) noexcept;

private:
    std::shared_ptr<ReplySlot> slot_;
};

// Stores the handler under the id. A handler still registered under the same
// id is taken out and completed with a failure (err_code 1) rather than
// dropped, so that its caller cannot wait forever.
void register_pending_call(std::uint64_t id, ReplyHandler handler);

// Delivers one reply: the handler registered under the id, if any, is removed
// and called with the payload after the registry lock has been released. A
// reply for an id with no handler is dropped in silence.
void dispatch_response(std::uint64_t id, std::span<const std::uint8_t> payload);

// Takes the handler registered under id out without running it: the call
// that registered it has given up, and a later reply for the id is dropped.
void withdraw_pending_call(std::uint64_t id);

// Fails every registered call with {1, "调用接口失败，和HVX断开连接！"}. The
// handlers run under the registry lock, so a registration that waits for the
// lock meanwhile is inserted after the sweep and not failed by it.
void fail_all_pending_calls();

// The number of registered calls (for tests and diagnostics).
std::size_t pending_call_count();

// The failure text of a call displaced by a second registration under its id.
inline constexpr const char* DUPLICATE_REQUEST_ID_TEXT = "调用接口失败，请求 id 重复！";
// The failure text of every call waiting when the link ends.
inline constexpr const char* DISCONNECTED_TEXT = "调用接口失败，和HVX断开连接！";
// The failure text of a call whose frame could not be written.
inline constexpr const char* NOT_CONNECTED_TEXT = "调用接口失败，尚未连接到HVX！";

}  // namespace halvex
