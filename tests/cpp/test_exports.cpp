/*
 * Tests the entry points a host uses. The inject_* setters fill callback slots, and
 * inject_offset_whole_seconds reads the offset from a host function. result_in takes a result
 * payload (a fixed prefix, then the body) and hands only the body to the one-time callback
 * registered for that id with insert_node_result_callback. The tests check that a callback runs at
 * most once, is removed even when its payload cannot be read, may re-enter result_in and
 * insert_node_result_callback, and may throw without result_in throwing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/exports.hpp"

namespace halvex {
namespace {

TEST(Exports, SettersKeepTheLastAddressInTheirOwnSlot) {
    // Nothing else in the process touches the slots: they start empty.
    for (unsigned i = 0; i < HOST_CALLBACK_COUNT; ++i) {
        // Each of the HOST_CALLBACK_COUNT slots is checked by index, and the count itself is
        // pinned to 37.
        EXPECT_EQ(host_callback(static_cast<HostCallback>(i)), nullptr) << i;
    }
    EXPECT_EQ(HOST_CALLBACK_COUNT, 37u);

    int a = 0, b = 0;
    inject_pulish_message(&a);
    // A second call replaces the first address rather than adding to it.
    inject_pulish_message(&b);
    inject_log_output(&a);
    EXPECT_EQ(host_callback(HostCallback::pulish_message), &b);
    EXPECT_EQ(host_callback(HostCallback::log_output), &a);
    // Setting two slots leaves a third untouched.
    EXPECT_EQ(host_callback(HostCallback::allow_download), nullptr);

    // Passing nullptr empties the slot again.
    inject_pulish_message(nullptr);
    EXPECT_EQ(host_callback(HostCallback::pulish_message), nullptr);
    EXPECT_EQ(host_callback(HostCallback::log_output), &a);
    // Both slots end empty, as the first loop found them.
    inject_log_output(nullptr);
}

TEST(Exports, OffsetFromTheHostMovesShownTimes) {
    const std::int32_t saved = UTC_OFFSET_SECONDS.load();
    // The host function is called once, and its value lands in UTC_OFFSET_SECONDS at once, as the
    // next check shows.
    inject_offset_whole_seconds([]() -> std::int32_t { return 8 * 3600; });
    EXPECT_EQ(UTC_OFFSET_SECONDS.load(), 28800);
    // At +8 hours the epoch shows as 08:00, and parsing that text gives 0 back. Date text is
    // unaffected.
    EXPECT_EQ(format_datetime(0), "1970-01-01 08:00:00");
    EXPECT_EQ(parse_timestamp("yyyy-MM-dd hh:mm:ss", "1970-01-01 08:00:00"), 0);
    EXPECT_EQ(date_text_to_yyyymmdd("2024-01-05", "yyyy-MM-dd"), 20240105);

    inject_offset_whole_seconds([]() -> std::int32_t { return -3600; });
    EXPECT_EQ(format_datetime(0), "1969-12-31 23:00:00");

    // A null function leaves the -3600 from the previous call in place.
    inject_offset_whole_seconds(nullptr);  // ignored
    EXPECT_EQ(UTC_OFFSET_SECONDS.load(), -3600);
    UTC_OFFSET_SECONDS.store(saved);
}

// A result payload: a prefixed ServiceMessage holding request_id 7, then the body.
std::vector<std::uint8_t> result_payload(const std::string& body) {
    std::vector<std::uint8_t> payload(4 + body.size());
    // Four fixed prefix bytes, then the body copied byte for byte after them.
    payload[0] = 0x08, payload[1] = 0x02, payload[2] = 0x30, payload[3] = 0x07;
    for (std::size_t i = 0; i < body.size(); ++i) payload[4 + i] = static_cast<std::uint8_t>(body[i]);
    return payload;
}

TEST(Exports, ResultGoesOnceToTheCallbackOfItsId) {
    std::vector<std::string> seen;
    insert_node_result_callback(101, [&](std::span<const std::uint8_t> body) {
        seen.emplace_back(body.begin(), body.end());
    });
    const auto payload = result_payload("abc");
    result_in(101, payload.data(), static_cast<std::uint32_t>(payload.size()));
    // The second delivery finds no callback for 101, because the first one removed it, so seen
    // keeps a single entry.
    result_in(101, payload.data(), static_cast<std::uint32_t>(payload.size()));
    EXPECT_EQ(seen, std::vector<std::string>{"abc"});

    // Only the prefixed ServiceMessage: an empty body.
    insert_node_result_callback(102, [&](std::span<const std::uint8_t> body) {
        seen.emplace_back(body.begin(), body.end());
    });
    // A length of 4 covers only the prefix, so the callback gets an empty span.
    result_in(102, payload.data(), 4);
    EXPECT_EQ(seen, (std::vector<std::string>{"abc", ""}));

    // Ids without a callback, a negative one included, only log.
    result_in(-1, nullptr, 0);
    // Unknown ids, including a null pointer with length 0 and INT64_MIN, must simply return.
    result_in(INT64_MIN, payload.data(), static_cast<std::uint32_t>(payload.size()));
}

TEST(Exports, CallbackRunsWithoutTheLockHeld) {
    std::vector<std::string> seen;
    const auto inner = result_payload("inner");
    insert_node_result_callback(202, [&](std::span<const std::uint8_t> body) {
        seen.emplace_back(body.begin(), body.end());
    });
    insert_node_result_callback(201, [&](std::span<const std::uint8_t> body) {
        seen.emplace_back(body.begin(), body.end());
        // These run from inside callback 201. The ordering "outer" then "inner", and the test
        // finishing at all, show that the callback ran after the registry's lock was released.
        result_in(202, inner.data(), static_cast<std::uint32_t>(inner.size()));
        insert_node_result_callback(203, [](std::span<const std::uint8_t>) {});
    });
    const auto outer = result_payload("outer");
    result_in(201, outer.data(), static_cast<std::uint32_t>(outer.size()));
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner"}));
}

TEST(Exports, UnreadableResultsNeverReachTheCallbackNorTheHost) {
    int calls = 0;
    auto count = [&](std::span<const std::uint8_t>) { ++calls; };
    const std::vector<std::uint8_t> cut_short{0x08, 0x0A, 0x30, 0x07};  // claims 10 bytes, holds 2
    // Payloads too short or malformed to read as the prefix. None of them may reach a callback.
    const std::vector<std::vector<std::uint8_t>> unreadable{{}, {0x08}, {0x08, 0x80}, cut_short};
    std::int64_t id = 300;
    for (const auto& payload : unreadable) {
        // Each payload gets a fresh id, starting at 301.
        insert_node_result_callback(++id, count);
        result_in(id, payload.data(), static_cast<std::uint32_t>(payload.size()));
        // The callback was run-once: it is gone even though it was not called.
        const auto good = result_payload("x");
        // A good payload sent to the same id afterwards must find nothing, so calls stays 0.
        result_in(id, good.data(), static_cast<std::uint32_t>(good.size()));
    }
    insert_node_result_callback(++id, count);
    // A non-zero length with a null pointer is also refused.
    result_in(id, nullptr, 5);  // a length without bytes
    EXPECT_EQ(calls, 0);

    insert_node_result_callback(++id, [](std::span<const std::uint8_t>) { throw std::runtime_error("host"); });
    const auto good = result_payload("x");
    // The callback's exception does not escape result_in, or the test would fail here.
    result_in(id, good.data(), static_cast<std::uint32_t>(good.size()));  // returns
}

}  // namespace
}  // namespace halvex
