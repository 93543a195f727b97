// Log lines: their text, and the frames of type 5001 that carry them; the
// end of the process's output.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "calls/remote_call.hpp"
#include "core/internal_error.hpp"
#include "core/link.hpp"
#include "core/log_line.hpp"
#include "core/logging.hpp"
#include "core/outgoing.hpp"
#include "core/pending_calls.hpp"
#include "core/pipe_writer.hpp"
#include "core/reply_slot.hpp"
#include "core/runtime.hpp"
#include "failing_allocation.hpp"
#include "test_link_support.hpp"

namespace halvex {
namespace {

using test::Bytes;
using test::PipePair;

TEST(LogLine, Format) {
    EXPECT_EQ(format_log_line("2025-03-04 09:30:00.123", LogLevel::Info, "src/a", 42, "hello"),
              "2025-03-04 09:30:00.123  INFO halvex src/a 42: hello\n");
    EXPECT_EQ(format_log_line("t", LogLevel::Warn, "f", 1, ""), "t  WARN halvex f 1: \n");
    EXPECT_EQ(format_log_line("t", LogLevel::Error, "f", 7, "m"), "t ERROR halvex f 7: m\n");
    EXPECT_EQ(level_name(LogLevel::Trace), "TRACE");
    EXPECT_EQ(level_name(LogLevel::Debug), "DEBUG");

    const std::pair<const char*, LogLevel> levels[] = {
        {"trace", LogLevel::Trace}, {"debug", LogLevel::Debug}, {"info", LogLevel::Info}, {"warn", LogLevel::Warn},
        {"error", LogLevel::Error}, {"INFO", LogLevel::Info},   {"Warn", LogLevel::Info}, {"", LogLevel::Info},
        {"warning", LogLevel::Info},
    };
    for (auto [text, level] : levels) EXPECT_EQ(parse_level_text(text), level) << text;

    EXPECT_EQ(log_output_payload("abc"), "abc\n");
    EXPECT_EQ(log_output_payload(""), "\n");
    EXPECT_EQ(log_output_payload("x\n"), "x\n\n");
}

struct LogFrame {
    FrameHeader header;
    std::string text;
};

LogFrame next_log_frame(const PipePair& pipe) {
    auto f = pipe.recv_frame();
    EXPECT_TRUE(f.has_value());
    if (!f) return {};
    LogFrame out{read_frame_header(f->data()), std::string(f->begin() + FRAME_HEADER_SIZE, f->end())};
    EXPECT_EQ(out.header.frame_type, FRAME_LOG_RECORD);
    EXPECT_EQ(out.header.fixed_one, 1);
    EXPECT_EQ(out.header.length, f->size());
    return out;
}

// The process-wide writer's slot holds the module's end of a pipe on a
// runtime of the test's own, until the test ends.
struct WiredProcessWriter {
    WiredProcessWriter() : rt(2), pipe(rt.context(), PipeName::HalvexRead) {
        pipe_writer().install(std::move(pipe.module));
    }
    ~WiredProcessWriter() { test::finish_writer(rt, pipe_writer()); }
    WiredProcessWriter(const WiredProcessWriter&) = delete;
    WiredProcessWriter& operator=(const WiredProcessWriter&) = delete;

    Runtime rt;
    PipePair pipe;
};

// Asks until the log channel has settled, for at most bound: each look
// starts a chain that stopped again, as the end of the process does.
bool drain_log(std::chrono::milliseconds bound) { return test::eventually(log_channel_settled, bound); }

// Reads the terminal's end until the module closes it, at most chunk bytes a
// read and pause after each.
Bytes read_to_end(const PipePair& pipe, std::size_t chunk, std::chrono::microseconds pause) {
    Bytes got;
    std::vector<std::uint8_t> buffer(chunk);
    while (const std::size_t n = pipe.recv_some(buffer.data(), buffer.size())) {
        got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        std::this_thread::sleep_for(pause);
    }
    return got;
}

// The subscriber can be installed once per process: the first test to need
// it installs it, the others (and the tests repeated) find logging started.
bool LOGGING_STARTED = false;

void start_logging_once() {
    if (LOGGING_STARTED) return;
    log_event(LogLevel::Info, "src/a", 1, "before the subscriber: dropped");
    init_logging();
    LOGGING_STARTED = true;
}

TEST(Logging, OutputTextsAndEventsReachThePipe) {
    WiredProcessWriter wired;
    PipePair& pipe = wired.pipe;

    // Texts queued before logging starts wait for it.
    log_channel_push("abc");
    log_channel_push("");
    log_channel_push("x\n");
    start_logging_once();
    EXPECT_THROW(init_logging(), InternalError);

    LogFrame abc = next_log_frame(pipe);
    EXPECT_EQ(abc.header.length, 28u);
    EXPECT_EQ(abc.text, "abc\n");
    EXPECT_NE(abc.header.id, 0u);
    LogFrame empty = next_log_frame(pipe);
    EXPECT_EQ(empty.header.length, 25u);
    EXPECT_EQ(empty.text, "\n");
    EXPECT_EQ(next_log_frame(pipe).text, "x\n\n");

    log_event(LogLevel::Debug, "src/a", 2, "debug: not written");
    log_event(LogLevel::Trace, "src/a", 3, "trace: not written");
    log_event(LogLevel::Info, "src/a", 42, "hello");
    LogFrame info = next_log_frame(pipe);
    EXPECT_TRUE(std::regex_match(info.text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  INFO halvex src/a 42: hello\n)")))
        << info.text;

    log_event(LogLevel::Warn, "src/b", 5, "w");
    log_event(LogLevel::Error, "src/b", 6, "e");
    EXPECT_EQ(next_log_frame(pipe).text.substr(23), "  WARN halvex src/b 5: w\n");
    EXPECT_EQ(next_log_frame(pipe).text.substr(23), " ERROR halvex src/b 6: e\n");

    // The lines of one thread, events from two sites and output texts mixed,
    // reach the terminal in the order the thread made them.
    constexpr int LINES = 3000;
    for (int i = 0; i < LINES; ++i) {
        const std::string n = std::to_string(i);
        if (i % 3 == 2) {
            log_channel_push("text " + n);
        } else {
            log_event(LogLevel::Info, i % 3 == 0 ? "src/c" : "src/d", 10 + i % 3, n);
        }
    }
    for (int i = 0; i < LINES; ++i) {
        const std::string n = std::to_string(i);
        const std::string expected = i % 3 == 2   ? "text " + n + "\n"
                                     : i % 3 == 0 ? "  INFO halvex src/c 10: " + n + "\n"
                                                  : "  INFO halvex src/d 11: " + n + "\n";
        LogFrame f = next_log_frame(pipe);
        ASSERT_EQ(i % 3 == 2 ? f.text : f.text.substr(std::min<std::size_t>(23, f.text.size())), expected);
    }
}

// Runs fn once on each of the runtime's workers, and returns once every
// worker has run it. (A mutex and a condition, not std::latch: where the
// library has no futex its latch can miss a wake-up.)
void on_every_worker(Runtime& rt, const std::function<void()>& fn) {
    struct Gate {
        std::mutex lock;
        std::condition_variable all_in;
        std::size_t in = 0;
    };
    // Shared: a worker may still be inside its wait when this returns.
    auto gate = std::make_shared<Gate>();
    const std::size_t workers = rt.workers();
    for (std::size_t i = 0; i < workers; ++i) {
        // Each worker holds on to its task until all have theirs.
        rt.spawn([&fn, gate, workers] {
            fn();
            std::unique_lock<std::mutex> guard(gate->lock);
            if (++gate->in == workers) gate->all_in.notify_all();
            gate->all_in.wait(guard, [&] { return gate->in == workers; });
        });
    }
    std::unique_lock<std::mutex> guard(gate->lock);
    gate->all_in.wait(guard, [&] { return gate->in == workers; });
}

// A failed allocation anywhere in the forwarding chain, on the thread that
// makes a line or on the workers that send it, loses at most the line it was
// carrying: the chain goes on (or the next line or the drain restarts it), and
// every other line reaches the terminal in order.
TEST(Logging, AFailedAllocationLosesAtMostTheLineItCarried) {
    WiredProcessWriter wired;
    PipePair& pipe = wired.pipe;
    start_logging_once();
    ASSERT_TRUE(drain_log(std::chrono::seconds(10)));
    Runtime& workers = call_runtime();

    for (const bool on_workers : {false, true}) {
        SCOPED_TRACE(on_workers ? "on the workers" : "on the line's own thread");
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE("allocation " + std::to_string(nth));
            ASSERT_LT(nth, 60);
            const std::string n = std::to_string(nth);
            const std::string first = "first of round " + n;
            std::vector<std::string> lines;
            for (int i = 0; i < 5; ++i) lines.push_back("round " + n + " line " + std::to_string(i));

            int failures = 0;  // threads on which an allocation failed
            if (on_workers) on_every_worker(workers, [nth] { test::fail_allocations_from(nth, false); });
            {
                std::optional<test::FailingAllocation> failing;
                if (!on_workers) failing.emplace(nth);
                log_event(LogLevel::Info, "src/f", 1, first);
                if (failing) failures = failing->fired() ? 1 : 0;
            }
            for (const std::string& line : lines) log_channel_push(line);
            const bool drained = drain_log(std::chrono::seconds(10));
            if (on_workers) {
                std::atomic<int> fired{0};
                on_every_worker(workers, [&fired] { fired += test::stop_failing_allocations() ? 1 : 0; });
                failures = fired;
            }
            ASSERT_TRUE(drained) << "the chain stopped";
            // With nothing failing any more: the round's last line.
            const std::string last = "end of round " + n;
            log_channel_push(last);

            // What reached the terminal: the lines in their order, each one
            // failure at most.
            std::vector<std::string> expected;
            expected.push_back("  INFO halvex src/f 1: " + first + "\n");
            for (const std::string& line : lines) expected.push_back(line + "\n");
            expected.push_back(last + "\n");
            std::size_t next = 0;
            int lost = 0;
            while (next < expected.size()) {
                LogFrame f = next_log_frame(pipe);
                const std::string text = f.text.find(first) != std::string::npos ? f.text.substr(23) : f.text;
                while (next < expected.size() && expected[next] != text) {
                    ++next;
                    ++lost;
                }
                ASSERT_LT(next, expected.size()) << "out of order or unknown: " << f.text;
                ++next;
            }
            EXPECT_LE(lost, failures);
            if (failures == 0) {
                EXPECT_EQ(lost, 0);
                break;
            }
        }
    }
}

// A line whose chain could not be started for want of memory waits in the
// channel with the chain stopped; with no line after it to start the chain
// again, only the end's wait can, and does: the line arrives, then the stream
// ends.
TEST(Logging, AChainStoppedForWantOfMemoryIsStartedAgainByTheEndsWait) {
    start_logging_once();
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        ASSERT_LT(nth, 60);
        WiredProcessWriter wired;
        ASSERT_TRUE(drain_log(std::chrono::seconds(10)));
        const std::string text = "the last line, allocation " + std::to_string(nth);
        bool queued = true;
        bool fired = false;
        {
            test::FailingAllocation failing(nth);
            try {
                log_channel_push(text);
            } catch (const std::bad_alloc&) {
                queued = false;  // refused before it was queued
            }
            fired = failing.fired();
        }
        EXPECT_TRUE(finish_outgoing(std::chrono::seconds(1), std::chrono::seconds(10))) << "the chain stayed stopped";
        const Bytes stream = read_to_end(wired.pipe, 64 * 1024, {});
        const std::string expected = queued ? text + "\n" : "";
        const std::size_t frame_size = queued ? FRAME_HEADER_SIZE + expected.size() : 0;
        ASSERT_EQ(stream.size(), frame_size);
        if (queued) {
            EXPECT_EQ(std::string(stream.begin() + FRAME_HEADER_SIZE, stream.end()), expected);
        }
        if (!fired) break;
    }
}

// The end of the process: a frame far larger than the pipe holds, part-way
// out, and log lines queued behind it.
constexpr std::size_t BIG_FRAME = 512 * 1024;
constexpr int LINES_BEHIND = 2000;

struct Backlog {
    std::size_t frame_size = 0;
    std::vector<std::string> lines;  // what the terminal is to get after the frame, in order
    std::shared_ptr<std::promise<bool>> big = std::make_shared<std::promise<bool>>();
    std::future<bool> big_written = big->get_future();
};

Backlog queue_backlog(std::size_t frame_size = BIG_FRAME, int lines = LINES_BEHIND) {
    Backlog backlog;
    backlog.frame_size = frame_size;
    std::optional<Frame> frame = new_frame(frame_size, FRAME_REMOTE_CALL, 900);
    EXPECT_TRUE(frame.has_value());
    if (!frame) return backlog;
    std::span<std::uint8_t> body = frame_body_mut(*frame);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7);
    pipe_writer().async_write(std::move(*frame), [big = backlog.big](bool ok) { big->set_value(ok); });
    for (int i = 0; i < lines; ++i) {
        backlog.lines.push_back("line " + std::to_string(i));
        log_channel_push(backlog.lines.back());
    }
    return backlog;
}

// The stream as the terminal received it to its end: the backlog's frame
// whole, then each of its lines in order, then nothing, not even part of a
// frame.
void expect_backlog_whole(const Bytes& stream, const Backlog& backlog) {
    std::size_t at = 0;
    std::size_t line = 0;
    bool big_seen = false;
    while (at + FRAME_HEADER_SIZE <= stream.size()) {
        const FrameHeader header = read_frame_header(stream.data() + at);
        ASSERT_GE(header.length, FRAME_HEADER_SIZE);
        ASSERT_LE(at + header.length, stream.size()) << "the stream ends inside a frame";
        const std::string body(stream.begin() + static_cast<std::ptrdiff_t>(at + FRAME_HEADER_SIZE),
                               stream.begin() + static_cast<std::ptrdiff_t>(at + header.length));
        if (!big_seen) {
            ASSERT_EQ(header.id, 900u);
            ASSERT_EQ(body.size(), backlog.frame_size);
            for (std::size_t i = 0; i < body.size(); ++i) {
                ASSERT_EQ(static_cast<std::uint8_t>(body[i]), static_cast<std::uint8_t>(i * 7)) << i;
            }
            big_seen = true;
        } else {
            ASSERT_EQ(header.frame_type, FRAME_LOG_RECORD);
            ASSERT_LT(line, backlog.lines.size()) << "a line too many: " << body;
            ASSERT_EQ(body, backlog.lines[line] + "\n");
            ++line;
        }
        at += header.length;
    }
    EXPECT_EQ(at, stream.size()) << "the stream ends inside a frame header";
    EXPECT_TRUE(big_seen);
    EXPECT_EQ(line, backlog.lines.size());
}

// The end of the process while the terminal reads chunk bytes at a time,
// pausing after each: the end waits for the whole backlog, which arrives as
// expect_backlog_whole says.
void expect_the_end_delivers(const WiredProcessWriter& wired, Backlog& backlog, std::size_t chunk,
                             std::chrono::microseconds pause, std::chrono::milliseconds stall_bound,
                             std::chrono::milliseconds cap) {
    std::thread terminal([&] { expect_backlog_whole(read_to_end(wired.pipe, chunk, pause), backlog); });
    EXPECT_TRUE(finish_outgoing(stall_bound, cap));
    // Nothing follows the last frame: the module's end is closed.
    terminal.join();
    ASSERT_EQ(backlog.big_written.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(backlog.big_written.get());
}

// While the terminal reads, the end of the process waits for everything
// queued, though it takes more than twice the bound on a stall: the frame
// part-way out and every line behind it arrive whole and in order, and the
// stream ends right after the last, on a frame boundary.
TEST(FinishOutgoing, WhatIsQueuedLeavesWholeWhileTheTerminalReads) {
    WiredProcessWriter wired;
    start_logging_once();
    ASSERT_TRUE(drain_log(std::chrono::seconds(10)));
    Backlog backlog = queue_backlog();
    expect_the_end_delivers(wired, backlog, 16 * 1024, std::chrono::milliseconds(20), std::chrono::milliseconds(300),
                            std::chrono::seconds(60));
    EXPECT_FALSE(pipe_writer().connected());
}

// The module's own bounds, and a terminal that reads steadily, a little at a
// time, just faster than the end can see it move: on Linux one socket buffer
// unit (about 36 KiB) a second, on Windows one write step (64 KiB). The frame
// part-way out arrives whole. (On Linux, what the writer itself does shows no
// motion here for two seconds at a time: a socket lets a waiting write go
// on only once three quarters of its buffer have been read. Only the count
// of what the terminal has yet to read shows it reading.)
TEST(FinishOutgoing, ATerminalReadingSteadilyJustFastEnoughGetsTheWholeFrame) {
#if defined(_WIN32)
    constexpr std::chrono::milliseconds PAUSE{25};  // 160 KiB a second
#else
    constexpr std::chrono::milliseconds PAUSE{40};  // 100 KiB a second
#endif
    constexpr std::size_t FRAME = 320 * 1024;
    WiredProcessWriter wired;
    start_logging_once();
    ASSERT_TRUE(drain_log(std::chrono::seconds(10)));
    Backlog backlog = queue_backlog(FRAME, 10);
    expect_the_end_delivers(wired, backlog, 4 * 1024, PAUSE, OUTGOING_STALL_BOUND, OUTGOING_CAP);
}

// A terminal that reads nothing holds the end up only until nothing has
// moved for the stall bound, and one that takes a byte at a time only up to
// the cap: either way the slot is emptied, the frame part-way out ends as
// failed and the lines behind it are refused.
TEST(FinishOutgoing, ATerminalThatReadsNothingOrTricklesHoldsTheEndUpWithinItsBounds) {
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        bool reads;  // one byte a millisecond; else nothing until the end
        milliseconds stall_bound;
        milliseconds cap;
    };
    const Case cases[] = {
        {"reads nothing", false, milliseconds(100), milliseconds(60'000)},
        {"trickles a byte at a time", true, milliseconds(60'000), milliseconds(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WiredProcessWriter wired;
        start_logging_once();
        ASSERT_TRUE(drain_log(std::chrono::seconds(10)));
        Backlog backlog = queue_backlog();
        std::atomic<bool> ended{false};
        std::thread trickle;
        if (c.reads) {
            trickle = std::thread([&] {
                std::uint8_t byte = 0;
                while (!ended && wired.pipe.recv_some(&byte, 1) == 1) std::this_thread::sleep_for(milliseconds(1));
            });
        }
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(finish_outgoing(c.stall_bound, c.cap));
        ended = true;
        // Well before the other bound would have ended it.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_FALSE(pipe_writer().connected());
        ASSERT_EQ(backlog.big_written.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(backlog.big_written.get());
        EXPECT_TRUE(drain_log(std::chrono::seconds(10)));
        if (trickle.joinable()) trickle.join();
        wired.pipe.drain_to_end();
    }
}

#if !defined(_WIN32)
// What a fork child does of what the module's user and its end would do: a
// call, log lines, the end of the process. 0 when the call failed at once as
// not connected and the end returned at once; else which did not.
int act_as_a_fork_child(bool hook_ran) {
    if (hook_ran) forget_link_after_fork();
    int failed = 0;
    std::optional<Frame> frame = new_frame(0, FRAME_REMOTE_CALL, 77);
    if (!frame) return 8;
    const ReplySlot::Taken call = calls::exchange_frame(std::move(*frame), 77, nullptr);
    if (call.status.ok() || call.status.err_msg != NOT_CONNECTED_TEXT) failed |= 1;
    log_channel_push("from the child");
    log_event(LogLevel::Error, "src/child", 1, "from the child");
    // The parent's frame is still stuck part-way: only a child that waits
    // for nothing of the parent's gets past this at once.
    if (!finish_outgoing(std::chrono::seconds(60), std::chrono::seconds(60))) failed |= 2;
    stop_runtimes();
    return failed;
}

// The child's exit status, or -1 once bound passed (the child is killed).
int wait_for_child(pid_t child, std::chrono::milliseconds bound) {
    int status = -1;
    if (test::eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; }, bound)) return status;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// A fork child has no link, whether or not the interpreter's fork hook ran
// there: its call fails at once, its lines go nowhere and its end returns at
// once, though the parent's frame is stuck part-way (the writer's lock held)
// and another thread of the parent was queueing log lines (the channel's lock
// held now and then) as it forked. The parent's stream goes on whole, as if
// the children had never been.
TEST(ForkChild, HasNoLinkHoweverItWasForked) {
    for (const bool hook_ran : {true, false}) {
        SCOPED_TRACE(hook_ran ? "the fork hook ran" : "forked without the hook");
        WiredProcessWriter wired;
        start_logging_once();
        ASSERT_TRUE(drain_log(std::chrono::seconds(10)));
        Backlog backlog = queue_backlog(BIG_FRAME, 100);
        constexpr int MOST_SPAM = 50'000;
        std::atomic<bool> forking{true};
        std::atomic<int> spam{0};
        std::thread logger([&] {
            for (int i = 0; forking && i < MOST_SPAM; ++i) {
                log_channel_push("spam " + std::to_string(i));
                spam = i + 1;
            }
        });
        ASSERT_TRUE(test::eventually([&] { return spam >= 100; }));
        std::vector<pid_t> children;
        for (int i = 0; i < 5; ++i) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) ::_exit(act_as_a_fork_child(hook_ran));
            children.push_back(child);
        }
        forking = false;
        logger.join();
        for (const pid_t child : children) {
            const int status = wait_for_child(child, std::chrono::seconds(10));
            EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (status == -1 ? "the child did not end" : "child status " + std::to_string(status));
        }
        EXPECT_TRUE(pipe_writer().connected());

        for (int i = 0; i < spam; ++i) backlog.lines.push_back("spam " + std::to_string(i));
        backlog.lines.push_back("after the children");
        log_channel_push(backlog.lines.back());
        expect_the_end_delivers(wired, backlog, 64 * 1024, {}, OUTGOING_STALL_BOUND, OUTGOING_CAP);
    }
}
#endif

}  // namespace
}  // namespace halvex
