// The wait of a calling thread under host hooks: the host is let go while the
// thread sleeps, asked between slices, and a call it gives up is withdrawn.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/call_wait.hpp"
#include "core/pending_calls.hpp"
#include "test_link_support.hpp"

namespace halvex {
namespace {

using test::status_section;

std::atomic<int> SUSPENDED{0};
std::atomic<int> SUSPENSIONS{0};  // how often the host was let go
std::atomic<int> ASKED{0};
std::atomic<int> GIVE_UP_AFTER{-1};  // -1: never

struct Hooks {
    static void* suspend() noexcept {
        ++SUSPENDED;
        ++SUSPENSIONS;
        return &SUSPENDED;
    }
    static void resume(void* state) noexcept {
        EXPECT_EQ(state, &SUSPENDED);
        --SUSPENDED;
    }
    static bool give_up() noexcept {
        EXPECT_EQ(SUSPENDED.load(), 0);  // asked with the host taken back
        return ++ASKED == GIVE_UP_AFTER.load();
    }
};
constexpr CallWaitHooks HOOKS{Hooks::suspend, Hooks::resume, Hooks::give_up};

struct Installed {
    explicit Installed(int give_up_after) {
        ASKED = 0;
        SUSPENSIONS = 0;
        GIVE_UP_AFTER = give_up_after;
        set_call_wait_hooks(&HOOKS);
    }
    ~Installed() { set_call_wait_hooks(nullptr); }
};

TEST(CallWait, TheHostIsLetGoWhileTheCallSleeps) {
    Installed hooks(-1);
    auto slot = new_reply_slot();
    register_pending_call(501, reply_handler(slot));
    std::thread reply([] {
        // Long enough for the waiter to ask the host a few times.
        std::this_thread::sleep_for(3 * CALL_WAIT_SLICE);
        EXPECT_EQ(SUSPENDED.load(), 1);
        dispatch_response(501, status_section(4, "late"));
    });
    ReplySlot::Taken taken = wait_for_reply(*slot, 501);
    reply.join();
    EXPECT_EQ(taken.status.err_code, 4);
    EXPECT_EQ(SUSPENDED.load(), 0);
    EXPECT_GE(ASKED.load(), 1);
}

TEST(CallWait, ACallGivenUpIsWithdrawnAndItsLateReplyDropped) {
    Installed hooks(2);
    auto slot = new_reply_slot();
    register_pending_call(502, reply_handler(slot));
    EXPECT_THROW((void)wait_for_reply(*slot, 502), CallAbandoned);
    EXPECT_EQ(SUSPENDED.load(), 0);
    EXPECT_EQ(pending_call_count(), 0u);
    dispatch_response(502, status_section(0));  // nobody waits: dropped
    EXPECT_FALSE(slot->done());
}

TEST(CallWait, TheWriteAndAPromptReplyTakeOneLettingGo) {
    Installed hooks(-1);
    auto slot = new_reply_slot();
    register_pending_call(504, reply_handler(slot));
    int sent = 0;
    ReplySlot::Taken taken = send_and_wait_for_reply(*slot, 504, [](void* context) {
        // The write runs with the host let go, and its reply comes at once.
        EXPECT_EQ(SUSPENDED.load(), 1);
        ++*static_cast<int*>(context);
        dispatch_response(504, status_section(6));
    }, &sent);
    EXPECT_EQ(taken.status.err_code, 6);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(SUSPENSIONS.load(), 1);
    EXPECT_EQ(SUSPENDED.load(), 0);
}

TEST(CallWait, WithoutHooksTheWaitIsPlain) {
    auto slot = new_reply_slot();
    register_pending_call(503, reply_handler(slot));
    dispatch_response(503, status_section(0));
    EXPECT_EQ(wait_for_reply(*slot, 503).status.err_code, 0);
}

TEST(CallWait, ASleepLetsTheHostGoAndAsksItAfterEachSlice) {
    {
        Installed hooks(-1);
        std::thread watch([] {
            std::this_thread::sleep_for(CALL_WAIT_SLICE / 2);
            EXPECT_EQ(SUSPENDED.load(), 1);
        });
        sleep_with_host_let_go(3 * CALL_WAIT_SLICE);
        watch.join();
        EXPECT_EQ(ASKED.load(), 3);
        EXPECT_EQ(SUSPENDED.load(), 0);
    }
    Installed hooks(2);
    EXPECT_THROW(sleep_with_host_let_go(10 * CALL_WAIT_SLICE), CallAbandoned);
    EXPECT_EQ(ASKED.load(), 2);
    EXPECT_EQ(SUSPENDED.load(), 0);
}

}  // namespace
}  // namespace halvex
