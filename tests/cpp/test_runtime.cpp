#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/runtime.hpp"
#include "test_link_support.hpp"

namespace halvex {
namespace {

TEST(Runtime, RunsTasksOnItsOwnWorkers) {
    Runtime rt(4);
    std::mutex m;
    std::condition_variable cv;
    std::set<std::thread::id> seen;
    int done = 0;
    for (int i = 0; i < 64; ++i) {
        rt.spawn([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard<std::mutex> lock(m);
            seen.insert(std::this_thread::get_id());
            ++done;
            cv.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done == 64; });
    EXPECT_LE(seen.size(), 4u);
    EXPECT_EQ(seen.count(std::this_thread::get_id()), 0u);
}

TEST(Runtime, ATaskThatThrowsDoesNotStopTheWorker) {
    Runtime rt(1);
    std::atomic<bool> ran{false};
    rt.spawn([] { throw std::runtime_error("boom"); });
    rt.spawn([&] { ran = true; });
    EXPECT_TRUE(test::eventually([&] { return ran.load(); }));
}

// What the end of the process relies on: stop returns only once the task in
// progress has finished, and nothing spawned afterwards runs.
TEST(Runtime, StopWaitsForTheTaskInProgressAndRunsNothingAfter) {
    Runtime rt(2);
    std::atomic<bool> started{false}, finished{false}, late{false};
    rt.spawn([&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rt.stop();
    EXPECT_TRUE(finished);
    rt.spawn([&] { late = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(late);
    rt.stop();  // a second stop finds every worker gone
}

#ifndef _WIN32
// The child of a fork has none of the workers: stop must not wait for them
// (nor touch the context, whose locks they may have held).
TEST(Runtime, StopInAForkChildReturnsAtOnce) {
    Runtime rt(1);
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    rt.spawn([&] {
        started = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Nothing waited for, nothing touched: a stop that went on here would
        // stop the context before it waited for the workers.
        rt.stop();
        _exit(rt.context().stopped() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    release = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    rt.stop();
}
#endif

}  // namespace
}  // namespace halvex
