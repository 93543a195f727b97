// The borrow flag of a record object and the guard through which one
// operation holds a borrow of it. A conflicting borrow is refused at once,
// never waited for; the flag is only changed by atomic operations, so it needs
// no lock and no interpreter.
#pragma once

#include <atomic>
#include <cstdint>

namespace halvex::records {

// Texts of the two refusals, as the binding layer raises them.
inline constexpr const char* SHARED_REFUSED_TEXT = "Already mutably borrowed";
inline constexpr const char* EXCLUSIVE_REFUSED_TEXT = "Already borrowed";

// 0: free; 1 .. EXCLUSIVE-1: that many shared borrows; EXCLUSIVE: one writer.
class BorrowFlag {
public:
    static constexpr std::uintptr_t EXCLUSIVE = ~std::uintptr_t{0};

    // Adds a shared borrow unless the exclusive one is held. A count that
    // would reach the exclusive value is refused as well, so that it can
    // never be mistaken for a writer.
    bool try_share() noexcept {
        std::uintptr_t seen = value_.load(std::memory_order_relaxed);
        do {
            if (seen >= EXCLUSIVE - 1) return false;
        } while (!value_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed));
        return true;
    }

    // Takes the exclusive borrow only when the flag is free; one attempt.
    bool try_exclusive() noexcept {
        std::uintptr_t expected = 0;
        return value_.compare_exchange_strong(expected, EXCLUSIVE, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    void release_shared() noexcept { value_.fetch_sub(1, std::memory_order_release); }
    void release_exclusive() noexcept { value_.store(0, std::memory_order_release); }

    std::uintptr_t state() const noexcept { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uintptr_t> value_{0};
};

// Holds at most one borrow for the length of one operation and gives it back
// on every exit path. A new borrow taken through a guard that still holds one
// gives the earlier one back once the new one is in hand.
class BorrowGuard {
public:
    BorrowGuard() = default;
    BorrowGuard(const BorrowGuard&) = delete;
    BorrowGuard& operator=(const BorrowGuard&) = delete;
    ~BorrowGuard() { release(); }

    bool share(BorrowFlag& flag) noexcept {
        if (!flag.try_share()) return false;
        release();
        flag_ = &flag;
        exclusive_ = false;
        return true;
    }

    bool exclusive(BorrowFlag& flag) noexcept {
        if (!flag.try_exclusive()) return false;
        release();
        flag_ = &flag;
        exclusive_ = true;
        return true;
    }

    void release() noexcept {
        if (flag_ == nullptr) return;
        if (exclusive_) {
            flag_->release_exclusive();
        } else {
            flag_->release_shared();
        }
        flag_ = nullptr;
    }

    bool holds() const noexcept { return flag_ != nullptr; }

private:
    BorrowFlag* flag_ = nullptr;
    bool exclusive_ = false;
};

}  // namespace halvex::records
