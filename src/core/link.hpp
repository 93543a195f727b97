// The terminal pipe link.
#pragma once

namespace halvex {

// Starts the link task on RUNTIME and blocks until it has placed the writer
// pipe in the writer slot or stopped.
void spawn_pipe_link();

}  // namespace halvex
