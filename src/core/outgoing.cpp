#include "core/outgoing.hpp"

#include <thread>

#include "core/link.hpp"
#include "core/logging.hpp"
#include "core/pipe_writer.hpp"

namespace halvex {

namespace {
// How often the wait looks again.
constexpr std::chrono::milliseconds OUTGOING_SLICE{10};
}  // namespace

bool finish_outgoing(std::chrono::milliseconds stall_bound, std::chrono::milliseconds cap) noexcept {
    if (link_forgotten()) return true;
    PipeWriter& writer = pipe_writer();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point moved_at = start;
    PipeWriter::Motion last = writer.motion();
    for (;;) {
        // Settled first: the log chain's last line has been through the
        // writer by then, and a slot found idle after it holds no frame
        // part-way.
        if (log_channel_settled() && writer.clear_when_idle()) return true;
        const Clock::time_point now = Clock::now();
        if (const PipeWriter::Motion motion = writer.motion(); motion != last) {
            last = motion;
            moved_at = now;
        }
        if (now - moved_at >= stall_bound || now - start >= cap) break;
        std::this_thread::sleep_for(OUTGOING_SLICE);
    }
    writer.clear();
    return false;
}

}  // namespace halvex
