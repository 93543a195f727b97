/*
 * Tests the 24-byte frame header and the request-id generator. new_frame allocates header and
 * payload in one buffer: a little-endian 4-byte total length, a 2-byte field that is always 1, a
 * 2-byte frame type, an 8-byte id, and 8 zero bytes. frame_body_mut and frame_payload return views
 * into that buffer just past the header. A request id packs milliseconds since REQUEST_ID_EPOCH_MS
 * above bit 22, a 10-bit node at bits 12 to 21, and the low 12 bits of a 16-bit sequence counter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "core/frame.hpp"
#include "core/request_id.hpp"

namespace halvex {
namespace {

std::vector<std::uint8_t> bytes_of(const Frame& frame) {
    auto data = frame.data();
    return {data.begin(), data.end()};
}

TEST(Frame, HeaderIsLittleEndianWithReservedZeros) {
    auto frame = new_frame(0, FRAME_TASK_ID, 42);
    ASSERT_TRUE(frame);
    // The length 0x18 is 24 because there is no payload, and id 42 appears as 0x2A in the id's
    // first byte.
    const std::vector<std::uint8_t> expected{0x18, 0, 0, 0, 0x01, 0, 0x0F, 0x27, 0x2A, 0, 0, 0,
                                             0,    0, 0, 0, 0,    0, 0,    0,    0,    0, 0, 0};
    EXPECT_EQ(bytes_of(*frame), expected);
    EXPECT_TRUE(frame_body_mut(*frame).empty());

    auto wide = new_frame(0, 0xABCD, 0x0102030405060708);
    ASSERT_TRUE(wide);
    // The multi-byte values prove the byte order: 0xABCD is stored as CD AB, and the id's eight
    // bytes are stored in reverse.
    const std::vector<std::uint8_t> wide_expected{0x18, 0, 0, 0, 0x01, 0, 0xCD, 0xAB, 8, 7, 6, 5,
                                                  4,    3, 2, 1, 0,    0, 0,    0,    0, 0, 0, 0};
    EXPECT_EQ(bytes_of(*wide), wide_expected);
    const FrameHeader header = read_frame_header(wide->bytes.get());
    EXPECT_EQ(header.length, 24u);
    EXPECT_EQ(header.fixed_one, 1);
    EXPECT_EQ(header.frame_type, 0xABCD);
    EXPECT_EQ(header.id, 0x0102030405060708u);
}

TEST(Frame, PayloadIsWrittenInPlaceBehindTheHeader) {
    auto frame = new_frame(100, FRAME_REMOTE_CALL, 7);
    ASSERT_TRUE(frame);
    // 100 payload bytes plus the 24-byte header give 124, and the header's length field says the
    // same.
    EXPECT_EQ(frame->size(), 124u);
    EXPECT_EQ(read_frame_header(frame->bytes.get()).length, 124u);
    std::span<std::uint8_t> body = frame_body_mut(*frame);
    ASSERT_EQ(body.size(), 100u);
    // The body is a view into the frame's own buffer, right behind the header, so writing through
    // it fills the frame in place.
    EXPECT_EQ(body.data(), frame->bytes.get() + 24);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i);

    std::span<const std::uint8_t> payload = frame_payload(frame->data());
    ASSERT_EQ(payload.size(), 100u);
    EXPECT_EQ(payload[0], 0);
    EXPECT_EQ(payload[99], 99);
}

TEST(Frame, PayloadTooLongForTheLengthFieldIsRefused) {
    // 4294967295 - 24 = 4294967271: the largest payload whose total length still fits the 32-bit
    // length field.
    EXPECT_EQ(FRAME_PAYLOAD_MAX, 4294967271u);
    EXPECT_FALSE(new_frame(FRAME_PAYLOAD_MAX + 1, FRAME_REMOTE_CALL, 1));
    EXPECT_FALSE(new_frame(0xFFFF'FFFFu, FRAME_LOG_RECORD, 1));
    // Anything larger, up to SIZE_MAX, gives an empty result instead of a frame.
    EXPECT_FALSE(new_frame(SIZE_MAX, FRAME_LOG_RECORD, 1));
}

TEST(Frame, ReceivedPayloadFollowsTheHeader) {
    const std::vector<std::uint8_t> header_only(24, 0xEE);
    // A buffer of exactly one header, or shorter than one, yields an empty payload rather than an
    // error.
    EXPECT_TRUE(frame_payload(header_only).empty());
    const std::vector<std::uint8_t> short_buffer(10, 0xEE);
    EXPECT_TRUE(frame_payload(short_buffer).empty());
    std::vector<std::uint8_t> frame(30, 0);
    frame[24] = 0x08;
    auto payload = frame_payload(frame);
    ASSERT_EQ(payload.size(), 6u);
    // The payload aliases the input buffer at offset 24.
    EXPECT_EQ(payload.data(), frame.data() + 24);
}

constexpr std::int64_t EPOCH = REQUEST_ID_EPOCH_MS;

std::uint64_t time_part(std::uint64_t id) { return id >> 22; }
std::uint64_t node_part(std::uint64_t id) { return (id >> 12) & 0x3FF; }
std::uint64_t sequence_part(std::uint64_t id) { return id & 0xFFF; }

TEST(RequestId, PacksTimeNodeAndSequence) {
    RequestIdState state;
    state.sequence = 5;
    // Reading minus epoch is 1000, so the id is 1000 << 22 (4194304000), plus node 1 << 12 (4096),
    // plus sequence 5: 4194308101. Afterwards the counter is 6 and last_ms holds the reading.
    EXPECT_EQ(new_request_id(state, 1672502401000, 1), 4194308101u);
    EXPECT_EQ(state.last_ms.load(), 1672502401000);
    EXPECT_EQ(state.sequence.load(), 6);

    // The process-wide generator reads the wall clock.
    const std::int64_t before = unix_time_ms();
    const std::uint64_t id = new_request_id(NODE_NUMBER);
    const std::int64_t after = unix_time_ms();
    // The node part of the process-wide generator's ids is 1.
    EXPECT_EQ(node_part(id), 1u);
    EXPECT_GE(static_cast<std::int64_t>(time_part(id)), before - EPOCH);
    EXPECT_LE(static_cast<std::int64_t>(time_part(id)), after - EPOCH);
}

TEST(RequestId, SequenceCyclesThroughTwelveBits) {
    RequestIdState state;
    const std::int64_t now = EPOCH + 5000;
    std::vector<std::uint64_t> ids;
    // 4097 ids taken at one clock reading: the 12-bit sequence runs 0 to 4095 and starts again at
    // 0. Only the first 4096 are checked as distinct.
    for (int i = 0; i < 4097; ++i) ids.push_back(new_request_id(state, now, 1));
    EXPECT_EQ(sequence_part(ids[0]), 0u);
    EXPECT_EQ(sequence_part(ids[4095]), 4095u);
    EXPECT_EQ(sequence_part(ids[4096]), 0u);
    EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.begin() + 4096).size(), 4096u);

    // The 16-bit counter wraps too, and its low bits keep counting.
    state.sequence = 65535;
    EXPECT_EQ(sequence_part(new_request_id(state, now, 1)), 4095u);
    EXPECT_EQ(sequence_part(new_request_id(state, now, 1)), 0u);
}

TEST(RequestId, ClockSetBackStepsPastTheLargestValueAtANewCycle) {
    RequestIdState state;
    const std::int64_t t = EPOCH + 100000;
    EXPECT_EQ(time_part(new_request_id(state, t, 1)), 100000u);

    // Not at a cycle start: the earlier reading is used as it is.
    EXPECT_EQ(time_part(new_request_id(state, t - 500, 1)), 99500u);
    EXPECT_EQ(state.last_ms.load(), t);

    // 4096 & 0xFFF = 0, so this id starts a cycle. Its reading of t - 500 is behind last_ms (t),
    // so t + 1 is used and stored, which keeps ids of the new cycle above every earlier one.
    state.sequence = 4096;  // the next id starts a cycle
    const std::uint64_t id = new_request_id(state, t - 500, 1);
    EXPECT_EQ(sequence_part(id), 0u);
    EXPECT_EQ(time_part(id), 100001u);
    EXPECT_EQ(state.last_ms.load(), t + 1);

    // A clock ahead again is taken as read.
    state.sequence = 8192;
    EXPECT_EQ(time_part(new_request_id(state, t + 10, 1)), 100010u);
    EXPECT_EQ(state.last_ms.load(), t + 10);
}

TEST(RequestId, ConcurrentCallersNeverShareAnId) {
    RequestIdState state;
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 1000;  // fewer than 4096 in the one millisecond
    std::vector<std::vector<std::uint64_t>> made(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) made[t].push_back(new_request_id(state, EPOCH + 7, 1));
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::uint64_t> all;
    for (const auto& ids : made) all.insert(ids.begin(), ids.end());
    // All 4000 ids share one reading, so they are unique only if no two threads ever got the same
    // sequence value.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(THREADS * PER_THREAD));
}

}  // namespace
}  // namespace halvex
