/*
 * Tests InlineDoubles, a list of doubles that keeps up to five values inside the object and moves
 * them to the heap at the sixth. The tests check growth, resize filling with zeros and cutting
 * from the end, copies, moves, assign, and that a moved-from list is empty and usable again.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "wire/inline_doubles.hpp"

namespace halvex::wire {
namespace {

// Copies the list into a vector so it can be compared with EXPECT_EQ.
std::vector<double> values(const InlineDoubles& list) { return {list.begin(), list.end()}; }

TEST(InlineDoubles, HoldsFiveInsideAndAnyNumberOnTheHeap) {
    InlineDoubles list;
    for (int i = 0; i < 5; ++i) list.push_back(i);
    EXPECT_TRUE(list.is_inline());
    // The sixth value is where storage leaves the object.
    list.push_back(5);
    EXPECT_FALSE(list.is_inline());
    for (int i = 6; i < 40; ++i) list.push_back(i);
    ASSERT_EQ(list.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(list[i], i);

    InlineDoubles resized;
    resized.push_back(7);
    // Growing fills new places with 0, and shrinking keeps the first values.
    resized.resize(9);
    EXPECT_EQ(values(resized), (std::vector<double>{7, 0, 0, 0, 0, 0, 0, 0, 0}));
    resized.resize(2);
    EXPECT_EQ(values(resized), (std::vector<double>{7, 0}));
}

TEST(InlineDoubles, CopiesAndMovesKeepValuesAndLeaveTheSourceUsable) {
    // Sizes cover empty, partly inline, exactly full inline (5), one past (6), and well onto the
    // heap. Each one is assigned over targets of 7 or 8 values, which are already on the heap.
    for (const std::size_t n : {0u, 3u, 5u, 6u, 17u}) {
        SCOPED_TRACE(n);
        InlineDoubles a;
        for (std::size_t i = 0; i < n; ++i) a.push_back(0.5 * static_cast<double>(i));
        const std::vector<double> expected = values(a);

        InlineDoubles copy(a);
        EXPECT_EQ(values(copy), expected);
        InlineDoubles assigned{1, 2, 3, 4, 5, 6, 7};
        assigned = a;
        EXPECT_EQ(values(assigned), expected);

        InlineDoubles moved(std::move(a));
        EXPECT_EQ(values(moved), expected);
        EXPECT_TRUE(a.empty());
        a.push_back(9);  // a moved-from list takes values again
        EXPECT_EQ(values(a), std::vector<double>{9});

        InlineDoubles target{1, 2, 3, 4, 5, 6, 7, 8};
        target = std::move(moved);
        EXPECT_EQ(values(target), expected);
        EXPECT_TRUE(target == copy);
    }
}

TEST(InlineDoubles, AssignReplacesWhateverWasHeld) {
    const double many[] = {1, 2, 3, 4, 5, 6, 7};
    InlineDoubles list{9};
    list.assign(many, many + 7);
    EXPECT_EQ(values(list), std::vector<double>(many, many + 7));
    list.assign(many + 5, many + 7);
    EXPECT_EQ(values(list), (std::vector<double>{6, 7}));
    // An empty range leaves the list empty, whatever it held before.
    list.assign(many, many);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace halvex::wire
