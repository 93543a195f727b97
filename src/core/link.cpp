#include "core/link.hpp"

namespace halvex {

void spawn_pipe_link() {
    // The link task is not connected yet; start-up goes on without a terminal.
}

}  // namespace halvex
