// The pending-call registry, driven directly with reply slots.
#include <gtest/gtest.h>

#include <thread>

#include "core/pending_calls.hpp"
#include "core/pipe_writer.hpp"
#include "core/reply_slot.hpp"
#include "core/runtime.hpp"
#include "test_link_support.hpp"

namespace halvex {
namespace {

using test::Bytes;
using test::prefixed;
using test::status_section;
using test::operator+;

// Decodes a ServiceRoute with SERVICE_ROUTE_TABLE. route_kind wraps this reader, so a slot
// registered with it completes with a decoded ServiceRoute body instead of a status alone.
Result<> read_route_body(ServiceRoute& route, wire::Reader& in) { return read_nested(route, in, SERVICE_ROUTE_TABLE); }
const ReplyKind* route_kind() { return typed_reply_kind<ServiceRoute, read_route_body>(); }

// Registers a fresh slot under id and returns it.
std::shared_ptr<ReplySlot> registered(std::uint64_t id, const ReplyKind* kind = nullptr) {
    auto slot = new_reply_slot(kind);
    // The registry keeps only the handler; the slot is returned so the test can wait on it and
    // inspect it.
    register_pending_call(id, reply_handler(slot));
    return slot;
}

TEST(PendingCalls, RepliesReachOnlyTheirOwnCall) {
    auto a = registered(11);
    auto b = registered(12);
    dispatch_response(99, status_section(5));  // never registered: dropped
    // The count is still 2: a reply for an unknown id removed nothing.
    EXPECT_EQ(pending_call_count(), 2u);
    dispatch_response(12, status_section(2, "b"));
    dispatch_response(12, status_section(3, "second reply"));  // already answered: dropped
    EXPECT_FALSE(a->done());
    // The first reply for 12 removed its registration, which is why the second reply for the same
    // id is dropped.
    EXPECT_EQ(wait_status(*b).err_msg, "b");
    dispatch_response(11, status_section(0));
    EXPECT_EQ(wait_status(*a).err_code, 0);
    EXPECT_EQ(pending_call_count(), 0u);
}

TEST(PendingCalls, FailAllEndsTypedAndStatusOnlyCallsAlike) {
    fail_all_pending_calls();  // empty: nothing happens
    EXPECT_EQ(pending_call_count(), 0u);

    // Typed and status-only slots are ended by one sweep alike: code 1, the disconnect message,
    // and no body on the typed ones.
    auto typed1 = registered(1, route_kind());
    auto typed2 = registered(2, route_kind());
    auto status_only = registered(3);
    fail_all_pending_calls();
    EXPECT_EQ(pending_call_count(), 0u);
    for (auto* slot : {typed1.get(), typed2.get()}) {
        Reply<ServiceRoute> r = wait_reply<ServiceRoute>(*slot);
        EXPECT_EQ(r.status.err_code, 1);
        EXPECT_EQ(r.status.err_msg, "调用接口失败，和HVX断开连接！");
        EXPECT_EQ(r.body, nullptr);
    }
    Status s = wait_status(*status_only);
    EXPECT_EQ(s.err_code, 1);
    EXPECT_EQ(s.err_msg, "调用接口失败，和HVX断开连接！");

    // A late reply for a failed call finds nothing to complete.
    dispatch_response(1, status_section(0) + prefixed({}));
    // The late reply neither completed the call again nor left a new registration behind.
    EXPECT_EQ(pending_call_count(), 0u);
}

TEST(PendingCalls, ARegistrationAfterFailAllStaysUntilItsReply) {
    auto before = registered(7);
    fail_all_pending_calls();
    auto after = registered(8, route_kind());
    EXPECT_EQ(pending_call_count(), 1u);
    EXPECT_FALSE(after->done());
    // Byte 0x12 is field 2, length-delimited, with length 1 and text "r", which decodes into
    // route_text_a.
    Bytes route{0x12, 0x01, 'r'};
    dispatch_response(8, status_section(0) + prefixed(route));
    Reply<ServiceRoute> r = wait_reply<ServiceRoute>(*after);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.body->route_text_a, "r");
    // The call registered before the sweep was failed by it, while the one registered after it was
    // answered normally.
    EXPECT_EQ(wait_status(*before).err_code, 1);
}

TEST(PendingCalls, ASecondRegistrationUnderALiveIdFailsTheFirstCall) {
    auto first = registered(5);
    auto second = registered(5);
    // The displaced call ends instead of waiting for a reply that now goes elsewhere.
    Status s = wait_status(*first);
    EXPECT_EQ(s.err_code, 1);
    EXPECT_EQ(s.err_msg, DUPLICATE_REQUEST_ID_TEXT);
    // The second slot alone now holds id 5, and the reply for 5 goes to it.
    EXPECT_EQ(pending_call_count(), 1u);
    dispatch_response(5, status_section(0));
    EXPECT_EQ(wait_status(*second).err_code, 0);
}

TEST(PendingCalls, RegistrationsDuringASweepAreNotFailedByIt) {
    // Threads keep registering while the sweep runs: every call ends up either
    // failed by the sweep or still registered, never lost.
    constexpr int N = 2000;
    // Presized so that the registrar thread writes only its own indices; the main thread reads
    // them after join.
    std::vector<std::shared_ptr<ReplySlot>> slots(N);
    std::thread registrar([&] {
        for (int i = 0; i < N; ++i) slots[i] = registered(1000 + i);
    });
    for (int i = 0; i < 20; ++i) fail_all_pending_calls();
    registrar.join();
    std::size_t done = 0;
    for (auto& s : slots) done += s->done() ? 1 : 0;
    // Each slot is either completed by a sweep or still registered, so the two counts add up to N.
    EXPECT_EQ(done + pending_call_count(), static_cast<std::size_t>(N));
    // A final sweep fails whatever is still registered, so every slot ends with code 1.
    fail_all_pending_calls();
    for (auto& s : slots) EXPECT_EQ(wait_status(*s).err_code, 1);
}

TEST(PendingCalls, ACallWhoseFrameWasNotWrittenFailsNotConnected) {
    build_runtime();
    auto slot = registered(42, route_kind());
    // The writer slot is empty: nothing connected.
    Frame frame = *new_frame(3, FRAME_REMOTE_CALL, 42);
    ASSERT_FALSE(pipe_writer().write(frame.data()));
    // Ends only call 42, with the not-connected message, which differs from the one
    // fail_all_pending_calls uses.
    fail_pending_not_connected(42);
    Reply<ServiceRoute> r = wait_reply<ServiceRoute>(*slot);
    EXPECT_EQ(r.status.err_code, 1);
    EXPECT_EQ(r.status.err_msg, "调用接口失败，尚未连接到HVX！");
    EXPECT_EQ(r.body, nullptr);
    EXPECT_EQ(pending_call_count(), 0u);
}

}  // namespace
}  // namespace halvex
