#include "core/call_wait.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "core/pending_calls.hpp"
#include "core/pipe_writer.hpp"
#include "platform/process.hpp"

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

// Runs step with the host let go, one slice at a time, until it returns true;
// between slices, with the host back, asks it whether the wait is to be
// given up, and then runs abandon and throws CallAbandoned.
//
// What the host runs between slices may fork (a signal handler), and the
// child carries on from here: false then. Its wait could only be ended by the
// parent's runtime and link, which the child has not got, and what the call
// holds (its frame in the writer, its slot, its registry entry) is the
// parent's threads' to finish, behind locks they may have held at the fork:
// nothing of it is touched, not even to give the call up.
template <class Step, class Abandon>
bool wait_in_slices(Step&& step, Abandon&& abandon) {
    const CallWaitHooks* hooks = CALL_WAIT_HOOKS.load(std::memory_order_acquire);
    const long process = current_process();
    for (;;) {
        {
            HostSuspended suspended(hooks);
            if (step()) return true;
        }
        const bool given_up = hooks != nullptr && hooks->give_up();
        if (current_process() != process) {
            if (given_up) throw CallAbandoned{};
            return false;
        }
        if (given_up) {
            abandon();
            throw CallAbandoned{};
        }
    }
}

// The end of a call whose wait found itself in a fork child.
ReplySlot::Taken not_connected() { return ReplySlot::Taken{Status::failure(NOT_CONNECTED_TEXT), nullptr}; }

// A frame on its way out, as the thread that sends it waits for it.
class Outgoing {
public:
    Outgoing(PipeWriter& writer, Frame frame) : writer_(writer), frame_(std::move(frame)) {}

    // One slice of the wait, the frame handed in on the first: true once its
    // write has ended.
    bool ended_within(std::chrono::milliseconds slice) {
        if (!pending_) pending_ = writer_.start_write(std::move(frame_));
        return pending_->wait_for(slice);
    }
    bool ok() const { return pending_ != nullptr && pending_->ok(); }
    // Given up: the frame is taken back if it is still in line; one being
    // written goes on, since cutting it would break the stream.
    void withdraw() {
        if (pending_ != nullptr) writer_.withdraw(*pending_);
    }

private:
    PipeWriter& writer_;
    Frame frame_;
    std::shared_ptr<PipeWriter::Pending> pending_;
};

}  // namespace

void set_call_wait_hooks(const CallWaitHooks* hooks) noexcept {
    CALL_WAIT_HOOKS.store(hooks, std::memory_order_release);
}

ReplySlot::Taken wait_for_reply(ReplySlot& slot, std::uint64_t id) {
    // Nothing will wait for the reply any more once the call is given up:
    // when it comes it finds no handler and is dropped; one already being
    // handled completes the slot, which goes with the last reference.
    if (!wait_in_slices([&] { return slot.wait_for(CALL_WAIT_SLICE); }, [&] { withdraw_pending_call(id); })) {
        return not_connected();
    }
    return slot.wait();
}

ReplySlot::Taken send_and_wait_for_reply(ReplySlot& slot, std::uint64_t id, PipeWriter& writer, Frame frame) {
    Outgoing out(writer, std::move(frame));
    bool written = false;
    const bool here = wait_in_slices(
        [&] {
            if (!written) {
                if (!out.ended_within(CALL_WAIT_SLICE)) return false;
                written = true;
                // The same road as a reply: a short task fails the call
                // through the registry (unless the end of the link has).
                if (!out.ok()) fail_pending_not_connected(id);
            }
            return slot.wait_for(CALL_WAIT_SLICE);
        },
        [&] {
            if (!written) out.withdraw();
            withdraw_pending_call(id);
        });
    if (!here) return not_connected();
    return slot.wait();
}

bool write_with_host_let_go(PipeWriter& writer, Frame frame) {
    Outgoing out(writer, std::move(frame));
    if (!wait_in_slices([&] { return out.ended_within(CALL_WAIT_SLICE); }, [&] { out.withdraw(); })) return false;
    return out.ok();
}

void sleep_with_host_let_go(std::chrono::milliseconds duration) {
    // The host is asked after the last slice too: a signal that came during
    // it ends the sleep.
    // In a fork child it simply ends: the next call there is refused.
    std::chrono::milliseconds left = duration;
    (void)wait_in_slices(
        [&] {
            if (left.count() <= 0) return true;
            const std::chrono::milliseconds slice = std::min(left, CALL_WAIT_SLICE);
            std::this_thread::sleep_for(slice);
            left -= slice;
            return false;
        },
        [] {});
}

}  // namespace halvex
