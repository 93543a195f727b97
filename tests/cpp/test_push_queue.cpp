// The push queues: order, the single-step drain, putting a drain back, and a
// writer racing two readers without an entry lost or handed out twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/push_queue.hpp"

namespace halvex {
namespace {

using Queue = PushQueue<std::string>;

std::vector<std::string> values(const Queue::Batch& batch) { return {batch.begin(), batch.end()}; }

void append(Queue& q, std::string v) { q.append(Queue::Entry(std::move(v))); }

TEST(PushQueue, KeepsArrivalOrderAndDrainsInOneStep) {
    Queue q;
    EXPECT_EQ(q.pop(), std::nullopt);
    EXPECT_TRUE(q.take_all().empty());
    for (const char* v : {"a", "b", "c", "d"}) append(q, v);
    EXPECT_EQ(q.pop(), "a");
    EXPECT_EQ(q.size(), 3u);
    EXPECT_EQ(values(q.take_all()), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(q.size(), 0u);
    EXPECT_TRUE(q.take_all().empty());
}

TEST(PushQueue, EntriesPutBackGoBeforeThoseQueuedMeanwhile) {
    Queue q;
    append(q, "1");
    append(q, "2");
    Queue::Batch taken = q.take_all();
    append(q, "3");
    q.put_back(std::move(taken));
    EXPECT_TRUE(taken.empty());
    append(q, "4");
    EXPECT_EQ(values(q.take_all()), (std::vector<std::string>{"1", "2", "3", "4"}));
    q.put_back(Queue::Batch{});
    append(q, "5");
    q.clear();
    EXPECT_EQ(q.size(), 0u);
}

TEST(PushQueue, ReadersRacingTheWriterSeeEveryEntryOnce) {
    constexpr std::int64_t N = 200000;
    PushQueue<std::int64_t> q;
    std::atomic<bool> done{false};
    std::vector<std::int64_t> drained;
    std::vector<std::int64_t> popped;
    std::thread writer([&] {
        for (std::int64_t i = 0; i < N; ++i) q.append(PushQueue<std::int64_t>::Entry(i));
        done = true;
    });
    // One reader drains whole lists (and now and then puts one back, as a
    // failed drain does); the other takes single entries.
    std::thread drainer([&] {
        for (int turn = 0; !done || q.size() > 0; ++turn) {
            PushQueue<std::int64_t>::Batch batch = q.take_all();
            if (turn % 7 == 3) {
                q.put_back(std::move(batch));
                continue;
            }
            drained.insert(drained.end(), batch.begin(), batch.end());
        }
    });
    for (;;) {
        if (auto v = q.pop()) {
            popped.push_back(*v);
        } else if (done && q.size() == 0) {
            break;
        }
    }
    writer.join();
    drainer.join();
    for (auto v : q.take_all()) drained.push_back(v);
    // The drains came in arrival order (the entries put back went ahead of
    // later ones); together the readers saw every entry exactly once.
    EXPECT_TRUE(std::is_sorted(drained.begin(), drained.end()));
    std::vector<char> seen(N, 0);
    for (auto v : drained) ++seen[v];
    for (auto v : popped) ++seen[v];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), N);
}

}  // namespace
}  // namespace halvex
