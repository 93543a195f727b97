/*
 * Holds the host's callback addresses and the run-once result callbacks, and implements the
 * exported setters and result_in. Each inject_<name> stores into the slot that its HostCallback
 * value indexes. insert_node_result_callback files a callback under a request id. result_in later
 * takes it out under the lock and calls it, outside the lock, with the body of the payload's
 * ServiceMessage.
 */
#include "core/exports.hpp"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/dates.hpp"
#include "core/logging.hpp"
#include "core/protocol.hpp"

namespace halvex {

namespace {

// One slot per HostCallback value, null until its setter stores into it; atomics let setters and
// readers run on different threads without a lock.
std::array<std::atomic<void*>, HOST_CALLBACK_COUNT> HOST_CALLBACKS{};
static_assert(std::atomic<void*>::is_always_lock_free);

struct NodeResultCallbacks {
    std::mutex lock;
    std::unordered_map<std::int64_t, NodeResultCallback> map;
};

// Created on first use; concurrent first users wait until it exists.
NodeResultCallbacks& init_node_result_callbacks() {
    static NodeResultCallbacks callbacks;
    return callbacks;
}

std::optional<NodeResultCallback> take_node_result_callback(std::int64_t request_id) {
    NodeResultCallbacks& callbacks = init_node_result_callbacks();
    std::lock_guard<std::mutex> guard(callbacks.lock);
    auto it = callbacks.map.find(request_id);
    if (it == callbacks.map.end()) return std::nullopt;
    // Moved out and erased under the lock, so a second result for the same id finds nothing and
    // only logs.
    NodeResultCallback callback = std::move(it->second);
    callbacks.map.erase(it);
    return callback;
}

void deliver_result(std::int64_t request_id, const std::uint8_t* payload, std::uint32_t len) {
    // The lock is released before the callback runs, so a callback may itself
    // call result_in.
    std::optional<NodeResultCallback> callback = take_node_result_callback(request_id);
    if (!callback) {
        HALVEX_LOG_INFO("返回消息: =" + std::to_string(request_id) + "，无处理....");
        return;
    }
    // The callback is already removed, so a null payload with a nonzero length drops it without
    // calling it.
    if (payload == nullptr && len != 0) return;
    const std::span<const std::uint8_t> bytes(payload, payload == nullptr ? 0 : len);
    // A payload without a readable ServiceMessage has no body to hand over:
    // the callback is dropped without being called.
    auto body = service_message_body(bytes);
    if (!body) return;
    (*callback)(*body);
}

}  // namespace

void* host_callback(HostCallback slot) noexcept {
    return HOST_CALLBACKS[static_cast<unsigned>(slot)].load();
}

void insert_node_result_callback(std::int64_t request_id, NodeResultCallback callback) {
    NodeResultCallbacks& callbacks = init_node_result_callbacks();
    std::lock_guard<std::mutex> guard(callbacks.lock);
    callbacks.map.insert_or_assign(request_id, std::move(callback));
}

}  // namespace halvex

// Expands to one exported inject_<name> per entry of HALVEX_HOST_CALLBACKS, each storing into its
// own slot.
#define HALVEX_DEFINE_INJECT(name)                                                              \
    HALVEX_EXPORT void inject_##name(void* callback) {                                          \
        halvex::HOST_CALLBACKS[static_cast<unsigned>(halvex::HostCallback::name)].store(callback); \
    }
HALVEX_HOST_CALLBACKS(HALVEX_DEFINE_INJECT)
#undef HALVEX_DEFINE_INJECT

HALVEX_EXPORT void inject_offset_whole_seconds(std::int32_t (*get_offset)(void)) {
    if (get_offset == nullptr) return;
    halvex::UTC_OFFSET_SECONDS.store(get_offset());
}

HALVEX_EXPORT void result_in(std::int64_t request_id, const std::uint8_t* payload, std::uint32_t len) {
    // Nothing may unwind into the host.
    try {
        halvex::deliver_result(request_id, payload, len);
    } catch (...) {
    }
}
