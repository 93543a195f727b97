// The performance report messages: how a report body decodes into the tree
// of parts that always exist, the fields where the report messages differ
// from the common rules, and the request that lists stored reports.
#include <gtest/gtest.h>

#include <string>

#include "core/reply_decode.hpp"
#include "messages/report.hpp"
#include "test_messages_util.hpp"

namespace halvex {
namespace {

using namespace messages;
using test::Bytes;
using test::cat;
using test::encoded;
using test::section;

// The record text (test_messages_util.hpp) of a body decoded as a reply body
// section, or "error: " and the failure text.
template <class M>
std::string decoded(const wire::TableOf<M>& table, const Bytes& body) {
    // Starts from a value-initialized record, wraps body as a reply body section and reads it with
    // the given table. The dump lists only the fields that are set, so an empty result means
    // nothing was set.
    M record{};
    const Bytes payload = section(body);
    wire::Reader in(payload);
    Result<> r = read_nested(record, in, table);
    return r ? test::dump(table, record) : "error: " + r.failure().err_msg;
}

// Writes the tag byte and then a one-byte length, so the body must be under 128 bytes.
Bytes nested(std::uint8_t tag, const Bytes& body) { return cat({{tag, static_cast<std::uint8_t>(body.size())}, body}); }

// -1 as a ten-byte varint, used to feed negative enum values.
const Bytes MINUS_ONE = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};

// The empty body dumps nothing, yet every nested part already exists: the holding list can be
// reached and is empty, and trading_days reads 0.
TEST(ReportMessages, EmptyBodyHoldsEveryPart) {
    OrderPerformanceReport order{};
    const Bytes empty = section({});
    wire::Reader in(empty);
    ASSERT_TRUE(read_nested(order, in, ORDER_PERFORMANCE_REPORT));
    EXPECT_EQ(test::dump(ORDER_PERFORMANCE_REPORT, order), "");
    EXPECT_TRUE(order.trade.hold_list.stock_holding_list.empty());
    EXPECT_EQ(order.strategy_ana.time.trading_days, 0u);
    EXPECT_EQ(decoded(FACTOR_PERFORMANCE_REPORT, {}), "");
}

// Each tag byte is (field << 3) | wire type, so 0x22 is field 4 length-delimited and 0x1a is field
// 3. A holding market of 9 or -1 dumps as 9. A field sent with a wire type other than its own is
// skipped. The second copy of field 9 sets field 1 from 1.0 to 3.0 while 16: 2 stays.
TEST(ReportMessages, OrderReportFields) {
    const Bytes point = {0x18, 0x05};  // TrendLine date 5
    struct Case {
        const char* name;
        Bytes body;
        std::string expected;
    } cases[] = {
        // A curve's points are field 3; field 1 is not its own.
        {"points in field 3", nested(0x22, nested(0x12, cat({nested(0x1a, point), nested(0x1a, {0x18, 0x06})}))),
         "4 {\n  2 {\n    3 {\n      3: 5\n    }\n    3 {\n      3: 6\n    }\n  }\n}\n"},
        {"points in field 1 skipped", nested(0x22, nested(0x12, nested(0x0a, point))), "4 {\n  2 {\n  }\n}\n"},
        {"holding market 3", nested(0x2a, nested(0x0a, nested(0x0a, {0x08, 0x03}))),
         "5 {\n  1 {\n    1 {\n      1: 3\n    }\n  }\n}\n"},
        {"holding market 9 absent", nested(0x2a, nested(0x0a, nested(0x12, {0x08, 0x09}))),
         "5 {\n  1 {\n    2 {\n      1: 9\n    }\n  }\n}\n"},
        {"holding market -1 absent", nested(0x2a, nested(0x0a, nested(0x0a, cat({{0x08}, MINUS_ONE})))),
         "5 {\n  1 {\n    1 {\n      1: 9\n    }\n  }\n}\n"},
        {"holding without market", nested(0x2a, nested(0x0a, nested(0x0a, {0x10 | 0x02, 0x01, 'a'}))),
         "5 {\n  1 {\n    1 {\n      2: \"a\"\n    }\n  }\n}\n"},
        {"trade market as varint skipped", nested(0x2a, nested(0x12, nested(0x12, {0x08, 0x07, 0x10, 0x03}))),
         "5 {\n  2 {\n    2 {\n      1: 7\n    }\n  }\n}\n"},
        {"summary days 4294967295",
         nested(0x42, nested(0x22, {0x78, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x80, 0x01, 0x02})),
         "8 {\n  4 {\n    15: 4294967295\n    16: 2\n  }\n}\n"},
        {"summary days 2^32", nested(0x42, nested(0x22, {0x78, 0x80, 0x80, 0x80, 0x80, 0x10})),
         "error: Value too large for u32: 4294967296"},
        // A part given twice is merged twice.
        {"score twice", cat({nested(0x4a, {0x09, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0x81, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x40}),
                             nested(0x4a, {0x09, 0, 0, 0, 0, 0, 0, 0x08, 0x40})}),
         "9 {\n  1: 3\n  16: 2\n}\n"},
        {"details as varint skipped", {0x18, 0x01, 0x52, 0x01, 't'}, "10: \"t\"\n"},
        {"wire type 6 in a month", nested(0x3a, nested(0x0a, {0x0e})), "error: 消息格式出错"},
    };
    // In the summary cases, ff ff ff ff 0f is 2^32 - 1, the largest u32, while 80 80 80 80 10 is
    // 2^32 and fails the whole decode. The bytes 0x80 0x01 are the two-byte tag of field 16.
    for (const Case& c : cases) EXPECT_EQ(decoded(ORDER_PERFORMANCE_REPORT, c.body), c.expected) << c.name;
}

// In the params part, out-of-range values of fields 9, 10 and 12 are dropped and dump nothing,
// while benchmark 9 is kept as 9. Top-level field 5 is repeated and unpacked, and each 0x28 tag
// adds one value.
TEST(ReportMessages, FactorReportFields) {
    // Wraps fields as the params part, field 2 (tag 0x12).
    auto params = [](const Bytes& fields) { return nested(0x12, fields); };
    struct Case {
        const char* name;
        Bytes body;
        std::string expected;
    } cases[] = {
        {"holding adjustment 4 kept", params({0x48, 0x04}), "2 {\n  9: 4\n}\n"},
        {"holding adjustment 5 absent", params({0x48, 0x05}), ""},
        {"holding adjustment 0 absent", params({0x48, 0x00}), ""},
        {"holding adjustment -1 absent", params(cat({{0x48}, MINUS_ONE})), ""},
        {"factor direction 2 kept, 3 absent", params({0x50, 0x02, 0x60, 0x03}), "2 {\n  10: 2\n}\n"},
        {"portfolio way 1 kept", params({0x60, 0x01}), "2 {\n  12: 1\n}\n"},
        {"benchmark gfex", params(nested(0x22, {0x08, 0x08, 0x12, 0x02, '0', '3'})),
         "2 {\n  4 {\n    1: 8\n    2: \"03\"\n  }\n}\n"},
        {"benchmark 9 absent", params(nested(0x22, {0x08, 0x09})), "2 {\n  4 {\n    1: 9\n  }\n}\n"},
        // A part given twice keeps what the first carried.
        {"params twice", cat({params({0x0a, 0x01, 'b', 0x28, 0x07}), params({0x1a, 0x01, 'f'})}),
         "2 {\n  1: \"b\"\n  3: \"f\"\n  5: 7\n}\n"},
        {"time line one per tag", {0x28, 0x01, 0x28, 0x02, 0x28, 0x03}, "5: [1, 2, 3]\n"},
        {"rank ic as varint skipped", {0x60, 0x01}, ""},
        {"ir of each performance", cat({nested(0x1a, {0x21, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}),
                                        nested(0x22, {0x21, 0, 0, 0, 0, 0, 0, 0x00, 0x40})}),
         "3 {\n  4: 1\n}\n4 {\n  4: 2\n}\n"},
        {"ranges of a day", nested(0x6a, {0x08, 0x07, 0x12, 0x1b, 0x09, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0x09, 0, 0, 0,
                                           0, 0, 0, 0, 0x40, 0x11, 0, 0, 0, 0, 0, 0, 0x08, 0x40}),
         "13 {\n  1: 7\n  2 {\n    1: [1, 2]\n    2: 3\n  }\n}\n"},
        {"two-byte tag of field 19", {0x98, 0x01, 0x05}, "19: [5]\n"},
        {"wire type 6 in a correlation", nested(0x7a, nested(0x12, {0x0e})), "error: 消息格式出错"},
    };
    // In "ranges of a day", the inner length 0x1b = 27 covers three 9-byte doubles: two in field 1
    // (0x09) and one in field 2 (0x11). The bytes 0x98 0x01 form the tag 152 = 19 << 3 of field
    // 19.
    for (const Case& c : cases) EXPECT_EQ(decoded(FACTOR_PERFORMANCE_REPORT, c.body), c.expected) << c.name;
}

// A status that is set is written even when it is 0, while a value-initialized request writes
// nothing.
TEST(ReportMessages, NamesWithStatusRequestWritesAPresentStatus) {
    NamesWithStatusRequest finished{4, 0};
    EXPECT_EQ(encoded(NAMES_WITH_STATUS_REQUEST, finished), (Bytes{0x08, 0x04}));
    NamesWithStatusRequest zero{0, 0};
    EXPECT_EQ(encoded(NAMES_WITH_STATUS_REQUEST, zero), (Bytes{0x08, 0x00}));
    NamesWithStatusRequest absent{};
    EXPECT_EQ(encoded(NAMES_WITH_STATUS_REQUEST, absent), Bytes{});
}

}  // namespace
}  // namespace halvex
