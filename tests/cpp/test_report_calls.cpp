// The report calls of TaskService: the frames they send, byte for byte, and
// the records a reply without a body yields.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "calls/report_calls.hpp"
#include "fake_terminal.hpp"

namespace halvex::calls_test {
namespace {

using namespace halvex::calls;
using namespace halvex::messages;
using test::prefixed;

struct SentCase {
    const char* what;
    std::function<void()> run;  // runs the call, which the terminal answers with an empty body
    // frame_len is both the size the fake terminal reports for the frame and the length in its
    // header. In every case it is the payload's byte count plus 24, e.g. 78 = 54 + 24 for the
    // order report of 300.
    Bytes payload;
    std::size_t frame_len;
};

// Field 1 holds h, which differs per call, followed by "TaskService" (11 bytes), "0.0.1" and the
// method name. The method length is written as one byte, so names must stay under 128 bytes.
Bytes header(std::uint8_t h, std::string_view method) {
    return hex("08") + Bytes{h} + hex("12 0B") + text("TaskService") + hex("1A 05") + text("0.0.1") +
           Bytes{0x22, static_cast<std::uint8_t>(method.size())} + text(method);
}

template <const auto& Call>
void report_of(std::int64_t task_id) {
    PerformanceReportRequest r;
    r.task_id = task_id;
    auto reply = Call(r);
    ASSERT_TRUE(reply.ok()) << reply.status.err_msg;
    EXPECT_NE(reply.body, nullptr);
}

template <const auto& Call>
void names_of(std::uint8_t status) {
    // status is the first member; the second is left at 0.
    NamesWithStatusRequest r{status, 0};
    auto reply = Call(r);
    ASSERT_TRUE(reply.ok()) << reply.status.err_msg;
    EXPECT_TRUE(reply.body->items.empty());
}

TEST(ReportCalls, FramesAreTheTerminalsBytes) {
    const std::string order = "GetOrderPerformanceReport", factor = "GetFactorPerformanceReport";
    const std::string order_names = "GetOrderAnalysingPerformanceNamesWithStatus";
    const std::string factor_names = "GetFactorAnalysingPerformanceNamesWithStatus";
    // 300 encodes as the varint AC 02. A task id of 0 writes no field 2 at all, and -1 becomes a
    // ten-byte varint. The trailing 18 01 appears in every report request.
    const SentCase cases[] = {
        {"order names, finished", [] { names_of<call_get_order_analysing_performance_names_with_status>(4); },
         header(0x41, order_names) + hex("08 04"), 93},
        {"factor names, finished", [] { names_of<call_get_factor_analysing_performance_names_with_status>(4); },
         header(0x42, factor_names) + hex("08 04"), 94},
        {"names, status 0", [] { names_of<call_get_order_analysing_performance_names_with_status>(0); },
         header(0x41, order_names) + hex("08 00"), 93},
        {"names, status absent", [] {
             // TASK_STATUS_COUNT leaves the status out, so only the header remains: 91 = 67 + 24.
             names_of<call_get_order_analysing_performance_names_with_status>(TASK_STATUS_COUNT);
         },
         header(0x41, order_names), 91},
        {"order report of 300", [] { report_of<call_get_order_performance_report>(300); },
         header(0x2F, order) + hex("10 AC 02 18 01"), 78},
        {"factor report of 300", [] { report_of<call_get_factor_performance_report>(300); },
         header(0x30, factor) + hex("10 AC 02 18 01"), 79},
        {"report of 0", [] { report_of<call_get_order_performance_report>(0); }, header(0x2F, order) + hex("18 01"),
         75},
        {"report of -1", [] { report_of<call_get_factor_performance_report>(-1); },
         header(0x30, factor) + hex("10 FF FF FF FF FF FF FF FF FF 01 18 01"), 87},
    };
    FakeTerminal terminal;
    for (const SentCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The call runs on another thread and blocks until it is answered. The terminal first
        // hands over the frame that was sent, then answers it with ok_then and an empty body
        // section. Only after that does done.get() wait for the call to finish.
        auto done = on_caller_thread(c.run);
        std::optional<CallFrame> f = terminal.next_call();
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->payload, c.payload);
        EXPECT_EQ(f->size, c.frame_len);
        EXPECT_EQ(f->header.length, c.frame_len);
        ASSERT_TRUE(terminal.reply(f->header.id, ok_then(prefixed({}))));
        done.get();
    }
}

}  // namespace
}  // namespace halvex::calls_test
