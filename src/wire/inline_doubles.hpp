// A list of doubles that holds up to INLINE values inside itself, with their
// count, and moves to the heap only when it grows past them: the depth lists
// of a tick (prices and volumes of five levels each) then take no allocation
// of their own, which in a large reply is millions of allocations saved when
// it is decoded and again when its records are dropped. Any length is still
// held: a list grows as a std::vector does once it is on the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <stdexcept>

namespace halvex::wire {

class InlineDoubles {
public:
    using value_type = double;
    static constexpr std::size_t INLINE = 5;

    InlineDoubles() noexcept : local_{} {}
    InlineDoubles(std::initializer_list<double> values) : InlineDoubles() { assign(values.begin(), values.end()); }
    InlineDoubles(const InlineDoubles& other) : InlineDoubles() { assign(other.begin(), other.end()); }
    InlineDoubles(InlineDoubles&& other) noexcept : InlineDoubles() { take(other); }
    InlineDoubles& operator=(const InlineDoubles& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    InlineDoubles& operator=(InlineDoubles&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~InlineDoubles() { release(); }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // True while the values are held inside (no allocation).
    bool is_inline() const noexcept { return capacity_ == INLINE; }

    double* data() noexcept { return is_inline() ? local_ : heap_; }
    const double* data() const noexcept { return is_inline() ? local_ : heap_; }
    double* begin() noexcept { return data(); }
    double* end() noexcept { return data() + size_; }
    const double* begin() const noexcept { return data(); }
    const double* end() const noexcept { return data() + size_; }
    double& operator[](std::size_t i) noexcept { return data()[i]; }
    const double& operator[](std::size_t i) const noexcept { return data()[i]; }

    void clear() noexcept { size_ = 0; }

    void reserve(std::size_t n) {
        if (n <= capacity_) return;
        if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("InlineDoubles::reserve");
        auto* fresh = static_cast<double*>(::operator new(n * sizeof(double)));
        if (size_ > 0) std::memcpy(fresh, data(), size_ * sizeof(double));
        free_heap();
        heap_ = fresh;
        capacity_ = static_cast<std::uint32_t>(n);
    }

    // New values are 0.0.
    void resize(std::size_t n) {
        if (n > capacity_) reserve(std::max(n, 2 * static_cast<std::size_t>(capacity_)));
        if (n > size_) std::fill(data() + size_, data() + n, 0.0);
        size_ = static_cast<std::uint32_t>(n);
    }

    void push_back(double value) {
        if (size_ == capacity_) reserve(2 * static_cast<std::size_t>(capacity_));
        data()[size_++] = value;
    }

    void assign(const double* first, const double* last) {
        const auto n = static_cast<std::size_t>(last - first);
        if (n > capacity_) {
            clear();
            reserve(n);
        }
        if (n > 0) std::memmove(data(), first, n * sizeof(double));
        size_ = static_cast<std::uint32_t>(n);
    }

    friend bool operator==(const InlineDoubles& a, const InlineDoubles& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void free_heap() noexcept {
        if (!is_inline()) ::operator delete(heap_);
    }
    void release() noexcept {
        free_heap();
        capacity_ = INLINE;
        size_ = 0;
    }
    // Leaves other empty and inline; this must hold nothing on the heap.
    void take(InlineDoubles& other) noexcept {
        size_ = other.size_;
        capacity_ = other.capacity_;
        if (other.is_inline()) {
            std::memcpy(local_, other.local_, sizeof local_);
        } else {
            heap_ = other.heap_;
            other.capacity_ = INLINE;
        }
        other.size_ = 0;
    }

    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = INLINE;  // INLINE: the values are in local_
    union {
        double local_[INLINE];
        double* heap_;
    };
};

}  // namespace halvex::wire
