// Log lines: their text, and the frames of type 5001 that carry them.
#include <gtest/gtest.h>

#include <regex>
#include <algorithm>
#include <string>

#include "core/internal_error.hpp"
#include "core/log_line.hpp"
#include "core/logging.hpp"
#include "core/pipe_writer.hpp"
#include "core/runtime.hpp"
#include "test_link_support.hpp"

namespace halvex {
namespace {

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

// One test: the subscriber can be installed once per process. Run again (the
// tests repeated), it finds logging started.
TEST(Logging, OutputTextsAndEventsReachThePipe) {
    WiredProcessWriter wired;
    PipePair& pipe = wired.pipe;

    static bool started = false;
    // Texts queued before logging starts wait for it.
    log_channel_push("abc");
    log_channel_push("");
    log_channel_push("x\n");
    if (!started) {
        log_event(LogLevel::Info, "src/a", 1, "before the subscriber: dropped");
        init_logging();
        started = true;
    }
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

}  // namespace
}  // namespace halvex
