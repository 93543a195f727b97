#include "core/logging.hpp"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "core/dates.hpp"
#include "core/frame.hpp"
#include "core/internal_error.hpp"
#include "core/link.hpp"
#include "core/log_line.hpp"
#include "core/pipe_writer.hpp"
#include "core/request_id.hpp"
#include "core/runtime.hpp"

namespace halvex {

namespace {

constexpr std::string_view LEVEL_NAMES[] = {"TRACE", "DEBUG", " INFO", " WARN", "ERROR"};

// The log channel: the lines to send, first in first out, with no bound:
// texts from log.output and the module's own event lines, in the order they
// were made, so that the lines of one thread reach the terminal in its
// order. Its receiving end is the forwarding chain below, which runs on
// CALL_RUNTIME once init_logging has started it.
struct LogChannel {
    std::mutex lock;
    std::deque<std::string> texts;  // payloads, newline included
    bool started = false;  // init_logging has run
    bool sending = false;  // a text is on its way to the pipe
};

LogChannel& log_channel() {
    static LogChannel* LOG_CHANNEL = new LogChannel();  // lives until the process ends
    return *LOG_CHANNEL;
}

// The log subscriber: installed once, its level written before installation
// and only read afterwards.
std::atomic<bool> SUBSCRIBER_INSTALLED{false};
std::atomic<unsigned> CONFIGURED_RANK{static_cast<unsigned>(LogLevel::Info)};

// Hands one text to the writer as a frame of type 5001; done runs once the
// frame is written or refused (no connection, or the link is gone: it is
// dropped without a report). False, with done not run, when the text could
// not be handed in at all: longer than a frame can say, or no memory for its
// frame.
bool send_log_record(const std::string& text, PipeWriter::Done done) noexcept {
    try {
        std::optional<Frame> frame = new_frame(text.size(), FRAME_LOG_RECORD, new_request_id(NODE_NUMBER));
        if (!frame) return false;
        if (!text.empty()) std::memcpy(frame_body_mut(*frame).data(), text.data(), text.size());
        // Takes the frame and done without failing: from here done runs.
        async_write_frame(std::move(*frame), std::move(done));
        return true;
    } catch (...) {
        return false;
    }
}

void forward_next();

// Starts the chain's next turn; false when it cannot be started (for want of
// memory).
bool spawn_turn() noexcept {
    try {
        call_runtime().spawn(forward_next);
        return true;
    } catch (...) {
        return false;
    }
}

// The chain stops: with nothing left to send, or because its next turn could
// not be started. What is still in the channel then waits for the next line
// queued (or the next look at whether the channel has settled) to start it
// again: nothing is lost. The caller holds the channel lock.
void stop_chain(LogChannel& channel) noexcept { channel.sending = false; }

// Starts the forwarding chain when it is idle and has work. The caller holds
// the channel lock.
void wake_forwarder(LogChannel& channel) noexcept {
    if (!channel.started || channel.sending || channel.texts.empty()) return;
    channel.sending = true;
    if (!spawn_turn()) stop_chain(channel);
}

void next_turn() noexcept {
    if (spawn_turn()) return;
    LogChannel& channel = log_channel();
    std::lock_guard<std::mutex> guard(channel.lock);
    stop_chain(channel);
}

// One turn of the log forward task: the oldest text goes out, and the next
// turn starts only when its write has completed, so texts leave in the order
// they were queued, one at a time. A text that cannot be handed in is
// dropped, and the chain goes on with the next.
void forward_next() {
    LogChannel& channel = log_channel();
    std::string text;
    {
        std::lock_guard<std::mutex> guard(channel.lock);
        if (channel.texts.empty()) {
            stop_chain(channel);
            return;
        }
        text = std::move(channel.texts.front());
        channel.texts.pop_front();
    }
    if (!send_log_record(text, [](bool) { next_turn(); })) next_turn();
}

// Queues one finished line for the forwarding chain, without waiting for the
// pipe.
void push_line(std::string line) {
    LogChannel& channel = log_channel();
    std::lock_guard<std::mutex> guard(channel.lock);
    channel.texts.push_back(std::move(line));
    wake_forwarder(channel);
}

}  // namespace

LogLevel parse_level_text(std::string_view text) noexcept {
    if (text == "trace") return LogLevel::Trace;
    if (text == "debug") return LogLevel::Debug;
    if (text == "warn") return LogLevel::Warn;
    if (text == "error") return LogLevel::Error;
    return LogLevel::Info;
}

std::string_view level_name(LogLevel level) noexcept {
    const auto rank = static_cast<unsigned>(level);
    return rank < std::size(LEVEL_NAMES) ? LEVEL_NAMES[rank] : LEVEL_NAMES[static_cast<unsigned>(LogLevel::Error)];
}

std::string format_log_line(std::string_view time, LogLevel level, std::string_view file, unsigned line,
                            std::string_view message) {
    std::string out;
    out.reserve(time.size() + file.size() + message.size() + 32);
    out.append(time);
    out += ' ';
    out.append(level_name(level));
    out.append(" halvex ");
    out.append(file);
    out += ' ';
    out.append(std::to_string(line));
    out.append(": ");
    out.append(message);
    out += '\n';
    return out;
}

std::string log_output_payload(std::string text) {
    text += '\n';
    return text;
}

void init_logging() {
    const LogLevel configured = parse_level_text(CONFIGURED_LEVEL_TEXT);
    CONFIGURED_RANK.store(static_cast<unsigned>(configured), std::memory_order_relaxed);
    if (SUBSCRIBER_INSTALLED.exchange(true, std::memory_order_acq_rel)) internal_error("初始化日志库失败！");
    call_runtime();
    LogChannel& channel = log_channel();
    std::lock_guard<std::mutex> guard(channel.lock);
    channel.started = true;
    wake_forwarder(channel);
}

bool log_channel_push(std::string text) {
    // The receiving end never goes away, so the channel always accepts. Texts
    // queued before init_logging wait for it. A forked child has no link and
    // no runtime threads to forward them: its texts are dropped.
    if (link_forgotten()) return true;
    push_line(log_output_payload(std::move(text)));
    return true;
}

bool log_channel_settled() noexcept {
    if (link_forgotten()) return true;
    LogChannel& channel = log_channel();
    std::lock_guard<std::mutex> guard(channel.lock);
    if (!channel.started) return true;
    // A chain that stopped for want of memory has another try.
    wake_forwarder(channel);
    return !channel.sending && channel.texts.empty();
}

void log_event(LogLevel level, const char* file, unsigned line, const std::string& message) {
    if (!SUBSCRIBER_INSTALLED.load(std::memory_order_acquire)) return;
    if (static_cast<unsigned>(level) < CONFIGURED_RANK.load(std::memory_order_relaxed)) return;
    // After the level: a line filtered out costs no look at the process.
    if (link_forgotten()) return;
    // Events come from runtime workers and from host threads behind the C
    // exports: nothing may unwind out of here.
    try {
        // Behind the lines made before it, so that a thread's lines keep their
        // order; the emitting thread never waits for the pipe.
        push_line(format_log_line(now_text(), level, file != nullptr ? file : "", line, message));
    } catch (...) {
    }
}

}  // namespace halvex
