#include "core/outgoing.hpp"

#include <cstdint>
#include <optional>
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
    // What moves: the writer's own count, and, where the system tells it,
    // what the terminal has yet to read of the pipe.
    std::uint64_t progress = writer.progress();
    std::optional<std::size_t> unread = writer.unread_by_terminal();
    for (;;) {
        // Settled first: the log chain's last line has been through the
        // writer by then, and a slot found idle after it holds no frame
        // part-way.
        if (log_channel_settled() && writer.clear_when_idle()) return true;
        const Clock::time_point now = Clock::now();
        const std::uint64_t now_progress = writer.progress();
        const std::optional<std::size_t> now_unread = writer.unread_by_terminal();
        if (now_progress != progress || now_unread != unread) {
            progress = now_progress;
            unread = now_unread;
            moved_at = now;
        }
        if (now - moved_at >= stall_bound || now - start >= cap) break;
        std::this_thread::sleep_for(OUTGOING_SLICE);
    }
    writer.clear();
    return false;
}

}  // namespace halvex
