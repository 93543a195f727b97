// TaskService messages: the bodies the task calls write for their edge
// values, and the clamps of the task state reply.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "messages/task.hpp"
#include "test_messages_util.hpp"

namespace halvex {
namespace {

using namespace messages;
using test::Bytes;
using test::encoded;

// Turns a list of ints into Bytes so the cases can be written with 0x literals.
Bytes hex_bytes(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }

TEST(TaskRequestBytes, TaskIdVarints) {
    struct Case {
        std::int64_t task_id;
        Bytes body;
    };
    // Each task id, with its body written as field 1: 0 is left out, 127 is the largest one-byte
    // varint, 128 spills into a second byte, 300 gives AC 02 (its low seven bits 0x2C with the
    // continuation bit, then 2), and -1 is sign-extended to ten bytes.
    const Case cases[] = {
        {0, {}},
        {1, hex_bytes({0x08, 0x01})},
        {127, hex_bytes({0x08, 0x7F})},
        {128, hex_bytes({0x08, 0x80, 0x01})},
        {300, hex_bytes({0x08, 0xAC, 0x02})},
        {-1, hex_bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task_id);
        QueryTaskStatusRequest query{c.task_id, 0};
        EXPECT_EQ(encoded(QUERY_TASK_STATUS_REQUEST, query), c.body);
        EXPECT_EQ(query.task_id, c.task_id);
        // A second encoding gives the same bytes, so the first pass leaves nothing in the record
        // that changes the next one.
        EXPECT_EQ(encoded(QUERY_TASK_STATUS_REQUEST, query), c.body);  // the same record, sent again
        // The report request always carries its flag after the task id.
        PerformanceReportRequest report;
        report.task_id = c.task_id;
        Bytes expected = c.body;
        // The report request carries the task id as field 2 instead of field 1, so only the tag
        // changes, from 0x08 to 0x10. An id of 0 gives an empty body with no tag to change.
        if (!expected.empty()) expected[0] = 0x10;
        // Field 3 with value 1 follows, even when the id is left out.
        expected.push_back(0x18);
        expected.push_back(0x01);
        EXPECT_EQ(encoded(PERFORMANCE_REPORT_REQUEST, report), expected);
    }
}

TEST(TaskRequestBytes, OutputLogCountsBytesNotCharacters) {
    // The two characters take six UTF-8 bytes, so the length byte is 0x06, not 2.
    OutputLogRequest log{1, "你好", 0};
    EXPECT_EQ(encoded(OUTPUT_LOG_REQUEST, log),
              hex_bytes({0x08, 0x01, 0x12, 0x06, 0xE4, 0xBD, 0xA0, 0xE5, 0xA5, 0xBD}));
    // A zero id is dropped, leaving the text field alone.
    OutputLogRequest only_text{0, "a", 0};
    EXPECT_EQ(encoded(OUTPUT_LOG_REQUEST, only_text), hex_bytes({0x12, 0x01, 0x61}));
}

TEST(TaskRequestBytes, CodesOfZeroAreLeftOutButEnumsAreWritten) {
    CreateTaskRequest task;
    task.account_ids = {0, 7};
    task.targets = {""};
    // The empty target is still written (4A 00), and both account ids are written one at a time as
    // field 10, the 0 included.
    EXPECT_EQ(encoded(CREATE_TASK_REQUEST, task), hex_bytes({0x4A, 0x00, 0x50, 0x00, 0x50, 0x07}));

    // A default account: fq 0 and the seven settings at 0.0, 67 bytes.
    AnalyzeOrderRequest order;
    order.account.fq = 0;
    const Bytes body = encoded(ANALYZE_ORDER_REQUEST, order);
    // Two bytes of tag and length, then the 67-byte account record.
    ASSERT_EQ(body.size(), 2u + 67u);
    // The account record opens with fq as field 5, written although it is 0.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 4), hex_bytes({0x12, 67, 0x28, 0x00}));
    // The record ends with a zero double as field 17 (the two-byte tag 89 01 and eight zero
    // bytes), so these settings are written even at 0.0.
    EXPECT_EQ(Bytes(body.end() - 10, body.end()), hex_bytes({0x89, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));

    // An analysed order with every code absent carries its market alone.
    AnalyzeOrderRequest trade;
    trade.trades.emplace_back();
    const Bytes trade_body = encoded(ANALYZE_ORDER_REQUEST, trade);
    // An otherwise empty trade still holds its market, field 7 set to 0, as a two-byte record
    // inside field 4.
    EXPECT_EQ(Bytes(trade_body.end() - 4, trade_body.end()), hex_bytes({0x22, 0x02, 0x38, 0x00}));
}

TEST(TaskReplyDecoding, StateAndReportTypeClamps) {
    struct Case {
        const char* what;
        Bytes body;
        int status;
        int report_type;
        int kind_8;
    };
    // An out-of-range status becomes TASK_STATUS_COUNT (absent), while an out-of-range report type
    // or kind_8 becomes 0. A status sent with the wrong wire type is skipped rather than failing
    // the merge.
    const Case cases[] = {
        {"in range", hex_bytes({0x10, 0x05, 0x28, 0x04, 0x40, 0x07}), 5, 4, 7},
        {"status 7 is absent, report type 9 none", hex_bytes({0x10, 0x07, 0x28, 0x09, 0x40, 0x08}), TASK_STATUS_COUNT,
         0, 0},
        {"negative values", hex_bytes({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x28, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
         TASK_STATUS_COUNT, 0, 0},
        {"status with wire type 2 is skipped", hex_bytes({0x12, 0x01, 0x04}), 0, 0, 0},
        {"nothing", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskStatus s;
        // merge returns a falsy Error on success, so every row must decode without failing.
        ASSERT_FALSE(wire::merge(TASK_STATUS, s, c.body));
        EXPECT_EQ(int(s.status), c.status);
        EXPECT_EQ(int(s.report_type), c.report_type);
        EXPECT_EQ(int(s.kind_8), c.kind_8);
    }
}

}  // namespace
}  // namespace halvex
