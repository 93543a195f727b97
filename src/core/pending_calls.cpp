#include "core/pending_calls.hpp"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/protocol.hpp"
#include "core/reply_decode.hpp"

namespace halvex {

namespace {

// The request ids are made by our own generator, so an unkeyed hash cannot be
// steered by the terminal: it only ever looks ids up, never inserts them.
struct PendingCalls {
    std::mutex lock;
    std::unordered_map<std::uint64_t, ReplyHandler> map;
};

PendingCalls& pending_calls() {
    static PendingCalls* PENDING_CALLS = new PendingCalls();  // lives until the process ends
    return *PENDING_CALLS;
}

// The handler registered under id, taken out of the registry; an empty one
// (which does nothing when called) when there is none.
ReplyHandler take_pending_call(std::uint64_t id) {
    PendingCalls& calls = pending_calls();
    std::lock_guard<std::mutex> guard(calls.lock);
    auto it = calls.map.find(id);
    if (it == calls.map.end()) return ReplyHandler{};
    ReplyHandler handler = std::move(it->second);
    calls.map.erase(it);
    return handler;
}

}  // namespace

void register_pending_call(std::uint64_t id, ReplyHandler handler) {
    PendingCalls& calls = pending_calls();
    ReplyHandler displaced;
    {
        std::lock_guard<std::mutex> guard(calls.lock);
        ReplyHandler& entry = calls.map[id];
        displaced = std::exchange(entry, std::move(handler));
    }
    if (displaced) {
        // Its reply will now reach the new handler: end the old call instead
        // of leaving its caller waiting for ever.
        std::vector<std::uint8_t> body = encode_status_response(Status::failure(DUPLICATE_REQUEST_ID_TEXT));
        displaced(body);
    }
}

void dispatch_response(std::uint64_t id, std::span<const std::uint8_t> payload) {
    take_pending_call(id)(payload);
}

void withdraw_pending_call(std::uint64_t id) {
    // Released after the registry lock, like every handler.
    (void)take_pending_call(id);
}

void fail_all_pending_calls() {
    PendingCalls& calls = pending_calls();
    std::lock_guard<std::mutex> guard(calls.lock);
    if (calls.map.empty()) return;
    const std::vector<std::uint8_t> body = encode_status_response(Status::failure(DISCONNECTED_TEXT));
    while (!calls.map.empty()) {
        auto node = calls.map.extract(calls.map.begin());
        node.mapped()(body);
    }
}

std::size_t pending_call_count() {
    PendingCalls& calls = pending_calls();
    std::lock_guard<std::mutex> guard(calls.lock);
    return calls.map.size();
}

}  // namespace halvex
