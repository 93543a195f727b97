// Allocation failures on demand, for the paths that must survive them. The
// test program allocates through its own operator new (and, with glibc,
// aligned_alloc, where asio takes its handlers' memory from); a thread armed
// here sees its n-th allocation from then on fail with std::bad_alloc (or a
// null aligned_alloc), optionally with every later one.
#pragma once

namespace halvex::test {

class FailingAllocation {
public:
    // nth = 1: the thread's next allocation fails.
    explicit FailingAllocation(int nth, bool and_every_later = false) noexcept;
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // True once an allocation has failed on this thread since arming.
    bool fired() const noexcept;
};

// Arms or disarms the calling thread without an object (for a thread the
// test does not run code on directly, from a task or callback of its own).
// Disarming tells whether an allocation failed there since arming.
void fail_allocations_from(int nth, bool and_every_later) noexcept;
bool stop_failing_allocations() noexcept;

}  // namespace halvex::test
