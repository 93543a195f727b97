// Statement messages: the request's bytes, and how the three row lists read
// their rows: items by field number, the first and last item of each row
// kind, fields beyond the last, known numbers with another wire type, and
// rows that fail or are cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

#include "core/reply_decode.hpp"
#include "messages/statements.hpp"
#include "test_messages_util.hpp"

namespace halvex {
namespace {

using namespace messages;
using test::Bytes;
using test::cat;
using test::section;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A row field: tag 0x0A, the length, the row's fields.
Bytes row(const Bytes& fields) { return cat({{0x0a, static_cast<std::uint8_t>(fields.size())}, fields}); }

// Field `number` as a float of the given little-endian bytes.
Bytes item(std::uint32_t number, Bytes value = {0x00, 0x00, 0x80, 0x3f}) {
    Bytes out;
    for (std::uint32_t tag = number << 3 | 5; tag != 0; tag >>= 7)
        out.push_back(static_cast<std::uint8_t>((tag & 0x7f) | (tag >= 0x80 ? 0x80 : 0)));
    return cat({out, value});
}

// The body section read as the reply of its call, dumped or its failure.
template <const auto& Table>
std::string read(const Bytes& payload) {
    typename std::remove_cvref_t<decltype(Table)>::record list{};
    wire::Reader in(payload);
    Result<> r = read_table_body<Table>(list, in);
    return r ? test::dump(Table, list) : "error: " + r.failure().err_msg;
}
std::string bs(const Bytes& payload) { return read<BALANCE_SHEET_LIST>(payload); }
std::string cf(const Bytes& payload) { return read<CASH_FLOW_LIST>(payload); }
std::string ins(const Bytes& payload) { return read<INCOME_STATEMENT_LIST>(payload); }

TEST(StatementRequest, BytesOfTheTerminalsExample) {
    StatementRequest r;
    r.order_book_ids = {"SSE.600000X"};  // 11 bytes
    r.start_quarter = 202301;
    r.end_quarter = 202304;
    r.publish_date = 20240101;
    EXPECT_EQ(test::encoded(STATEMENT_REQUEST, r),
              cat({{0x0a, 0x0b}, text("SSE.600000X"),
                   {0x10, 0xbd, 0xac, 0x0c, 0x18, 0xc0, 0xac, 0x0c, 0x20, 0xe5, 0xad, 0xd3, 0x09}}));
    EXPECT_EQ(r.cached_size, 26u);

    StatementRequest empty;
    EXPECT_EQ(test::encoded(STATEMENT_REQUEST, empty), Bytes{});
    StatementRequest blanks;
    blanks.order_book_ids = {"", ""};
    blanks.end_quarter = -99;
    EXPECT_EQ(test::encoded(STATEMENT_REQUEST, blanks),
              (Bytes{0x0a, 0x00, 0x0a, 0x00, 0x18, 0x9d, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}));
}

TEST(StatementLists, RowsAndTheirFields) {
    const Bytes head = cat({{0x0a, 0x03}, text("sse"), {0x12, 0x06}, text("600000"), {0x1a, 0x06}, text("2023q4"),
                            {0x20, 0xc8, 0xaf, 0xd3, 0x09}});
    struct Case {
        const char* what;
        std::string (*read)(const Bytes&);
        Bytes rows;
        std::string expected;
    } cases[] = {
        {"empty section", bs, {}, ""},
        {"no field 1", cf, {0x10, 0x01}, ""},
        {"three rows, a varint between them", bs,
         cat({row({0x12, 0x01, 'a'}), {0x10, 0x07}, row({0x12, 0x01, 'b'}), row({0x12, 0x01, 'c'})}),
         "1 {\n  2: \"a\"\n}\n1 {\n  2: \"b\"\n}\n1 {\n  2: \"c\"\n}\n"},
        {"head and first item", bs, row(cat({head, item(5)})),
         "1 {\n  1: \"sse\"\n  2: \"600000\"\n  3: \"2023q4\"\n  4: 20240328\n  5: 1\n}\n"},
        {"0.1 in single precision", cf, row(item(5, {0xcd, 0xcc, 0xcc, 0x3d})), "1 {\n  5: 0.10000000149011612\n}\n"},
        {"last item of each kind", bs, row(item(159)), "1 {\n  159: 1\n}\n"},
        {"last cash-flow item", cf, row(item(73)), "1 {\n  73: 1\n}\n"},
        {"last income item", ins, row(item(92)), "1 {\n  92: 1\n}\n"},
        {"beyond the last: skipped", bs, row(cat({item(160), item(6)})), "1 {\n  6: 1\n}\n"},
        {"beyond the last cash-flow item", cf, row(item(74)), "1 {\n}\n"},
        {"beyond the last income item", ins, row(item(93)), "1 {\n}\n"},
        {"item 5 as a varint: skipped, decoding goes on", bs, row({0x28, 0x07, 0x35, 0, 0, 0x80, 0x3f}),
         "1 {\n  6: 1\n}\n"},
        {"info_date beyond 32 bits", ins, row({0x20, 0x80, 0x80, 0x80, 0x80, 0x08}),
         "error: Value too large for i32: 2147483648"},
        {"item cut short", cf, row({0x2d, 0, 0, 0x80}), "error: Unexpected EOF"},
        {"wire type 6 in the second row", bs, cat({row({0x12, 0x01, 'a'}), row({0x0e})}), "error: 消息格式出错"},
        {"a row longer than the section", bs, {0x0a, 0x05, 0x12, 0x01}, "error: 非法 protobuf 数据"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(section(c.rows)), c.expected) << c.what;
}

TEST(StatementLists, NaNInfinityAndNegativeZeroPassThrough) {
    BalanceSheetList list;
    const Bytes payload = section(row(cat({item(5, {0, 0, 0xc0, 0x7f}), item(6, {0, 0, 0x80, 0xff}),
                                           item(7, {0, 0, 0, 0x80})})));
    wire::Reader in(payload);
    ASSERT_TRUE(read_table_body<BALANCE_SHEET_LIST>(list, in).ok());
    ASSERT_EQ(list.items.size(), 1u);
    const auto& items = list.items[0].items;
    EXPECT_TRUE(std::isnan(items[0]));
    EXPECT_EQ(items[1], -INFINITY);
    EXPECT_TRUE(items[2] == 0.0f && std::signbit(items[2]));
    EXPECT_EQ(items[3], 0.0f);
}

// A section that claims more bytes than the payload holds fails the reply as
// truncated before any row is kept, whether the rows it does hold are whole
// or the last one was cut short: no row comes back with items missing.
TEST(StatementLists, ARowCutShortFailsTheReply) {
    const Bytes whole = row(cat({{0x12, 0x01, 'a'}, item(5), item(6)}));
    const Bytes cut = Bytes(whole.begin(), whole.end() - 5);  // item 6 missing
    auto long_section = [](const Bytes& rows) {
        return cat({{0x12, static_cast<std::uint8_t>(rows.size() + 9)}, rows});
    };
    EXPECT_EQ(bs(long_section(cat({whole, whole}))), "error: Truncated message");
    EXPECT_EQ(bs(long_section(cat({whole, cut}))), "error: Truncated message");
    EXPECT_EQ(bs(long_section(cut)), "error: Truncated message");

    BalanceSheetList list;
    const Bytes payload = long_section(cat({whole, cut}));
    wire::Reader in(payload);
    EXPECT_FALSE(read_table_body<BALANCE_SHEET_LIST>(list, in).ok());
    EXPECT_TRUE(list.items.empty());
}

}  // namespace
}  // namespace halvex
