#include "platform/memory.hpp"

#include <cstdint>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace halvex {

#if defined(_WIN32)
// Windows would need the pages to come from VirtualAlloc of our own; the
// heap's are left as they are.
void release_pages(const void*, const void*) noexcept {}
#else
void release_pages(const void* first, const void* last) noexcept {
    static const std::uintptr_t PAGE = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(first) + PAGE - 1) & ~(PAGE - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(last) & ~(PAGE - 1);
    if (end <= begin) return;
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}
#endif

}  // namespace halvex
