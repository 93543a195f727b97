/*
 * Replaces the program's allocation functions so that a test can make chosen allocations on one
 * thread fail. Every operator new, and with glibc also aligned_alloc, first asks
 * fail_this_allocation, which reads the calling thread's Armed state. fail_allocations_from sets
 * that state, and stop_failing_allocations or the FailingAllocation destructor clears its
 * countdown. Plain blocks come from malloc, and aligned ones from aligned_alloc or
 * _aligned_malloc. Each delete form returns its block through the matching release.
 */
#include "failing_allocation.hpp"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

#if defined(__GLIBC__)
#include <dlfcn.h>

#include <cerrno>
#endif

namespace halvex::test {

namespace {

// Constant-initialised, so that reading it allocates nothing.
struct Armed {
    // While above 1 it drops by one per allocation. For example, armed with 3, the first two
    // allocations pass (3 to 2, then 2 to 1) and the third fails.
    int countdown;  // 0: not armed; 1: the next allocation fails
    // Keeps countdown at 1 after the first failure, so each later allocation fails as well.
    bool every;
    // Set by the first failure and cleared only by arming again, so it survives disarming.
    bool fired;
};
// One state per thread: arming one thread leaves allocations on other threads untouched.
thread_local Armed ARMED{0, false, false};

bool fail_this_allocation() noexcept {
    Armed& a = ARMED;
    if (a.countdown == 0) return false;
    if (a.countdown > 1) {
        --a.countdown;
        return false;
    }
    // Without every, the state disarms itself after this one failure.
    if (!a.every) a.countdown = 0;
    a.fired = true;
    return true;
}

void* allocate_or_null(std::size_t n) noexcept {
    if (fail_this_allocation()) return nullptr;
    // malloc(0) may return null, which here would look like a failure, so at least one byte is
    // asked for.
    return std::malloc(n == 0 ? 1 : n);
}

void* allocate(std::size_t n) {
    void* p = allocate_or_null(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* allocate_aligned(std::size_t n, std::align_val_t a) {
    const std::size_t align = static_cast<std::size_t>(a);
    // aligned_alloc takes a size that is a multiple of the alignment. With alignment 16, n = 10
    // becomes (10 + 15) / 16 * 16 = 16, and n = 0 becomes 16.
    const std::size_t size = n == 0 ? align : (n + align - 1) / align * align;
#if defined(_WIN32)
    // _aligned_malloc does not pass through the exported aligned_alloc, so the failure is decided
    // here.
    void* p = fail_this_allocation() ? nullptr : ::_aligned_malloc(size, align);
#else
    // Counted (and failed) by the aligned_alloc below.
    void* p = std::aligned_alloc(align, size);
#endif
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Blocks from _aligned_malloc must go back through _aligned_free; elsewhere, aligned_alloc memory
// is released with free.
void free_aligned(void* p) noexcept {
#if defined(_WIN32)
    ::_aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

// Arming replaces any earlier state and clears fired; an nth of 0 leaves the thread disarmed.
void fail_allocations_from(int nth, bool and_every_later) noexcept { ARMED = Armed{nth, and_every_later, false}; }
bool stop_failing_allocations() noexcept {
    // Only the countdown is cleared; fired is reported and kept until the next arming.
    ARMED.countdown = 0;
    return ARMED.fired;
}

FailingAllocation::FailingAllocation(int nth, bool and_every_later) noexcept {
    fail_allocations_from(nth, and_every_later);
}
// Disarming on destruction keeps the arming from reaching allocations after the test's scope.
FailingAllocation::~FailingAllocation() { stop_failing_allocations(); }
bool FailingAllocation::fired() const noexcept { return ARMED.fired; }

}  // namespace halvex::test

// The program's own allocation functions, exported so that the standard
// library's compiled code uses them too and every allocation meets a release
// of the same kind.
#if defined(_WIN32)
#define HALVEX_EXPORTED
#else
// Default visibility keeps these definitions visible to the dynamic linker, so shared libraries
// bind to them.
#define HALVEX_EXPORTED __attribute__((visibility("default")))
#endif

HALVEX_EXPORTED void* operator new(std::size_t n) { return halvex::test::allocate(n); }
HALVEX_EXPORTED void* operator new[](std::size_t n) { return halvex::test::allocate(n); }
// The nothrow forms share the countdown but report a failure as null instead of std::bad_alloc.
HALVEX_EXPORTED void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return halvex::test::allocate_or_null(n);
}
HALVEX_EXPORTED void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return halvex::test::allocate_or_null(n);
}
HALVEX_EXPORTED void* operator new(std::size_t n, std::align_val_t a) { return halvex::test::allocate_aligned(n, a); }
HALVEX_EXPORTED void* operator new[](std::size_t n, std::align_val_t a) { return halvex::test::allocate_aligned(n, a); }
HALVEX_EXPORTED void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    // allocate_aligned throws std::bad_alloc on a null block; this nothrow form turns that into a
    // null return.
    try {
        return halvex::test::allocate_aligned(n, a);
    } catch (...) {
        return nullptr;
    }
}
HALVEX_EXPORTED void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
    return operator new(n, a, t);
}

// Blocks from allocate come from malloc, so every unaligned delete form releases with free,
// ignoring the size and nothrow arguments.
HALVEX_EXPORTED void operator delete(void* p) noexcept { std::free(p); }
HALVEX_EXPORTED void operator delete[](void* p) noexcept { std::free(p); }
HALVEX_EXPORTED void operator delete(void* p, std::size_t) noexcept { std::free(p); }
HALVEX_EXPORTED void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
HALVEX_EXPORTED void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
HALVEX_EXPORTED void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Aligned forms go through free_aligned to meet the allocator that allocate_aligned used.
HALVEX_EXPORTED void operator delete(void* p, std::align_val_t) noexcept { halvex::test::free_aligned(p); }
HALVEX_EXPORTED void operator delete[](void* p, std::align_val_t) noexcept { halvex::test::free_aligned(p); }
HALVEX_EXPORTED void operator delete(void* p, std::size_t, std::align_val_t) noexcept { halvex::test::free_aligned(p); }
HALVEX_EXPORTED void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    halvex::test::free_aligned(p);
}
HALVEX_EXPORTED void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    halvex::test::free_aligned(p);
}
HALVEX_EXPORTED void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    halvex::test::free_aligned(p);
}

#if defined(__GLIBC__)
// In front of the C library's (or a sanitizer's) own.
extern "C" HALVEX_EXPORTED void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    using Fn = void* (*)(std::size_t, std::size_t);
    // Looked up once: RTLD_NEXT finds the next aligned_alloc in search order, the one this
    // definition shadows.
    static const Fn next = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "aligned_alloc"));
    if (halvex::test::fail_this_allocation()) {
        // Fails the way aligned_alloc does on exhausted memory, with ENOMEM in errno.
        errno = ENOMEM;
        return nullptr;
    }
    return next(alignment, size);
}
#endif
