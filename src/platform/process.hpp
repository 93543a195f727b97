// The identity of the running process, which a fork changes: what was made by
// one process (a runtime, the writer of a pipe) can tell the child it was
// copied into.
#pragma once

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace halvex {

// The process id; 0 where processes do not fork.
inline long current_process() noexcept {
#if defined(_WIN32)
    return 0;
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace halvex
