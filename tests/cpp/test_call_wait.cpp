// The wait of a calling thread under host hooks: the host is let go while the
// thread writes and sleeps, asked between slices, and a call it gives up is
// withdrawn, its frame too while it is still in line for the pipe.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "core/call_wait.hpp"
#include "core/frame.hpp"
#include "core/pending_calls.hpp"
#include "core/pipe_writer.hpp"
#include "test_link_support.hpp"

namespace halvex {
namespace {

using test::status_section;

std::atomic<int> SUSPENDED{0};
std::atomic<int> SUSPENSIONS{0};  // how often the host was let go
std::atomic<int> ASKED{0};
std::atomic<int> GIVE_UP_AFTER{-1};  // -1: never
std::atomic<bool> GIVE_UP_NOW{false};  // set by a test's other thread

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
        return ++ASKED == GIVE_UP_AFTER.load() || GIVE_UP_NOW.load();
    }
};
constexpr CallWaitHooks HOOKS{Hooks::suspend, Hooks::resume, Hooks::give_up};

struct Installed {
    explicit Installed(int give_up_after) {
        ASKED = 0;
        SUSPENSIONS = 0;
        GIVE_UP_AFTER = give_up_after;
        GIVE_UP_NOW = false;
        set_call_wait_hooks(&HOOKS);
    }
    ~Installed() { set_call_wait_hooks(nullptr); }
};

// Looks once in each letting go of the host until a look finds it let go (a
// look may fall between two slices, with the host taken back): false if 20
// looks did not, or the host was not let go again within 10 s.
bool seen_let_go() {
    int seen = 0;  // lettings go so far
    for (int look = 0; look < 20; ++look) {
        if (!test::eventually([seen] { return SUSPENSIONS.load() > seen; })) return false;
        seen = SUSPENSIONS.load();
        if (SUSPENDED.load() == 1) return true;
    }
    return false;
}

TEST(CallWait, TheHostIsLetGoWhileTheCallSleeps) {
    Installed hooks(-1);
    auto slot = new_reply_slot();
    register_pending_call(501, reply_handler(slot));
    std::thread reply([] {
        // Sent once the waiter has asked the host, then been seen letting it
        // go again.
        EXPECT_TRUE(test::eventually([] { return ASKED.load() >= 1; }));
        EXPECT_TRUE(seen_let_go());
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

Frame frame_of(std::uint64_t id, std::size_t len = 10) { return *new_frame(len, FRAME_REMOTE_CALL, id); }

std::uint64_t id_of(const std::optional<test::Bytes>& frame) {
    return frame ? read_frame_header(frame->data()).id : 0;
}

TEST(CallWait, TheWriteAndAPromptReplyTakeOneLettingGo) {
    test::WiredWriter terminal{2};
    Installed hooks(-1);
    auto slot = new_reply_slot();
    register_pending_call(504, reply_handler(slot));
    std::thread answer([&] {
        // The frame is read while the host is let go, and answered at once.
        EXPECT_EQ(id_of(terminal.pipe.recv_frame()), 504u);
        EXPECT_EQ(SUSPENDED.load(), 1);
        dispatch_response(504, status_section(6));
    });
    ReplySlot::Taken taken = send_and_wait_for_reply(*slot, 504, terminal.writer, frame_of(504));
    answer.join();
    EXPECT_EQ(taken.status.err_code, 6);
    EXPECT_EQ(SUSPENSIONS.load(), 1);
    EXPECT_EQ(SUSPENDED.load(), 0);
}

TEST(CallWait, AWriteGivenUpWhileInLineTakesItsFrameBack) {
    // Nobody reads: a large frame is stuck part-way, and what follows waits
    // in line behind it until the host gives it up.
    test::WiredWriter terminal{2};
    auto stuck = terminal.writer.start_write(frame_of(600, 32u << 20));
    {
        Installed hooks(2);
        auto slot = new_reply_slot();
        register_pending_call(601, reply_handler(slot));
        EXPECT_THROW((void)send_and_wait_for_reply(*slot, 601, terminal.writer, frame_of(601)), CallAbandoned);
        EXPECT_EQ(pending_call_count(), 0u);
        EXPECT_EQ(SUSPENDED.load(), 0);
    }
    {
        Installed hooks(2);
        EXPECT_THROW((void)write_with_host_let_go(terminal.writer, frame_of(602)), CallAbandoned);
        EXPECT_EQ(SUSPENDED.load(), 0);
    }
    // The terminal reads again: the stuck frame whole, then the next one;
    // neither frame given up ever went out.
    std::thread reader([&] {
        EXPECT_EQ(id_of(terminal.pipe.recv_frame()), 600u);
        EXPECT_EQ(id_of(terminal.pipe.recv_frame()), 603u);
    });
    {
        Installed hooks(-1);
        EXPECT_TRUE(write_with_host_let_go(terminal.writer, frame_of(603)));
    }
    reader.join();
    EXPECT_TRUE(stuck->wait());
}

TEST(CallWait, WithoutHooksTheWaitIsPlain) {
    auto slot = new_reply_slot();
    register_pending_call(503, reply_handler(slot));
    dispatch_response(503, status_section(0));
    EXPECT_EQ(wait_for_reply(*slot, 503).status.err_code, 0);
}

TEST(CallWait, ASleepLetsTheHostGoAndAsksItAfterEachSlice) {
    {
        // A watcher sees the host let go, then has the sleep given up.
        Installed hooks(-1);
        std::thread watch([] {
            EXPECT_TRUE(seen_let_go());
            GIVE_UP_NOW = true;
        });
        EXPECT_THROW(sleep_with_host_let_go(std::chrono::seconds(30)), CallAbandoned);
        watch.join();
        EXPECT_EQ(SUSPENDED.load(), 0);
    }
    {
        Installed hooks(-1);
        sleep_with_host_let_go(3 * CALL_WAIT_SLICE);
        EXPECT_EQ(ASKED.load(), 3);
        EXPECT_EQ(SUSPENDED.load(), 0);
    }
    Installed hooks(2);
    EXPECT_THROW(sleep_with_host_let_go(10 * CALL_WAIT_SLICE), CallAbandoned);
    EXPECT_EQ(ASKED.load(), 2);
    EXPECT_EQ(SUSPENDED.load(), 0);
}

#if !defined(_WIN32)
// A host that forks on its second ask, as a signal handler may: the child
// carries on inside the wait, the parent gives the call up once the child
// has exited, with its status kept (a child still inside after 10 s is
// killed, so that the test fails instead of hanging).
std::atomic<pid_t> FORKED{-1};
int CHILD_STATUS = -1;
std::chrono::steady_clock::time_point FORKED_AT;

struct ForkingHooks {
    static void* suspend() noexcept { return nullptr; }
    static void resume(void*) noexcept {}
    static bool give_up() noexcept {
        if (++ASKED == 2) {
            FORKED_AT = std::chrono::steady_clock::now();
            FORKED = ::fork();
            return false;
        }
        const pid_t child = FORKED.load();
        if (child <= 0) return false;
        if (std::chrono::steady_clock::now() - FORKED_AT > std::chrono::seconds(10)) ::kill(child, SIGKILL);
        return ::waitpid(child, &CHILD_STATUS, WNOHANG) == child;
    }
};
constexpr CallWaitHooks FORKING{ForkingHooks::suspend, ForkingHooks::resume, ForkingHooks::give_up};

TEST(CallWait, AForkChildLeavesItsParentsCallAtOnceAndWritesNothing) {
    struct Case {
        const char* what;
        bool stuck_ahead;  // a frame stuck part-way before the call's own
        std::size_t size;  // of the call's frame
        std::vector<std::uint64_t> read;  // what the terminal then finds
    };
    const Case cases[] = {
        {"its frame part-way out", false, 32u << 20, {700}},
        {"its frame in line", true, 10, {600}},
        {"its frame written, no reply yet", false, 10, {700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WiredWriter terminal{2};
        std::shared_ptr<PipeWriter::Pending> ahead;
        if (c.stuck_ahead) ahead = terminal.writer.start_write(frame_of(600, 32u << 20));
        ASKED = 0;
        FORKED = -1;
        CHILD_STATUS = -1;
        set_call_wait_hooks(&FORKING);
        auto slot = new_reply_slot();
        register_pending_call(700, reply_handler(slot));
        bool abandoned = false;
        try {
            ReplySlot::Taken taken = send_and_wait_for_reply(*slot, 700, terminal.writer, frame_of(700, c.size));
            if (FORKED.load() == 0) {
                // The child: out of the call at once, as not connected.
                ::_exit(taken.status.err_msg == NOT_CONNECTED_TEXT ? 0 : 1);
            }
        } catch (const CallAbandoned&) {
            abandoned = true;
        }
        set_call_wait_hooks(nullptr);
        ASSERT_GT(FORKED.load(), 0);
        EXPECT_TRUE(abandoned);
        EXPECT_TRUE(WIFEXITED(CHILD_STATUS) && WEXITSTATUS(CHILD_STATUS) == 0) << CHILD_STATUS;
        // Only the parent's frames reach the terminal, whole; the one given
        // up while in line is not among them.
        std::vector<std::uint64_t> read;
        std::thread reader([&] {
            for (std::size_t i = 0; i < c.read.size(); ++i) {
                auto f = terminal.pipe.recv_frame();
                if (!f) return;
                read.push_back(read_frame_header(f->data()).id);
            }
        });
        EXPECT_TRUE(terminal.writer.write(frame_of(701).data()));
        reader.join();
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(id_of(terminal.pipe.recv_frame()), 701u);
        if (ahead) {
            EXPECT_TRUE(ahead->wait());
        }
    }
}
#endif

}  // namespace
}  // namespace halvex
