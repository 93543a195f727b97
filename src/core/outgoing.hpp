// The end of the process's output: what the link still has to write when
// the process ends.
#pragma once

#include <chrono>

namespace halvex {

// Waits until everything still to be written has gone out: the log channel
// settled (its lines written or refused) and no frame part-way out or in line
// at the writer; then empties the writer's slot, so that no frame begins
// after and the stream ends on a frame boundary (true). Gives up once
// stall_bound has passed with nothing moving at the writer, or cap in all: a
// terminal that reads nothing, or one byte at a time, cannot hold the end up
// for longer. The slot is then emptied all the same (false). Needs nothing
// of the interpreter. In a fork child it returns at once and touches
// nothing: what is queued is the parent's.
bool finish_outgoing(std::chrono::milliseconds stall_bound, std::chrono::milliseconds cap) noexcept;

// The bounds of the module's own end: while the terminal takes what is left,
// until a second passes with nothing moving, or half a minute in all. What
// "moving" can show depends on the system (PipeWriter::motion): on Linux the
// terminal's reading, one socket buffer unit of about 36 KiB at a time; on
// Windows the writer's write steps of 64 KiB. A terminal reading steadily
// below that much a second is taken for one that stopped.
inline constexpr std::chrono::seconds OUTGOING_STALL_BOUND{1};
inline constexpr std::chrono::seconds OUTGOING_CAP{30};

}  // namespace halvex
