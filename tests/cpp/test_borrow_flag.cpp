/*
 * Checks BorrowFlag through BorrowGuard. Any number of shared borrows may be held at once, an
 * exclusive one only on a free flag, and a refusal changes nothing. The guard gives its borrow
 * back on release, at scope exit, when unwinding, and when it takes a new borrow. state() reads
 * the shared count, BorrowFlag::EXCLUSIVE while written, or 0 when free. The last test drives one
 * flag from four threads and checks that a writer never overlaps anyone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/records/borrow.hpp"

namespace halvex::records {
namespace {

TEST(BorrowFlag, SharedBorrowsCountAndRefuseTheWriter) {
    BorrowFlag flag;
    BorrowGuard a, b;
    ASSERT_TRUE(a.share(flag));
    ASSERT_TRUE(b.share(flag));
    EXPECT_EQ(flag.state(), 2u);

    BorrowGuard writer;
    EXPECT_FALSE(writer.exclusive(flag));  // "Already borrowed"
    EXPECT_FALSE(writer.holds());
    EXPECT_EQ(flag.state(), 2u);

    // With one reader left the writer is still refused; only after both are released does the
    // exclusive borrow succeed.
    a.release();
    EXPECT_FALSE(writer.exclusive(flag));
    b.release();
    EXPECT_TRUE(writer.exclusive(flag));
    EXPECT_EQ(flag.state(), BorrowFlag::EXCLUSIVE);
}

TEST(BorrowFlag, ExclusiveBorrowRefusesEveryOtherBorrow) {
    BorrowFlag flag;
    {
        BorrowGuard writer;
        ASSERT_TRUE(writer.exclusive(flag));
        BorrowGuard reader, second;
        EXPECT_FALSE(reader.share(flag));       // "Already mutably borrowed"
        EXPECT_FALSE(second.exclusive(flag));   // "Already borrowed"
        EXPECT_EQ(flag.state(), BorrowFlag::EXCLUSIVE);
    }
    // Leaving the scope released the writer's borrow; the refused guards held nothing to give
    // back.
    EXPECT_EQ(flag.state(), 0u);  // the guard gave it back
}

TEST(BorrowFlag, RefusalThroughAHoldingGuardKeepsItsBorrow) {
    BorrowFlag flag;
    BorrowGuard guard;
    ASSERT_TRUE(guard.share(flag));
    EXPECT_FALSE(guard.exclusive(flag));  // refused: the shared borrow stays held
    EXPECT_TRUE(guard.holds());
    EXPECT_EQ(flag.state(), 1u);
}

TEST(BorrowFlag, NewBorrowThroughAGuardGivesTheEarlierOneBack) {
    BorrowFlag first, second;
    BorrowGuard guard;
    ASSERT_TRUE(guard.exclusive(first));
    ASSERT_TRUE(guard.share(second));
    EXPECT_EQ(first.state(), 0u);
    EXPECT_EQ(second.state(), 1u);
    // Borrowing the same flag again leaves a single count, 1, not 2.
    ASSERT_TRUE(guard.share(second));  // same flag again: taken, then the old one given back
    EXPECT_EQ(second.state(), 1u);
}

TEST(BorrowFlag, GuardGivesBackWhenUnwinding) {
    BorrowFlag flag;
    try {
        BorrowGuard guard;
        ASSERT_TRUE(guard.exclusive(flag));
        // The throw leaves the scope by unwinding, and the guard's destructor still returns the
        // exclusive borrow.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(flag.state(), 0u);
}

TEST(BorrowFlag, ConcurrentBorrowsNeverOverlapAWriter) {
    BorrowFlag flag;
    std::atomic<int> writers{0};
    std::atomic<int> readers{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                BorrowGuard guard;
                // In one iteration of three a thread tries to write; adding t shifts which
                // iterations those are on each thread.
                if ((i + t) % 3 == 0) {
                    if (!guard.exclusive(flag)) continue;
                    // fetch_add returns the earlier count, so any other writer or reader inside at
                    // that moment marks an overlap.
                    if (writers.fetch_add(1) != 0 || readers.load() != 0) overlap = true;
                    writers.fetch_sub(1);
                } else {
                    // A refused borrow just skips the iteration; a granted one is given back when
                    // the guard leaves scope at the end of it.
                    if (!guard.share(flag)) continue;
                    readers.fetch_add(1);
                    if (writers.load() != 0) overlap = true;
                    readers.fetch_sub(1);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(flag.state(), 0u);  // no count lost
}

}  // namespace
}  // namespace halvex::records
