#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "core/runtime.hpp"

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
    for (int i = 0; i < 1000 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace halvex
