// The link: routing of incoming frames, the read loop over a real socket, and
// the writer slot.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/link.hpp"
#include "core/pending_calls.hpp"
#include "core/pipe_writer.hpp"
#include "core/reply_slot.hpp"
#include "core/request_id.hpp"
#include "core/runtime.hpp"
#include "failing_allocation.hpp"
#include "test_link_support.hpp"

namespace halvex {
namespace {

using test::Bytes;
using test::frame_bytes;
using test::PipePair;
using test::prefixed;
using test::reply_frame;
using test::service_message;
using test::status_section;
using test::WiredWriter;
using test::operator+;

// ---- routing ----------------------------------------------------------------

struct Pushed {
    std::mutex lock;
    std::vector<std::pair<std::string, Bytes>> got;
};
Pushed PUSHED;

void record_push(std::string name, std::span<const std::uint8_t> body) {
    std::lock_guard<std::mutex> guard(PUSHED.lock);
    PUSHED.got.emplace_back(std::move(name), Bytes(body.begin(), body.end()));
}

TEST(RouteIncomingFrame, MalformedFramesEndTheLink) {
    struct Case {
        const char* what;
        Bytes frame;
    };
    const Case cases[] = {
        {"shorter than a header", Bytes(23, 0)},
        {"empty payload", frame_bytes({})},
        {"payload shorter than its section", frame_bytes({0x08, 0x0A, 0x38, 0x02})},
        {"service message with wire type 7", frame_bytes(prefixed({0x3F, 0x00}))},
        {"kind 6", frame_bytes(service_message(6, 0, "RtMinData"))},
        {"kind -1", frame_bytes(service_message(-1, 0, "RtMinData"))},
        {"kind beyond int32", frame_bytes(prefixed({0x38, 0x80, 0x80, 0x80, 0x80, 0x10}))},
        {"push without a name", frame_bytes(service_message(0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(route_incoming_frame(c.frame));
    }
}

TEST(RouteIncomingFrame, RepliesAndPushesGoWhereTheyBelong) {
    {
        std::lock_guard<std::mutex> guard(PUSHED.lock);
        PUSHED.got.clear();
    }
    set_push_dispatcher(record_push);
    auto slot = new_reply_slot();
    register_pending_call(77, reply_handler(slot));

    EXPECT_TRUE(route_incoming_frame(reply_frame(78, status_section(0))));  // unknown id: ignored
    EXPECT_FALSE(slot->done());
    EXPECT_TRUE(route_incoming_frame(reply_frame(77, status_section(6, "six"))));
    EXPECT_EQ(wait_status(*slot).err_msg, "six");

    for (int kind : {0, 1, 3, 4, 5}) {
        EXPECT_TRUE(route_incoming_frame(frame_bytes(service_message(kind, 0, "RtMinData") + Bytes{0x08, 0x01})));
    }
    // An empty name is still a name.
    EXPECT_TRUE(route_incoming_frame(frame_bytes(service_message(0, 0, ""))));
    {
        std::lock_guard<std::mutex> guard(PUSHED.lock);
        ASSERT_EQ(PUSHED.got.size(), 6u);
        EXPECT_EQ(PUSHED.got[0].first, "RtMinData");
        EXPECT_EQ(PUSHED.got[0].second, (Bytes{0x08, 0x01}));
        EXPECT_EQ(PUSHED.got[5].first, "");
    }
    // Without a dispatcher pushes are dropped.
    set_push_dispatcher(nullptr);
    EXPECT_TRUE(route_incoming_frame(frame_bytes(service_message(0, 0, "RtDayData"))));
    EXPECT_EQ(PUSHED.got.size(), 6u);
}

// ---- the read loop ----------------------------------------------------------

// The module's two pipes (see PipePair), with the read loop running on a
// runtime of its own and the write side in a writer of its own.
struct WiredLink {
    WiredLink()
        : rt(2),
          incoming(rt.context(), PipeName::HalvexWrite),
          outgoing(rt.context(), PipeName::HalvexRead),
          ended(ended_promise.get_future()) {}
    // The link must be over before what it reports to goes away, and the
    // runtime done with the writer before the writer goes.
    ~WiredLink() {
        if (started) {
            incoming.close_terminal();
            EXPECT_TRUE(ended_within(std::chrono::seconds(10)));
        }
        test::finish_writer(rt, writer);
    }
    WiredLink(const WiredLink&) = delete;
    WiredLink& operator=(const WiredLink&) = delete;

    void start() {
        started = true;
        start_link(std::move(incoming.module), std::move(outgoing.module), writer, [this] { ended_promise.set_value(); });
    }
    bool ended_within(std::chrono::milliseconds t) { return ended.wait_for(t) == std::future_status::ready; }

    Runtime rt;
    PipePair incoming;  // the terminal writes replies and pushes
    PipePair outgoing;  // the module writes its frames
    PipeWriter writer;
    std::promise<void> ended_promise;
    std::future<void> ended;
    bool started = false;
};

TEST(Link, ReadsFramesInTurnAndSurvivesUnknownIds) {
    WiredLink link;
    link.start();
    auto slot = new_reply_slot();
    register_pending_call(5, reply_handler(slot));
    // Split across writes and sent byte by byte: framing must not depend on
    // how the bytes arrive.
    Bytes stream = reply_frame(4, status_section(0)) + reply_frame(5, status_section(8, "eight"));
    for (std::uint8_t b : stream) ASSERT_TRUE(link.incoming.send({b}));
    Status s = wait_status(*slot);
    EXPECT_EQ(s.err_code, 8);
    EXPECT_TRUE(link.writer.connected());
}

TEST(Link, FramesOfEverySizeSentBackToBackReachTheirCalls) {
    // Frames read ahead with the ones before them, frames at and past the
    // read-ahead size, and a large one whose start came with a small one.
    WiredLink link;
    link.start();
    const std::size_t pads[] = {0, 10, 65536 - 40, 65536, 300'000, 3, 5u << 20, 1};
    Bytes stream;
    std::vector<std::shared_ptr<ReplySlot>> slots;
    for (std::size_t i = 0; i < std::size(pads); ++i) {
        const std::uint64_t id = 100 + i;
        slots.push_back(new_reply_slot());
        register_pending_call(id, reply_handler(slots.back()));
        stream = stream + reply_frame(id, status_section(static_cast<std::int32_t>(i + 1)) + Bytes(pads[i], 0x5A));
    }
    ASSERT_TRUE(link.incoming.send(stream));
    for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(wait_status(*slots[i]).err_code, static_cast<int>(i + 1));
}

TEST(LinkEnd, EveryWayTheLinkEndsFailsTheWaitingCallsAndEmptiesTheWriter) {
    // Each case on fresh pipes, with two calls waiting.
    struct Case {
        const char* what;
        Bytes bytes;
        bool close_after;
    };
    const Case cases[] = {
        {"end of stream", {}, true},
        {"end of stream inside the length", {0x30, 0x00}, true},
        {"end of stream inside a frame", Bytes{0x40, 0, 0, 0, 1, 0}, true},
        {"length 0", {0, 0, 0, 0}, false},
        {"length 3", {3, 0, 0, 0}, false},
        {"length 23", {23, 0, 0, 0}, false},
        {"frame of exactly 24 bytes", frame_bytes({}), false},
        {"length beyond the cap", {0x01, 0x00, 0x00, 0x40}, false},
        {"length 4 GiB - 1", {0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"kind 6", frame_bytes(service_message(6, 0, "RtMinData")), false},
        {"push without a name", frame_bytes(service_message(3)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WiredLink link;
        auto a = new_reply_slot();
        auto b = new_reply_slot();
        register_pending_call(new_request_id(1), reply_handler(a));
        register_pending_call(new_request_id(1), reply_handler(b));
        link.start();
        ASSERT_TRUE(c.bytes.empty() || link.incoming.send(c.bytes));
        if (c.close_after) link.incoming.close_terminal();
        ASSERT_TRUE(link.ended_within(std::chrono::seconds(10)));
        for (auto* slot : {a.get(), b.get()}) {
            Status s = wait_status(*slot);
            EXPECT_EQ(s.err_code, 1);
            EXPECT_EQ(s.err_msg, "调用接口失败，和HVX断开连接！");
        }
        EXPECT_EQ(pending_call_count(), 0u);
        // The terminal is still there, but a later call fails at once rather
        // than writing into a link whose replies nobody reads.
        EXPECT_FALSE(link.writer.connected());
        Frame f = *new_frame(0, FRAME_REMOTE_CALL, 1);
        EXPECT_FALSE(link.writer.write(f.data()));
        if (!c.close_after) {
            // The module closed its end of the read pipe.
            EXPECT_TRUE(link.incoming.ended_by_module());
        }
    }
}

TEST(Link, RoundTripThroughBothPipes) {
    WiredLink link;
    link.start();
    // A terminal that answers each call frame with a Status naming its id.
    std::thread terminal([&link] {
        for (;;) {
            auto f = link.outgoing.recv_frame();
            if (!f) return;
            FrameHeader h = read_frame_header(f->data());
            std::string text = "answer " + std::to_string(h.id) + " " + std::to_string(f->size());
            if (!link.incoming.send(reply_frame(h.id, status_section(0, text)))) return;
        }
    });
    for (int i = 0; i < 50; ++i) {
        const std::uint64_t id = new_request_id(1);
        auto slot = new_reply_slot();
        register_pending_call(id, reply_handler(slot));
        Frame frame = *new_frame(static_cast<std::size_t>(i) * 1000, FRAME_REMOTE_CALL, id);
        std::memset(frame_body_mut(frame).data(), 0x5A, frame.payload_len);
        ASSERT_TRUE(link.writer.write(frame.data()));
        Status s = wait_status(*slot);
        EXPECT_EQ(s.err_msg, "answer " + std::to_string(id) + " " + std::to_string(frame.size()));
    }
    link.incoming.close_terminal();
    ASSERT_TRUE(link.ended_within(std::chrono::seconds(10)));
    // The link's end also closed the write pipe: the terminal thread sees it.
    terminal.join();
}

#if defined(_WIN32)
// Start-up as the module does it: both named pipes opened by their names, the
// link task on RUNTIME reading one, the writer slot holding the other.
TEST(LinkStartUp, OpensBothNamedPipesAndCarriesCallsUntilTheTerminalCloses) {
    if (runtime() == nullptr) build_runtime();
    asio::io_context unused;
    PipePair incoming(unused, PipeName::HalvexWrite, false);
    PipePair outgoing(unused, PipeName::HalvexRead, false);
    spawn_pipe_link();
    ASSERT_TRUE(pipe_writer().connected());

    const std::uint64_t answered = new_request_id(1);
    auto slot = new_reply_slot();
    register_pending_call(answered, reply_handler(slot));
    Frame frame = *new_frame(3, FRAME_REMOTE_CALL, answered);
    std::memset(frame_body_mut(frame).data(), 0x42, frame.payload_len);
    ASSERT_TRUE(pipe_writer().write(frame.data()));
    std::optional<Bytes> got = outgoing.recv_frame();
    ASSERT_TRUE(got.has_value());
    const std::span<const std::uint8_t> sent = frame.data();
    EXPECT_EQ(*got, Bytes(sent.begin(), sent.end()));
    ASSERT_TRUE(incoming.send(reply_frame(answered, status_section(0, "answered"))));
    EXPECT_EQ(wait_status(*slot).err_msg, "answered");

    auto waiting = new_reply_slot();
    register_pending_call(new_request_id(1), reply_handler(waiting));
    incoming.close_terminal();
    EXPECT_EQ(wait_status(*waiting).err_msg, "调用接口失败，和HVX断开连接！");
    EXPECT_FALSE(pipe_writer().connected());
    EXPECT_TRUE(outgoing.ended_by_module());
}
#endif

// ---- the writer -------------------------------------------------------------

TEST(PipeWriter, AnEmptySlotRefusesAtOnce) {
    PipeWriter writer;
    Frame f = *new_frame(4, FRAME_LOG_RECORD, 1);
    EXPECT_FALSE(writer.write(f.data()));
    std::promise<bool> done;
    writer.async_write(std::move(f), [&](bool ok) { done.set_value(ok); });
    EXPECT_FALSE(done.get_future().get());
}

// Frames of a recognisable pattern: every byte of the payload is the low byte
// of the frame's id.
Frame patterned(std::uint64_t id, std::size_t len) {
    Frame f = *new_frame(len, FRAME_REMOTE_CALL, id);
    std::memset(frame_body_mut(f).data(), static_cast<int>(id & 0xFF), len);
    return f;
}

bool whole(const Bytes& frame) {
    FrameHeader h = read_frame_header(frame.data());
    for (std::size_t i = FRAME_HEADER_SIZE; i < frame.size(); ++i) {
        if (frame[i] != static_cast<std::uint8_t>(h.id & 0xFF)) return false;
    }
    return h.length == frame.size();
}

TEST(PipeWriter, ConcurrentWritersYieldWholeFrames) {
    WiredWriter w{4};
    PipePair& pipe = w.pipe;
    PipeWriter& writer = w.writer;
    constexpr int THREADS = 4;
    constexpr int FRAMES = 40;
    std::atomic<int> reader_count{0};
    std::thread reader([&] {
        for (int i = 0; i < THREADS * FRAMES; ++i) {
            auto f = pipe.recv_frame();
            ASSERT_TRUE(f.has_value());
            EXPECT_TRUE(whole(*f));
            ++reader_count;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < FRAMES; ++i) {
                // Large enough that a write takes several turns of the socket.
                Frame f = patterned(static_cast<std::uint64_t>(t * 1000 + i), 50'000 + 7919 * i);
                EXPECT_TRUE(writer.write(f.data()));
            }
        });
    }
    for (auto& w : writers) w.join();
    reader.join();
    EXPECT_EQ(reader_count.load(), THREADS * FRAMES);
}

TEST(PipeWriter, FramesLeaveInTheOrderTheyAskedForTheLock) {
    WiredWriter w{2};
    PipePair& pipe = w.pipe;
    PipeWriter& writer = w.writer;
    constexpr int N = 200;
    std::atomic<int> completed{0};
    for (int i = 0; i < N; ++i) {
        writer.async_write(patterned(static_cast<std::uint64_t>(i), 1000 + i * 37), [&](bool ok) {
            EXPECT_TRUE(ok);
            ++completed;
        });
    }
    for (int i = 0; i < N; ++i) {
        auto f = pipe.recv_frame();
        ASSERT_TRUE(f.has_value());
        ASSERT_EQ(read_frame_header(f->data()).id, static_cast<std::uint64_t>(i));
        EXPECT_TRUE(whole(*f));
    }
    while (completed.load() < N) std::this_thread::yield();
}

TEST(PipeWriter, AClosedPeerFailsTheWriteWithoutSignal) {
#if !defined(_WIN32)
    // The default disposition: a SIGPIPE would end this test process.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGPIPE, &dfl, &old), 0);
#endif
    WiredWriter w{2};
    PipePair& pipe = w.pipe;
    PipeWriter& writer = w.writer;
    pipe.close_terminal();
    Frame f = patterned(3, 100'000);
    EXPECT_FALSE(writer.write(f.data()));
    // A write failure leaves the pipe in the slot.
    EXPECT_TRUE(writer.connected());
    EXPECT_FALSE(writer.write(f.data()));
#if !defined(_WIN32)
    ::sigaction(SIGPIPE, &old, nullptr);
#endif
}

TEST(PipeWriter, EmptyingTheSlotEndsAWriteStuckOnAFullPipe) {
    WiredWriter w{2};
    PipeWriter& writer = w.writer;
    // Nobody reads: the socket buffer fills and the write waits on the pipe.
    Frame big = patterned(9, 32u << 20);
    std::promise<bool> first;
    writer.async_write(big.data(), [&](bool ok) { first.set_value(ok); });
    std::promise<bool> queued;
    Frame small = patterned(10, 10);
    writer.async_write(small.data(), [&](bool ok) { queued.set_value(ok); });
    auto first_result = first.get_future();
    EXPECT_EQ(first_result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    writer.clear();
    EXPECT_FALSE(first_result.get());
    EXPECT_FALSE(queued.get_future().get());
}

TEST(PipeWriter, ACallbackThatThrowsKeepsNoLock) {
    WiredWriter w{2};
    PipeWriter& writer = w.writer;
    // Nobody reads yet, so the second writer queues for the lock that the
    // first one hands over before its callback throws.
    writer.async_write(patterned(1, 4u << 20), [](bool) { throw std::bad_alloc(); });
    std::promise<bool> second;
    writer.async_write(patterned(2, 10), [&](bool ok) {
        second.set_value(ok);
        throw std::runtime_error("and again");
    });
    std::thread reader([&] {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.pipe.recv_frame().has_value());
    });
    EXPECT_TRUE(second.get_future().get());
    EXPECT_TRUE(writer.write(patterned(3, 10).data()));
    reader.join();
}

// ---- the writer without memory --------------------------------------------------

// What the terminal read after the filler: the ids of whole frames, up to
// frame `last` or the end of the stream.
std::thread read_frames_until(const WiredWriter& w, std::uint64_t last, std::vector<std::uint64_t>& ids) {
    return std::thread([&w, last, &ids] {
        if (w.filler > 0 && !w.pipe.recv_exact(w.filler)) return;
        for (;;) {
            auto f = w.pipe.recv_frame();
            if (!f) return;
            const std::uint64_t id = read_frame_header(f->data()).id;
            if (whole(*f)) ids.push_back(id);
            if (id == last) return;
        }
    });
}

TEST(PipeWriter, AWriteWhoseHandOverFailsEndsAndKeepsNoLock) {
    // Each allocation on the writer's thread fails in turn, up to the first
    // round in which none was left to fail. Whatever failed, the next frame
    // ends: a frame begun on the pipe ends the link (the terminal's reader is
    // inside it), one that left nothing on the pipe keeps the stream framed.
    struct Case {
        const char* what;
        bool pipe_full;  // the pipe takes nothing of the frame at once
    };
    const Case cases[] = {
        {"the rest of a frame begun on the writer's thread", false},
#if !defined(_WIN32)
        {"a frame the full pipe took nothing of", true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int broke = 0;     // rounds whose failed write ended the link
        int refused = 0;   // rounds whose failed write left the stream framed
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE("allocation " + std::to_string(nth));
            ASSERT_LT(nth, 50);
            std::atomic<bool> hooked{false};
            WiredWriter w{2, c.pipe_full, [&hooked] { hooked = true; }};
            std::shared_ptr<PipeWriter::Pending> big;
            bool fired = false;
            {
                test::FailingAllocation failing(nth);
                try {
                    big = w.writer.start_write(patterned(9, 4u << 20));
                } catch (const std::bad_alloc&) {
                    // Failed before it was handed in: nothing of it exists.
                }
                fired = failing.fired();
            }
            std::vector<std::uint64_t> ids;
            std::thread terminal = read_frames_until(w, 10, ids);
            auto small = w.writer.start_write(patterned(10, 10));
            const bool big_ended = big == nullptr || big->wait_for(std::chrono::seconds(10));
            const bool small_ended = small->wait_for(std::chrono::seconds(10));
            if (hooked) w.pipe.hang_up();  // a broken link: the terminal hangs up
            if (!small_ended) w.writer.clear();
            terminal.join();
            ASSERT_TRUE(big_ended);
            ASSERT_TRUE(small_ended) << "the writer's lock was kept";
            if (!fired) {
                EXPECT_EQ(ids, (std::vector<std::uint64_t>{9, 10}));
                break;
            }
            if (big == nullptr || big->ok()) {
                EXPECT_FALSE(hooked);
                EXPECT_TRUE(small->ok());
            } else if (hooked) {
                ++broke;
                EXPECT_FALSE(w.writer.connected());
                EXPECT_FALSE(small->ok());
                EXPECT_TRUE(ids.empty());
            } else {
                ++refused;
                EXPECT_TRUE(w.writer.connected());
                EXPECT_TRUE(small->ok());
                EXPECT_EQ(ids, (std::vector<std::uint64_t>{10}));
            }
        }
        // The failures reached the hand-over itself.
#if defined(_WIN32)
        EXPECT_GT(refused, 0);
#else
        EXPECT_GT(c.pipe_full ? refused : broke, 0);
#endif
    }
}

TEST(PipeWriter, EmptyingTheSlotNeedsNoMemory) {
    // Behind a frame stuck part-way, lines of several lengths wait, so that
    // at one of them the line's storage is full.
    for (int queued = 0; queued <= 8; ++queued) {
        SCOPED_TRACE(std::to_string(queued) + " in line");
        WiredWriter w{2};
        auto big = w.writer.start_write(patterned(9, 32u << 20));
        ASSERT_FALSE(big->wait_for(std::chrono::milliseconds(50)));
        std::vector<std::shared_ptr<PipeWriter::Pending>> line;
        for (int i = 0; i < queued; ++i) line.push_back(w.writer.start_write(patterned(10 + i, 10)));
        {
            test::FailingAllocation failing(1, true);
            EXPECT_NO_THROW(w.writer.clear());
        }
        ASSERT_TRUE(big->wait_for(std::chrono::seconds(10)));
        EXPECT_FALSE(big->ok());
        for (auto& p : line) {
            ASSERT_TRUE(p->wait_for(std::chrono::seconds(10)));
            EXPECT_FALSE(p->ok());
        }
        EXPECT_FALSE(w.writer.connected());
        w.pipe.drain_to_end();  // the module's end was closed
    }
}

// What runs on the worker once the write has broken off: the calls failed,
// the hook taken out of the slot and run (a copy of it would allocate), the
// pipe interrupted and closed, the lock let go, the callback run. The write's
// steps on the worker never meet a failed allocation here: each reuses the
// memory the worker kept from the step before. A step that cannot be
// started is the hand-over test's, on the writer's own thread, which keeps
// no such memory.
TEST(LinkEnd, AWriteThatBreaksOffWhereNothingCanBeAllocatedStillEndsTheLink) {
    std::atomic<bool> hooked{false};
    // Large enough that holding it takes memory of its own.
    const std::string held(200, 'h');
    WiredWriter w{1, false, [&hooked, held] { hooked = held.size() == 200; }};
    // From here every allocation on the runtime's one worker fails, until
    // the frame's write has ended.
    std::promise<void> armed;
    w.rt.spawn([&armed] {
        test::fail_allocations_from(1, true);
        armed.set_value();
    });
    armed.get_future().wait();
    Frame big = patterned(9, 32u << 20);
    std::promise<bool> result;
    w.writer.async_write(big.data(), [&result](bool ok) {
        test::stop_failing_allocations();
        result.set_value(ok);
    });
    auto ended = result.get_future();
    // Its rest is stuck on the full pipe, unless taking that step failed
    // already: the terminal hangs up.
    if (ended.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) w.pipe.close_terminal();
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(ended.get());
    EXPECT_TRUE(hooked);
    EXPECT_FALSE(w.writer.connected());
}

TEST(LinkStart, AWriteThatBreaksOffBeforeTheReaderHasStartedEndsItAtItsFirstRead) {
    Runtime rt(2);
    // Run by the test only once the write has broken off: until then the
    // reader's start waits in it.
    asio::io_context reader_context;
    PipePair incoming(reader_context, PipeName::HalvexWrite);
    PipePair outgoing(rt.context(), PipeName::HalvexRead);
    PipeWriter writer;
    std::atomic<bool> ended{false};
    start_link(std::move(incoming.module), std::move(outgoing.module), writer, [&ended] { ended = true; });
    auto big = writer.start_write(patterned(9, 32u << 20));
    EXPECT_FALSE(big->wait_for(std::chrono::milliseconds(20)));
    outgoing.hang_up();
    ASSERT_TRUE(big->wait_for(std::chrono::seconds(10)));
    EXPECT_FALSE(big->ok());
    EXPECT_FALSE(writer.connected());
    // The terminal's end of the read pipe is still open: only the break-off
    // can end the reader now.
    reader_context.run_for(std::chrono::seconds(10));
    EXPECT_TRUE(ended) << "the link did not end";
    test::finish_writer(rt, writer);
}

TEST(LinkStart, WhileTheWritePipeIsInTheSlotABrokenWriteEndsTheLink) {
    // Each allocation of the start fails in turn, up to the first round with
    // none left to fail. After every round either the start failed and left
    // the slot empty, or the link is whole: a write that breaks off part-way
    // ends it, so no call waits for ever.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        ASSERT_LT(nth, 200);
        Runtime rt(2);
        PipePair incoming(rt.context(), PipeName::HalvexWrite);
        PipePair outgoing(rt.context(), PipeName::HalvexRead);
        PipeWriter writer;
        auto ended = std::make_shared<std::promise<void>>();
        std::future<void> link_ended = ended->get_future();
        bool fired = false;
        bool threw = false;
        {
            test::FailingAllocation failing(nth);
            try {
                start_link(std::move(incoming.module), std::move(outgoing.module), writer,
                           [ended] { ended->set_value(); });
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            fired = failing.fired();
        }
        if (threw) {
            EXPECT_FALSE(writer.connected());
        } else {
            ASSERT_TRUE(writer.connected());
            auto big = writer.start_write(patterned(9, 32u << 20));
            EXPECT_FALSE(big->wait_for(std::chrono::milliseconds(20)));
            outgoing.hang_up();  // the terminal stops reading: the write breaks off
            ASSERT_TRUE(big->wait_for(std::chrono::seconds(10)));
            EXPECT_FALSE(big->ok());
            EXPECT_EQ(link_ended.wait_for(std::chrono::seconds(10)), std::future_status::ready)
                << "the link did not end";
        }
        test::finish_writer(rt, writer);
        if (!fired) {
            EXPECT_FALSE(threw);
            break;
        }
    }
}

#if !defined(_WIN32)
// The terminal reads whole frames of these ids, in this order.
void expect_whole_frames(const PipePair& pipe, std::initializer_list<std::uint64_t> ids) {
    for (const std::uint64_t id : ids) {
        auto got = pipe.recv_frame();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(read_frame_header(got->data()).id, id);
        EXPECT_TRUE(whole(*got));
    }
}

TEST(PipeWriter, AFrameStillInLineIsTakenBackAndTheStreamStaysFramed) {
    WiredWriter w{2};
    // Nobody reads: the first frame stops part-way, the second waits in line.
    auto big = w.writer.start_write(patterned(9, 32u << 20));
    auto small = w.writer.start_write(patterned(10, 10));
    EXPECT_FALSE(big->wait_for(std::chrono::milliseconds(100)));
    EXPECT_TRUE(w.writer.withdraw(*small));
    ASSERT_TRUE(small->wait_for(std::chrono::milliseconds(0)));
    EXPECT_FALSE(small->ok());
    // One being written is finished, never cut.
    EXPECT_FALSE(w.writer.withdraw(*big));
    auto after = w.writer.start_write(patterned(11, 10));
    expect_whole_frames(w.pipe, {9, 11});
    EXPECT_TRUE(big->wait());
    EXPECT_TRUE(after->wait());
    EXPECT_TRUE(w.writer.connected());
}

#if !defined(_WIN32)
TEST(PipeWriter, AForkChildWritesNothingOnTheParentsPipe) {
    WiredWriter w{2};
    // The parent's frame is part-way out, its writer lock held, when the
    // process is copied.
    auto big = w.writer.start_write(patterned(9, 32u << 20));
    EXPECT_FALSE(big->wait_for(std::chrono::milliseconds(100)));
    const pid_t child = ::fork();
    if (child == 0) {
        // Refused at once, whichever way it comes, with no thread of the
        // parent's to pass the lock on.
        const bool wrote = w.writer.write(patterned(12, 10).data());
        const bool started = w.writer.start_write(patterned(13, 10))->wait();
        bool async_ok = true;
        w.writer.async_write(patterned(14, 10), [&](bool ok) { async_ok = ok; });
        ::_exit(wrote || started || async_ok ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto after = w.writer.start_write(patterned(15, 10));
    expect_whole_frames(w.pipe, {9, 15});
    EXPECT_TRUE(big->wait());
    EXPECT_TRUE(after->wait());
}
#endif

TEST(LinkEnd, AWriteThatBreaksOffPartWayEndsTheLink) {
    // Written by the runtime, and by a blocking writer from its own thread.
    for (const bool own_thread : {false, true}) {
        SCOPED_TRACE(own_thread ? "own thread" : "runtime");
        WiredLink link;
        auto waiting = new_reply_slot();
        register_pending_call(new_request_id(1), reply_handler(waiting));
        link.start();
        // The terminal reads nothing: a large frame stops part-way in the full
        // pipe, a small one queues behind it; then the terminal's end goes.
        Frame big = patterned(9, 32u << 20);
        std::promise<bool> first;
        std::thread blocking;
        if (own_thread) {
            blocking = std::thread([&] { first.set_value(link.writer.write(big.data())); });
        } else {
            link.writer.async_write(big.data(), [&](bool ok) { first.set_value(ok); });
        }
        auto first_result = first.get_future();
        EXPECT_EQ(first_result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        Frame small = patterned(10, 10);
        std::promise<bool> queued;
        link.writer.async_write(small.data(), [&](bool ok) { queued.set_value(ok); });
        link.outgoing.close_terminal();
        EXPECT_FALSE(first_result.get());
        if (blocking.joinable()) blocking.join();
        // Nothing follows a broken frame: the slot was emptied before the next
        // writer got the lock.
        EXPECT_FALSE(queued.get_future().get());
        EXPECT_TRUE(link.ended_within(std::chrono::seconds(10)));
        EXPECT_EQ(wait_status(*waiting).err_msg, "调用接口失败，和HVX断开连接！");
        EXPECT_FALSE(link.writer.connected());
        char byte;
        EXPECT_EQ(::recv(link.incoming.terminal, &byte, 1, 0), 0);  // the read pipe was closed too
    }
}

TEST(LinkEnd, AWriteRefusedBeforeItsFirstByteLeavesTheLinkUp) {
    WiredLink link;
    link.start();
    link.outgoing.close_terminal();
    Frame f = patterned(11, 10);
    EXPECT_FALSE(link.writer.write(f.data()));
    // The stream is still framed: the link reads on, and the pipe stays.
    EXPECT_FALSE(link.ended_within(std::chrono::milliseconds(100)));
    EXPECT_TRUE(link.writer.connected());
}

// Where the pipe can be shut down under a writer (not Windows), a blocking
// writer writes from its own thread.
TEST(PipeWriter, ABlockingWriterWithTheLockFreeNeedsNoRuntimeThread) {
    WiredWriter w{1};
    // The runtime's only worker is held: the frame still goes out, from the
    // writer's own thread.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    w.rt.spawn([released] { released.wait(); });
    Frame f = patterned(5, 1000);
    std::promise<bool> wrote;
    std::thread writer([&] { wrote.set_value(w.writer.write(f.data())); });
    auto result = wrote.get_future();
    const bool in_time = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    writer.join();
    EXPECT_TRUE(in_time);
    EXPECT_TRUE(result.get());
    auto got = w.pipe.recv_frame();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(whole(*got));
}
#endif

TEST(PipeWriter, EmptyingTheSlotEndsABlockingWriteStuckOnAFullPipe) {
    WiredWriter w{1};
    Frame big = patterned(9, 32u << 20);
    std::promise<bool> first;
    std::thread writer([&] { first.set_value(w.writer.write(big.data())); });
    auto first_result = first.get_future();
    EXPECT_EQ(first_result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    w.writer.clear();
    EXPECT_FALSE(first_result.get());
    writer.join();
    EXPECT_FALSE(w.writer.connected());
    Frame small = patterned(10, 10);
    EXPECT_FALSE(w.writer.write(small.data()));
}

#if !defined(_WIN32)
TEST(PipeWriter, SignalsDoNotBreakReadsOrWrites) {
    // EINTR and EAGAIN are retried: with signals arriving all the time, every
    // frame still crosses whole, both ways.
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    quiet.sa_flags = 0;  // no SA_RESTART: blocking calls see EINTR
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &old), 0);

    WiredLink link;
    link.start();

    std::atomic<bool> stop{false};
    std::thread storm([&] {
        while (!stop) {
            ::kill(::getpid(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread terminal([&] {
        for (;;) {
            auto f = link.outgoing.recv_frame();
            if (!f) return;
            FrameHeader h = read_frame_header(f->data());
            Bytes answer = status_section(whole(*f) ? 0 : 1) + Bytes(300'000, 0x33);
            if (!link.incoming.send(reply_frame(h.id, answer))) return;
        }
    });
    for (int i = 0; i < 30; ++i) {
        const std::uint64_t id = new_request_id(1);
        auto slot = new_reply_slot();
        register_pending_call(id, reply_handler(slot));
        Frame f = patterned(id, 400'000);
        ASSERT_TRUE(link.writer.write(f.data()));
        EXPECT_EQ(wait_status(*slot).err_code, 0);
    }
    stop = true;
    storm.join();
    link.incoming.close_terminal();
    ASSERT_TRUE(link.ended_within(std::chrono::seconds(10)));
    terminal.join();
    ::sigaction(SIGUSR1, &old, nullptr);
}
#endif

}  // namespace
}  // namespace halvex
