// Reply payload decoding and reply slots.
#include <gtest/gtest.h>

#include <new>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/reply_decode.hpp"
#include "core/reply_slot.hpp"
#include "test_link_support.hpp"

namespace halvex {
namespace {

using test::Bytes;
using test::prefixed;
using test::status_section;
using test::operator+;

// ---- decode_response_bytes / decode_response -------------------------------

struct StatusCase {
    const char* what;
    Bytes payload;
    // Whether decoding succeeds. On success, code and text are the expected Status; on failure,
    // text is the expected failure message and code goes unchecked.
    bool ok;
    std::int32_t code;
    std::string text;
    // Bytes the decoder reports as read, and where the stream reader must stand afterwards.
    std::size_t consumed;
};

TEST(DecodeResponse, StatusSections) {
    // Each payload starts with a tag byte and a section length. "tag byte 0 accepted" shows the
    // tag's value is not checked. "section longer than the payload" shows that a declared length
    // of 10 with only 2 bytes left still decodes what is there and reports 4 bytes consumed.
    const StatusCase cases[] = {
        {"empty payload", {}, false, 1, "protobuf 消息异常, 缺少 tag", 0},
        {"empty section, tag 0x0A", {0x0A, 0x00}, true, 0, "", 2},
        {"tag byte 0 accepted", {0x00, 0x04, 0x08, 0x05, 0x12, 0x00}, true, 5, "", 6},
        {"err_msg breaks off", {0x08, 0x05, 0x08, 0x01, 0x12, 0x03, 0x61}, false, 1, "非法 protobuf 数据", 0},
        {"section longer than the payload", {0x08, 0x0A, 0x08, 0x03}, true, 3, "", 4},
        {"length varint breaks off", {0x08, 0x80}, false, 1, "Unexpected EOF", 0},
        {"unknown field skipped", {0x08, 0x06, 0x08, 0x02, 0x18, 0x07, 0x12, 0x00}, true, 2, "", 8},
        {"wire type 7 inside Status", {0x08, 0x02, 0x0F, 0x00}, false, 1, "非法 protobuf 数据", 0},
        {"err_msg not UTF-8", {0x08, 0x03, 0x12, 0x01, 0xFF}, false, 1, "非法 protobuf 数据", 0},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        Status status;
        Result<std::size_t> r = decode_response_bytes(status, c.payload);
        ASSERT_EQ(r.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(status.err_code, c.code);
            EXPECT_EQ(status.err_msg, c.text);
            EXPECT_EQ(r.value(), c.consumed);
        } else {
            // Every decoding failure reports err_code 1, with the reason in err_msg.
            EXPECT_EQ(r.failure().err_code, 1);
            EXPECT_EQ(r.failure().err_msg, c.text);
        }

        // The stream form agrees and leaves the reader after the section.
        Status again;
        // Decodes the same bytes again through a wire::Reader, to check that the stream form gives
        // the same verdict and advances by exactly the consumed count.
        wire::Reader in(c.payload);
        Result<> s = decode_response(again, in);
        ASSERT_EQ(s.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(again.err_code, c.code);
            EXPECT_EQ(in.position(), c.consumed);
        } else {
            EXPECT_EQ(s.failure().err_msg, c.text);
        }
    }
}

TEST(EncodeStatusResponse, BytesAndRoundTrip) {
    // Status 0 encodes as the leading 0x08, section length 4, then field 1 holding 0 (0x08 0x00)
    // and an empty field 2 (0x12 0x00); the zero code is still written.
    EXPECT_EQ(status_section(0), (Bytes{0x08, 0x04, 0x08, 0x00, 0x12, 0x00}));

    // -1 as an int32 field takes a ten-byte varint (nine 0xFF, then 0x01), so the section length
    // is 0x0D = 13: one tag byte, ten varint bytes, and the two bytes of the empty text field.
    Bytes minus_one{0x08, 0x0D, 0x08};
    minus_one.insert(minus_one.end(), 9, 0xFF);
    minus_one.insert(minus_one.end(), {0x01, 0x12, 0x00});
    EXPECT_EQ(status_section(-1), minus_one);

    for (const char* text : {"调用接口失败，尚未连接到HVX！", "调用接口失败，和HVX断开连接！"}) {
        Bytes b = status_section(1, text);
        // 48 bytes is 2 for the tag and section length plus a 46-byte (0x2E) section: 2 for the
        // code, 2 for the text tag and length, and 42 (0x2A) bytes of UTF-8 text.
        ASSERT_EQ(b.size(), 48u);
        EXPECT_EQ((Bytes{b.begin(), b.begin() + 6}), (Bytes{0x08, 0x2E, 0x08, 0x01, 0x12, 0x2A}));
        Status back;
        Result<std::size_t> r = decode_response_bytes(back, b);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value(), b.size());
        EXPECT_EQ(back.err_code, 1);
        EXPECT_EQ(back.err_msg, text);
    }

    // A section length of two bytes once the text passes 127 bytes.
    Bytes long_text = status_section(7, std::string(200, 'x'));
    // The section here is 205 bytes: 2 for code 7, 3 for the text tag and its two-byte length, and
    // 200 of text. So the section length is a two-byte varint too.
    Status back;
    Result<std::size_t> r = decode_response_bytes(back, long_text);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), long_text.size());
    EXPECT_EQ(back.err_msg.size(), 200u);
}

// ---- reply slots ------------------------------------------------------------

// A body type for the typed kind: RequestHeader is a plain three-text message.
Result<> read_header_body(RequestHeader& header, wire::Reader& in) {
    // Decodes the body section through the generic table reader, using REQUEST_HEADER_TABLE.
    return read_nested(header, in, REQUEST_HEADER_TABLE);
}
const ReplyKind* header_kind() { return typed_reply_kind<RequestHeader, read_header_body>(); }

// Starting body for the kind built in TypedKindStartsFromItsDefaultBody; method is set so the test
// can see it survive decoding.
RequestHeader default_with_method() {
    RequestHeader h;
    h.method = "default";
    return h;
}

// Builds a body holding only field 2 (tag 0x12) with the service text, which the slot cases read
// back as service. put_varint writes the text length, so a name of any length gets a correct
// length field.
Bytes header_body(const std::string& service) {
    Bytes record{0x12};
    test::put_varint(record, service.size());
    record.insert(record.end(), service.begin(), service.end());
    return prefixed(record);
}

struct SlotCase {
    const char* what;
    // Chooses between the typed kind from header_kind and a status-only slot made with a null
    // kind.
    bool typed;
    Bytes payload;
    std::int32_t code;
    std::string text;
    std::string service;  // of the body, when the typed call succeeds
};

// A status-only slot ignores bytes after the status. A typed slot fails with the missing-tag text
// when no body section follows. When the status is a failure, the body is left unread, so no body
// is kept even if one follows.
TEST(ReplySlot, HandlesEveryReplyShape) {
    const Bytes status_ok = status_section(0);
    const SlotCase cases[] = {
        {"status only, trailing bytes ignored", false, status_ok + Bytes{0xFF, 0xFF}, 0, "", ""},
        {"status only, terminal failure", false, status_section(3, "no"), 3, "no", ""},
        {"status only, empty payload", false, {}, 1, "protobuf 消息异常, 缺少 tag", ""},
        {"typed, success", true, status_ok + header_body("DataFetcher"), 0, "", "DataFetcher"},
        {"typed, failure with a body after it", true, status_section(5, "busy") + header_body("x"), 5, "busy", ""},
        {"typed, empty body section", true, status_ok + prefixed({}), 0, "", ""},
        {"typed, nothing after the status", true, status_ok, 1, "protobuf 消息异常, 缺少 tag", ""},
        {"typed, empty payload", true, {}, 1, "protobuf 消息异常, 缺少 tag", ""},
        {"typed, wire type 7 in the body", true, status_ok + prefixed({0x0F, 0x00}), 1, "消息格式出错", ""},
        {"typed, text longer than its section", true, status_ok + prefixed({0x12, 0x05, 'a'}), 1, "Truncated message",
         ""},
        {"typed, section longer than the payload, text cut off", true, status_ok + Bytes{0x08, 0x0A, 0x12, 0x05, 'a'},
         1, "Truncated message", ""},
        {"typed, section longer than the payload, ends at a field", true,
         status_ok + Bytes{0x08, 0x20, 0x12, 0x01, 'a'}, 1, "Truncated message", ""},
        {"status only, status section longer than the payload", false, Bytes{0x08, 0x0A, 0x08, 0x03}, 3, "", ""},
        {"typed, tag cut off in the body", true, status_ok + prefixed({0x92}), 1, "非法 protobuf 数据", ""},
        {"typed, broken status", true, Bytes{0x08, 0x02, 0x12, 0x05} + header_body("x"), 1, "非法 protobuf 数据",
         ""},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto slot = new_reply_slot(c.typed ? header_kind() : nullptr);
        ReplyHandler handler = reply_handler(slot);
        // The reply arrives before any wait, so each wait below returns at once.
        handler(c.payload);
        if (c.typed) {
            Reply<RequestHeader> r = wait_reply<RequestHeader>(*slot);
            EXPECT_EQ(r.status.err_code, c.code);
            EXPECT_EQ(r.status.err_msg, c.text);
            // A done typed slot holds a body exactly when it succeeded.
            ASSERT_EQ(r.body != nullptr, c.code == 0);
            if (r.body) {
                EXPECT_EQ(r.body->service, c.service);
            }
        } else {
            // wait_status serves slots created without a kind and returns just the Status.
            Status s = wait_status(*slot);
            EXPECT_EQ(s.err_code, c.code);
            EXPECT_EQ(s.err_msg, c.text);
        }
    }
}

TEST(ReplySlot, TypedKindStartsFromItsDefaultBody) {
    // The third template argument supplies the starting body. The payload sets only service, so
    // method keeps the value that default_with_method gave it.
    const ReplyKind* kind = typed_reply_kind<RequestHeader, read_header_body, default_with_method>();
    auto slot = new_reply_slot(kind);
    reply_handler(slot)(status_section(0) + header_body("S"));
    Reply<RequestHeader> r = wait_reply<RequestHeader>(*slot);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.body->service, "S");
    EXPECT_EQ(r.body->method, "default");
}

// A body reader that throws std::bad_alloc, as if memory ran out partway through decoding.
Result<> read_exhausting(RequestHeader&, wire::Reader&) { throw std::bad_alloc(); }

TEST(ReplySlot, AnAllocationFailureWhileDecodingIsToldApart) {
    auto slot = new_reply_slot(typed_reply_kind<RequestHeader, read_exhausting>());
    reply_handler(slot)(status_section(0) + header_body("S"));
    // The raw Taken keeps this case apart: out_of_memory is set, no body is kept, and the status
    // carries a nonzero code rather than success.
    ReplySlot::Taken taken = slot->wait();
    EXPECT_TRUE(taken.out_of_memory);
    EXPECT_EQ(taken.body, nullptr);
    EXPECT_NE(taken.status.err_code, 0);
}

TEST(ReplySlot, ReplyBeforeTheWaitIsReadyAtOnce) {
    auto slot = new_reply_slot(header_kind());
    {
        ReplyHandler handler = reply_handler(slot);
        handler(status_section(0) + header_body("early"));
    }  // the handler's reference is gone before the call first looks
    // poll does not block; with the reply already in, it hands the result back at once.
    auto taken = slot->poll();
    ASSERT_TRUE(taken.has_value());
    // The body comes back as an untyped pointer; the test casts it to the kind's type and holds it
    // in a unique_ptr so that it gets deleted.
    std::unique_ptr<RequestHeader> body(static_cast<RequestHeader*>(taken->body));
    EXPECT_EQ(body->service, "early");
}

TEST(ReplySlot, PollsBeforeTheReplyFindNothingThenTheWaitEnds) {
    auto slot = new_reply_slot();
    ReplyHandler handler = reply_handler(slot);
    // Three polls before any reply must all come back empty and leave the slot able to complete
    // later.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(slot->poll().has_value());
    std::thread replier([&] {
        // The delay makes it likely that the wait below is already asleep when the reply comes,
        // which exercises the wake-up path.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handler(status_section(4, "late"));
    });
    Status s = wait_status(*slot);
    replier.join();
    EXPECT_EQ(s.err_code, 4);
    EXPECT_EQ(s.err_msg, "late");
}

// Once a slot is done, a later call of its handler is ignored, so the first status 0 stays.
TEST(ReplySlot, ASecondCompletionChangesNothing) {
    auto slot = new_reply_slot();
    ReplyHandler handler = reply_handler(slot);
    handler(status_section(0));
    handler(status_section(9, "again"));
    EXPECT_EQ(wait_status(*slot).err_code, 0);
}

TEST(ReplySlot, ManyWaitersEachWokenByTheirOwnReply) {
    // Completions race with the waits: none may be lost between a waiter's
    // test of done and its sleep.
    constexpr int CALLS = 8;
    // Each round repeats the race with fresh slots, raising the odds of catching a lost wake-up.
    constexpr int ROUNDS = 300;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<std::shared_ptr<ReplySlot>> slots;
        std::vector<ReplyHandler> handlers;
        for (int i = 0; i < CALLS; ++i) {
            slots.push_back(new_reply_slot());
            handlers.push_back(reply_handler(slots.back()));
        }
        std::atomic<int> right{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < CALLS; ++i) {
            // i is captured by value, so each waiter checks its own slot for code 100 + i; right
            // counts the matches.
            waiters.emplace_back([&, i] {
                if (wait_status(*slots[i]).err_code == 100 + i) ++right;
            });
        }
        // Replies go out in reverse order, so the waiter started last is completed first.
        for (int i = CALLS - 1; i >= 0; --i) handlers[i](status_section(100 + i));
        for (auto& t : waiters) t.join();
        ASSERT_EQ(right.load(), CALLS) << "round " << round;
    }
}

}  // namespace
}  // namespace halvex
