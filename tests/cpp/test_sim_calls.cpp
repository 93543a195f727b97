// The PersonSimAccountService calls end to end against a terminal over
// socket pairs: the frame each one sends, byte for byte, and the reply it
// yields; the replies that are successes without data and the one that is
// not; and the same calls against the terminal peer (run by
// tests/py/test_sim_calls_peer.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "calls/sim_account_calls.hpp"
#include "fake_terminal.hpp"

namespace halvex::calls_test {
namespace {

using namespace halvex::calls;
using namespace halvex::messages;
using test::prefixed;

// Every call in this file names the same service, so only the method varies. The header_len values
// in the table equal 36 plus the method's length, e.g. 36 + 20 = 56 for GetAccountInfoByUser and
// 36 + 11 = 47 for InsertOrder.
Bytes header_section(std::string_view method) { return calls_test::header_section("PersonSimAccountService", method); }

// Builds the paging query shared by the position and order cases: page 1 of 100000 rows and kind_5
// set to 1, so only the account and the order status vary. Passing ORDER_STATUS_COUNT as the
// status leaves that field out of the body.
AccountQueryRequest query(std::int64_t account, std::uint8_t order_status) {
    AccountQueryRequest r;
    r.paging.page_number = 1;
    r.paging.page_size = 100000;
    r.account_id = account;
    r.order_status = order_status;
    r.kind_5 = 1;
    return r;
}

// A fixed order whose encoding the InsertOrder row spells out byte for byte; changing any value
// here means rewriting that expected body.
SimOrder new_order() {
    SimOrder o;
    o.account_id = 7;
    o.market = DomesticMarket::SZSE;
    o.code = "000001";
    o.kind_10 = 1;
    o.order_time_in_force = 4;
    o.price = 10.5;
    o.volume = 100.0;
    o.order_status = 2;
    return o;
}

// The paging record that query() fills, written as field 1 of the request; both the table and the
// size test begin their expected query bodies with it.
const Bytes PAGE_ONE = hex("0A 06 08 01 10 A0 8D 06");

// One row of the end-to-end table: the call to make, the bytes the terminal must see, the reply to
// feed back and the text the call must then render.
struct SimCall {
    // Passed to SCOPED_TRACE so a failure names its row.
    const char* what;
    std::string_view method;
    std::size_t header_len;  // the header section
    Bytes body;              // the request body the terminal must receive
    Bytes reply;             // what follows the success Status
    // Makes the call and renders its outcome as text through shown; that text is compared with
    // expect.
    std::function<std::string()> run;
    std::string expect;
};

// The rows run in this order against one FakeTerminal, and each row gets its reply before the next
// call is made.
std::vector<SimCall> sim_calls() {
    return {
        {"GetAccountInfoByUser: the header section alone", "GetAccountInfoByUser", 56, {},
         prefixed(hex("0A 0A 08 A1 9C 01 12 02") + text("ab") + hex("18 01") + hex("0A 00")),
         [] {
             // at(0) throws on an empty list. The reply carries two account records, the second of
             // them empty, and parent=0 means the first record's parent_id was never set.
             return shown(call_get_account_info_by_user(), [](const SimAccountList& l, std::ostream& o) {
                 o << "accounts=" << l.accounts.size() << " " << l.accounts.at(0).id << " " << l.accounts.at(0).name
                   << " type=" << int(l.accounts.at(0).account_type)
                   << " parent=" << l.accounts.at(0).parent_id.has_value();
             });
         },
         "accounts=2 20001 ab type=1 parent=0"},
        {"GetAccountEquity", "GetAccountEquity", 52, hex("10 0C"),
         prefixed(hex("08 0C 18 01 29 00 00 00 00 00 00 F8 3F")),
         [] {
             // Account 12 is written as field 2, giving the body 10 0C; the body holds no field 1.
             AccountEquityRequest r;
             r.account_id = 12;
             return shown(call_get_account_equity(r), [](const AccountEquity& e, std::ostream& o) {
                 o << e.id << " type=" << int(e.account_type) << " valid_cash=" << e.valid_cash;
             });
         },
         "12 type=1 valid_cash=1.5"},
        {"GetAccountEquity, account 0: no body", "GetAccountEquity", 52, {}, prefixed({}),
         [] {
             // A default request has account 0, which is left out, so the body is empty. An empty
             // reply body still succeeds and leaves the id at 0.
             AccountEquityRequest r;
             return shown(call_get_account_equity(r),
                          [](const AccountEquity& e, std::ostream& o) { o << "id=" << e.id; });
         },
         "id=0"},
        {"GetAccountPosition: status 0 written", "GetAccountPosition", 54, PAGE_ONE + hex("18 01 20 00 28 01"),
         prefixed(hex("0A 02 18 01 12 0A 1A 06") + text("000001") + hex("28 01")),
         [] {
             // Status 0 is a real value and is written (20 00), unlike the absent status of the
             // next row.
             AccountQueryRequest r = query(1, 0);
             return shown(call_get_account_position(r), [](const PositionList& l, std::ostream& o) {
                 o << "number_3=" << l.paging.number_3 << " " << l.positions.at(0).code
                   << " hedge=" << int(l.positions.at(0).hedge_flag);
             });
         },
         "number_3=1 000001 hedge=1"},
        {"GetAccountOrder: status absent, not written", "GetAccountOrder", 51, PAGE_ONE + hex("18 01 28 01"),
         prefixed(hex("12 02 20 05 12 02 58 03")),
         [] {
             // ORDER_STATUS_COUNT marks the status as absent, so the body goes from the account
             // (18 01) straight to kind_5 (28 01).
             AccountQueryRequest r = query(1, ORDER_STATUS_COUNT);
             return shown(call_get_account_order(r), [](const SimOrderList& l, std::ostream& o) {
                 o << "orders=" << l.orders.size() << " id=" << l.orders.at(0).atm_order_id
                   << " act=" << int(l.orders.at(1).order_act);
             });
         },
         "orders=2 id=5 act=3"},  // 3: outside the three actions, kept as absent
        {"GetSingleOrder", "GetSingleOrder", 50, hex("10 05 18 09"),
         prefixed(hex("0A 08 1A 06") + text("000001")),
         [] {
             GetSingleOrderRequest r;
             r.account_id = 5;
             r.order_id = 9;
             return shown(call_get_single_order(r), [](const SingleOrderReply& s, std::ostream& o) {
                 o << (s.order ? s.order->code : "no order");
             });
         },
         "000001"},
        {"GetSingleOrder, an empty reply: no order", "GetSingleOrder", 50, hex("10 05 18 09"), prefixed({}),
         [] {
             // Same request as the row above; a reply body that is present but empty yields no
             // order rather than a failure.
             GetSingleOrderRequest r;
             r.account_id = 5;
             r.order_id = 9;
             return shown(call_get_single_order(r), [](const SingleOrderReply& s, std::ostream& o) {
                 o << (s.order ? s.order->code : "no order");
             });
         },
         "no order"},
        {"InsertOrder", "InsertOrder", 47,
         hex("08 07 10 01 1A 06 30 30 30 30 30 31 50 01 58 00 60 00 68 00 70 00 78 04 99 01 00 00 00 00 00 00 25 40"
             " A1 01 00 00 00 00 00 00 59 40 D0 01 02 D8 01 00"),
         prefixed(hex("08 81 B4 C4 C3 21")),
         [] {
             // The reply's id, 9000000001, lies between 2^28 and 2^35, so it takes five varint
             // bytes after the tag.
             SimOrder r = new_order();
             return shown(call_insert_order(r),
                          [](const InsertOrderReply& i, std::ostream& o) { o << "order_id=" << i.order_id; });
         },
         "order_id=9000000001"},
        {"CancelOrder: the Status alone, whatever follows it", "CancelOrder", 47, hex("10 05 18 09"),
         prefixed(hex("08 01")),
         [] {
             // The reply has bytes after the Status (08 01), yet the call still renders plain ok,
             // because CancelOrder reads the Status alone.
             CancelOrderRequest r;
             r.account_id = 5;
             r.order_id = 9;
             // Called without a formatter, shown renders a bare ok on success.
             return shown(call_cancel_order(r));
         },
         "ok"},
    };
}

TEST(SimCalls, EveryMethodSendsItsFrameAndYieldsItsReply) {
    FakeTerminal terminal;
    for (const SimCall& c : sim_calls()) {
        SCOPED_TRACE(c.what);
        // The call is started through on_caller_thread and only awaited with get() after the
        // terminal has answered, which leaves this thread free to read the frame and reply.
        auto result = on_caller_thread(c.run);
        std::optional<CallFrame> f = terminal.next_call();
        ASSERT_TRUE(f.has_value());
        // A wrong header length stops the row at once, since the size checks below are built on
        // it.
        const Bytes header = header_section(c.method);
        ASSERT_EQ(header.size(), c.header_len);
        // The payload is the header section followed directly by the request body, with nothing
        // between them.
        EXPECT_EQ(f->payload, header + c.body);
        // Taken together with the 80-byte GetAccountInfoByUser frame below and its 56-byte header
        // section, this sum pins FRAME_HEADER_SIZE at 24 bytes.
        EXPECT_EQ(f->size, FRAME_HEADER_SIZE + c.header_len + c.body.size());
        // The length in the frame header counts the whole frame, the frame header included.
        EXPECT_EQ(f->header.length, f->size);
        // ok_then puts a success Status in front of the row's reply bytes.
        ASSERT_TRUE(terminal.reply(f->header.id, ok_then(c.reply)));
        EXPECT_EQ(result.get(), c.expect);
    }
}

TEST(SimCalls, GetAccountInfoByUserIsAnEightyByteFrame) {
    FakeTerminal terminal;
    auto result = on_caller_thread([] { return call_get_account_info_by_user().ok(); });
    std::optional<CallFrame> f = terminal.next_call();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->size, 80u);
    // The header section alone: a leading varint field, then the service name, the version text
    // and the method name, each after a tag and a one-byte length.
    EXPECT_EQ(f->payload, hex("08 36 12 17") + text("PersonSimAccountService") + hex("1A 05") + text("0.0.1") +
                              hex("22 14") + text("GetAccountInfoByUser"));
    // An empty reply body still counts as success, so ok() is true.
    ASSERT_TRUE(terminal.reply(f->header.id, ok_then(prefixed({}))));
    EXPECT_TRUE(result.get());
}

TEST(SimCalls, SizesTheCallsCountThemselves) {
    // A negative id takes its tag and a ten-byte varint.
    CancelOrderRequest cancel;
    // Account 1 takes two bytes. Order -1 is sign-extended to 64 bits and takes its tag plus ten
    // varint bytes, so the total is 2 + 1 + 10 = 13, which encode also stores in cached_size.
    cancel.account_id = 1;
    cancel.order_id = -1;
    EXPECT_EQ(wire::encode(CANCEL_ORDER_REQUEST, cancel), hex("10 01 18 FF FF FF FF FF FF FF FF FF 01"));
    EXPECT_EQ(cancel.cached_size, 13u);
    CancelOrderRequest small;
    small.account_id = 1;
    // A small positive id needs one varint byte, so the body is four bytes in all.
    small.order_id = 2;
    EXPECT_EQ(wire::encode(CANCEL_ORDER_REQUEST, small), hex("10 01 18 02"));
    AccountEquityRequest equity;
    equity.account_id = 1;
    // Only field 2 is written; this request's body never holds a field 1.
    EXPECT_EQ(wire::encode(ACCOUNT_EQUITY_REQUEST, equity), hex("10 01"));
    // The page record counts fields 1 and 2 only.
    AccountQueryRequest q = query(7, 0);
    // 14 bytes: two for the paging record's tag and length, the record's own 6 bytes, then account
    // 7, status 0 and kind_5 at two bytes each.
    EXPECT_EQ(wire::encode(ACCOUNT_QUERY_REQUEST, q), PAGE_ONE + hex("18 07 20 00 28 01"));
    // 6 = a tag and one byte for page 1, plus a tag and three varint bytes for 100000.
    EXPECT_EQ(q.paging.cached_size, 6u);
    EXPECT_EQ(q.cached_size, 14u);
}

TEST(SimCalls, ASuccessWithoutItsBodyFailsTheTypedCallsOnly) {
    // The text a typed call yields when a success Status is not followed by its body.
    const std::string missing = std::string("failed 1 ") + TEXT_MISSING_TAG;
    FakeTerminal terminal;
    // The checks inside use EXPECT rather than ASSERT, because gtest's fatal assertions need a
    // function returning void and this lambda returns the call's text.
    auto answer = [&](std::function<std::string()> run, const Bytes& reply) {
        auto result = on_caller_thread(std::move(run));
        std::optional<CallFrame> f = terminal.next_call();
        EXPECT_TRUE(f.has_value());
        if (f) {
            EXPECT_TRUE(terminal.reply(f->header.id, reply));
        }
        return result.get();
    };
    // status_then(0, "") sends a success Status with nothing after it. Unlike the empty prefixed
    // body in the table, here there is no body at all, so GetSingleOrder fails.
    EXPECT_EQ(answer(
                  [] {
                      GetSingleOrderRequest r;
                      return shown(call_get_single_order(r),
                                   [](const SingleOrderReply&, std::ostream& o) { o << "?"; });
                  },
                  status_then(0, "")),
              missing);
    // CancelOrder needs only the Status, so the same reply is a success for it.
    EXPECT_EQ(answer(
                  [] {
                      CancelOrderRequest r;
                      return shown(call_cancel_order(r));
                  },
                  status_then(0, "")),
              "ok");
    // A non-zero Status fails even CancelOrder, and its code and text pass unchanged into the
    // rendered failure.
    EXPECT_EQ(answer(
                  [] {
                      CancelOrderRequest r;
                      return shown(call_cancel_order(r));
                  },
                  status_then(5, "委托已成交")),
              "failed 5 委托已成交");
}

TEST(SimCalls, WithoutAConnectionOnlyTheCachedSizesChange) {
    test_runtime();
    // Drops any link, so the calls fail with NOT_CONNECTED_TEXT instead of sending.
    pipe_writer().clear();
    AccountQueryRequest r = query(3, 4);
    const std::string expect = std::string("failed 1 ") + NOT_CONNECTED_TEXT;
    EXPECT_EQ(shown(call_get_account_order(r), [](const SimOrderList&, std::ostream&) {}), expect);
    // The size pass has already run by the time the missing link is found, giving the same 14 and
    // 6 as in the size test.
    EXPECT_EQ(r.cached_size, 14u);
    EXPECT_EQ(r.paging.cached_size, 6u);
    // Apart from the cached sizes, every request field comes back as query() set it.
    EXPECT_EQ((std::tuple(r.paging.page_number, r.paging.page_size, r.account_id, r.order_status, r.kind_5)),
              (std::tuple(1u, 100000u, std::int64_t{3}, std::uint8_t{4}, std::uint8_t{1})));
    // A call without a request body fails the same way.
    EXPECT_EQ(shown(call_get_account_info_by_user(), [](const SimAccountList&, std::ostream&) {}), expect);
}

// Against the terminal peer; tests/py/test_sim_calls_peer.py sets
// HVX_PIPE_DIR and HALVEX_PEER_CALLS and checks what the peer received.
TEST(SimCallsAgainstPeer, EveryMethodYieldsThePeersReply) {
    // Skips unless the Python driver has set the variable, since that driver starts the peer this
    // test talks to.
    if (std::getenv("HALVEX_PEER_CALLS") == nullptr) GTEST_SKIP() << "run by tests/py/test_sim_calls_peer.py";
    test_runtime();
    // Uses a real pipe link to the peer rather than the fake terminal; the peer's replies give the
    // expected texts below.
    spawn_pipe_link();
    ASSERT_TRUE(pipe_writer().connected());
    AccountEquityRequest equity;
    equity.account_id = 12;
    AccountQueryRequest positions = query(1, 0);
    AccountQueryRequest orders = query(1, ORDER_STATUS_COUNT);
    GetSingleOrderRequest single;
    single.account_id = 5;
    single.order_id = 9;
    SimOrder order = new_order();
    CancelOrderRequest cancel;
    cancel.account_id = 5;
    cancel.order_id = 9;

    EXPECT_EQ(shown(call_get_account_info_by_user(),
                    [](const SimAccountList& l, std::ostream& o) {
                        o << l.accounts.at(0).id << " " << l.accounts.at(0).name << " parent="
                          << l.accounts.at(0).parent_id.value_or(-1);
                    }),
              "20001 股票模拟账户 parent=0");
    EXPECT_EQ(shown(call_get_account_equity(equity),
                    [](const AccountEquity& e, std::ostream& o) { o << e.id << " " << e.valid_cash; }),
              "12 1.5");
    EXPECT_EQ(shown(call_get_account_position(positions),
                    [](const PositionList& l, std::ostream& o) {
                        o << l.paging.number_3 << " " << l.positions.at(0).code << " " << l.positions.at(0).position;
                    }),
              "1 000001 100");
    EXPECT_EQ(shown(call_get_account_order(orders),
                    [](const SimOrderList& l, std::ostream& o) {
                        o << l.orders.at(0).atm_order_id << " act=" << int(l.orders.at(1).order_act);
                    }),
              "5 act=3");
    EXPECT_EQ(shown(call_get_single_order(single),
                    [](const SingleOrderReply& s, std::ostream& o) { o << s.order->code << " " << s.order->volume; }),
              "000001 2.5");
    EXPECT_EQ(shown(call_insert_order(order),
                    [](const InsertOrderReply& i, std::ostream& o) { o << i.order_id; }),
              "9000000001");
    EXPECT_EQ(shown(call_cancel_order(cancel)), "ok");
    // Each call has been answered and removed from the pending table, so nothing is left waiting.
    EXPECT_EQ(pending_call_count(), 0u);
}

}  // namespace
}  // namespace halvex::calls_test
