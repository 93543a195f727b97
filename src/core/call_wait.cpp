#include "core/call_wait.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "core/pending_calls.hpp"

namespace halvex {

namespace {

std::atomic<const CallWaitHooks*> CALL_WAIT_HOOKS{nullptr};

// Lets go of the host for as long as it lives.
class HostSuspended {
public:
    explicit HostSuspended(const CallWaitHooks* hooks) noexcept : hooks_(hooks) {
        if (hooks_ != nullptr) state_ = hooks_->suspend();
    }
    // May end the thread (see CallWaitHooks::resume), so not noexcept.
    ~HostSuspended() noexcept(false) {
        if (hooks_ != nullptr) hooks_->resume(state_);
    }
    HostSuspended(const HostSuspended&) = delete;
    HostSuspended& operator=(const HostSuspended&) = delete;

private:
    const CallWaitHooks* hooks_;
    void* state_ = nullptr;
};

}  // namespace

void set_call_wait_hooks(const CallWaitHooks* hooks) noexcept {
    CALL_WAIT_HOOKS.store(hooks, std::memory_order_release);
}

ReplySlot::Taken wait_for_reply(ReplySlot& slot, std::uint64_t id) {
    return send_and_wait_for_reply(slot, id, nullptr, nullptr);
}

ReplySlot::Taken send_and_wait_for_reply(ReplySlot& slot, std::uint64_t id, void (*send)(void* context),
                                         void* context) {
    const CallWaitHooks* hooks = CALL_WAIT_HOOKS.load(std::memory_order_acquire);
    if (hooks == nullptr) {
        if (send != nullptr) send(context);
        return slot.wait();
    }
    // The wait in slices, the host let go during each; send runs at the start
    // of the first one.
    for (;;) {
        {
            HostSuspended suspended(hooks);
            if (send != nullptr) std::exchange(send, nullptr)(context);
            if (slot.wait_for(CALL_WAIT_SLICE)) break;
        }
        if (hooks->give_up()) {
            // Nothing will wait for the reply any more: when it comes it finds
            // no handler and is dropped; one already being handled completes
            // the slot, which goes with the last reference.
            withdraw_pending_call(id);
            throw CallAbandoned{};
        }
    }
    return slot.wait();
}

void sleep_with_host_let_go(std::chrono::milliseconds duration) {
    const CallWaitHooks* hooks = CALL_WAIT_HOOKS.load(std::memory_order_acquire);
    for (std::chrono::milliseconds left = duration; left.count() > 0; left -= CALL_WAIT_SLICE) {
        {
            HostSuspended suspended(hooks);
            std::this_thread::sleep_for(std::min(left, CALL_WAIT_SLICE));
        }
        if (hooks != nullptr && hooks->give_up()) throw CallAbandoned{};
    }
}

}  // namespace halvex
