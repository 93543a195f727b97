// How a calling thread waits for the reply of its remote call.
//
// By default it sleeps until its reply slot is done. A host whose threads
// share a lock that others need while one of them waits (the interpreter)
// installs hooks: the thread lets go of the host before it blocks, takes it
// back after, and between slices of the wait asks the host whether the call
// is to be given up (a signal handler that raised). A call given up is
// withdrawn from the registry, so that its late reply is dropped, and ends by
// throwing CallAbandoned: the host has already recorded why.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/reply_slot.hpp"

namespace halvex {

struct CallWaitHooks {
    // Before the thread blocks: lets go of the host; what it returns is handed
    // to resume.
    void* (*suspend)() noexcept;
    // After the wait (or a slice of it): takes the host back. Not noexcept:
    // a host that is ending may end the thread here instead (the interpreter
    // does, through a forced unwind), and that unwind must pass through every
    // frame up to the thread's start.
    void (*resume)(void* state);
    // With the host taken back, between slices: true gives the call up.
    bool (*give_up)() noexcept;
};

// How often a waiting call asks give_up.
inline constexpr std::chrono::milliseconds CALL_WAIT_SLICE{50};

// Installs the hooks (nullptr: the plain wait). Set once, at start-up.
void set_call_wait_hooks(const CallWaitHooks* hooks) noexcept;

// The end of a call its host gave up.
struct CallAbandoned {};

// Waits for the slot of the call registered under id, with the host let go,
// and moves its result out. Throws CallAbandoned, after withdrawing the call,
// when the host gives it up.
ReplySlot::Taken wait_for_reply(ReplySlot& slot, std::uint64_t id);

// Sleeps for the duration, with the host let go, asking it between slices as
// a waiting call does (a caller that polls the terminal waits so between
// two polls). Throws CallAbandoned when the host gives the wait up.
void sleep_with_host_let_go(std::chrono::milliseconds duration);

// Runs send (the write of the call's frame; nullptr: none), then waits as wait_for_reply
// does, letting go of the host once for both: the thread takes it back when
// the reply is in or a slice has passed, not between the write and the wait,
// which would queue it for the host behind the other threads only to let go
// of it again at once.
ReplySlot::Taken send_and_wait_for_reply(ReplySlot& slot, std::uint64_t id, void (*send)(void* context),
                                         void* context);

}  // namespace halvex
