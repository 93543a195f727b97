#include "core/link.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "core/frame.hpp"
#include "core/pending_calls.hpp"
#include "core/pipe_writer.hpp"
#include "core/protocol.hpp"
#include "core/runtime.hpp"
#include "platform/memory.hpp"
#include "wire/engine.hpp"

namespace halvex {

namespace {

void ignore_push(std::string, std::span<const std::uint8_t>) {}

std::atomic<PushDispatcher> PUSH_DISPATCHER{ignore_push};

std::atomic<bool> LINK_FORGOTTEN{false};

// asio's own completion conditions read at most 64 KiB per call; a frame body
// is read in calls as large as what remains of it, so that a large reply takes
// as many system calls (and as many hand-offs between the runtime's threads)
// as the pipe needs to deliver it, not one per 64 KiB.
struct RestOfFrame {
    std::size_t size;
    std::size_t operator()(const asio::error_code& ec, std::size_t done) const noexcept {
        return ec ? 0 : size - done;
    }
};

// From this size on a frame's pages are given back as it is decoded.
constexpr std::uint32_t LARGE_FRAME = 4u << 20;

std::uint32_t read_le32(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The link's read pipe, shared by the reader and by what ends the reader
// from a writer's thread when a write breaks off. The two never act on the
// pipe at once, and once it is closed nothing acts on it (its handle may by
// then be another file's): the guard orders them, and taking it allocates
// nothing. An ordinary asio stream for reading, so that asio's composed reads
// go through the same guard at each of their steps.
class ReadPipe {
public:
    using executor_type = PipeStream::executor_type;

    explicit ReadPipe(PipeStream pipe) : stream_(std::move(pipe)) {}

    executor_type get_executor() noexcept { return stream_.get_executor(); }

    // Starts a read on the pipe, unless the reader was told to end: the read
    // then fails, from a task of the pipe's executor, as on a closed pipe.
    template <typename Buffers, typename Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return asio::async_initiate<Token, void(asio::error_code, std::size_t)>(
            [this](auto handler, const Buffers& into) {
                std::lock_guard<std::mutex> guard(mutex_);
                if (!ended_) {
                    stream_.async_read_some(into, std::move(handler));
                    return;
                }
                auto executor = asio::get_associated_executor(handler, stream_.get_executor());
                asio::post(executor, [handler = std::move(handler)]() mutable {
                    std::move(handler)(asio::error_code(asio::error::operation_aborted), std::size_t{0});
                });
            },
            token, buffers);
    }

    // From any thread, without allocating: the read waiting fails, and no
    // later one starts (a socket is shut down; a Windows pipe has its read
    // cancelled, and the next read finds the reader ended).
    void end_reads() noexcept {
        std::lock_guard<std::mutex> guard(mutex_);
        ended_ = true;
        if (stream_.is_open()) interrupt_pipe(stream_);
    }

    // For the reader, once its last read has ended.
    void close() noexcept {
        std::lock_guard<std::mutex> guard(mutex_);
        close_pipe(stream_);
    }

private:
    std::mutex mutex_;
    PipeStream stream_;
    bool ended_ = false;  // no further read starts
};

// Bytes read ahead of the frame being routed. A small frame usually comes
// whole in one read (with the frames behind it) and is routed from here; a
// frame larger than this gets a buffer of its own.
constexpr std::size_t READ_AHEAD = 64 * 1024;

// The read loop of the link task: one frame per turn, routed before the next
// one is read. Every way out ends the link.
asio::awaitable<void> read_frames(std::shared_ptr<ReadPipe> pipe) {
    std::unique_ptr<std::uint8_t[]> ahead(new (std::nothrow) std::uint8_t[READ_AHEAD]);
    if (!ahead) co_return;
    std::size_t begin = 0;  // the unread bytes are ahead[begin, end)
    std::size_t end = 0;
    asio::error_code ec;
    // asio retries reads interrupted by a signal or not ready yet; ec is a
    // real failure or the end of the stream.
    auto read_ahead_until = [&](std::size_t count) -> asio::awaitable<bool> {
        if (READ_AHEAD - begin < count) {
            std::memmove(ahead.get(), ahead.get() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        while (end - begin < count) {
            end += co_await pipe->async_read_some(asio::buffer(ahead.get() + end, READ_AHEAD - end),
                                                  asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return false;
        }
        co_return true;
    };
    for (;;) {
        try {
            if (!co_await read_ahead_until(4)) break;
            const std::uint32_t length = read_le32(ahead.get() + begin);
            if (length < FRAME_HEADER_SIZE || length > MAX_INCOMING_FRAME) break;
            if (length <= READ_AHEAD) {
                if (!co_await read_ahead_until(length)) break;
                const std::span<const std::uint8_t> frame(ahead.get() + begin, length);
                begin += length;
                if (!route_incoming_frame(frame)) break;
                continue;
            }
            // Left uninitialised: the pages of a large frame are touched only
            // as its bytes arrive.
            std::unique_ptr<std::uint8_t[]> frame(new (std::nothrow) std::uint8_t[length]);
            if (!frame) break;
            const std::size_t held = end - begin;  // less than the frame: it is larger than the buffer
            std::memcpy(frame.get(), ahead.get() + begin, held);
            begin = end = 0;
            const std::size_t rest = length - held;
            co_await asio::async_read(*pipe, asio::buffer(frame.get() + held, rest), RestOfFrame{rest},
                                      asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
            bool routed = false;
            {
                // The decoders read a large frame once, front to back: its
                // pages go back as they pass, instead of staying beside the
                // records made from them until the frame is freed.
                std::optional<wire::ConsumedInput> consumed;
                if (length >= LARGE_FRAME) consumed.emplace(std::span<const std::uint8_t>(frame.get(), length), &release_pages);
                routed = route_incoming_frame({frame.get(), length});
            }
            if (!routed) break;
        } catch (...) {
            break;
        }
    }
}

// The end of the link, whatever ended it. The slot is emptied before the
// sweep: a call registered after the sweep then finds no pipe and fails at
// once, instead of writing into a link that nobody reads any more.
void end_link(ReadPipe& read_pipe, PipeWriter& writer) noexcept {
    writer.clear();
    fail_all_pending_calls();
    read_pipe.close();
}

// Parameters by value: they live in the coroutine's own frame.
asio::awaitable<void> run_link(std::shared_ptr<ReadPipe> pipe, PipeWriter* writer, std::function<void()> on_end) {
    co_await read_frames(pipe);
    end_link(*pipe, *writer);
    if (on_end) {
        try {
            on_end();
        } catch (...) {
        }
    }
}

void report_open_failure(const PipeError& error) {
    std::string text = "连接 HVX 失败！: " + error.to_string() + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

void forget_link_after_fork() noexcept { LINK_FORGOTTEN.store(true, std::memory_order_release); }

bool link_forgotten() noexcept {
    return LINK_FORGOTTEN.load(std::memory_order_acquire) || !pipe_writer().owned_here();
}

void set_push_dispatcher(PushDispatcher dispatcher) noexcept {
    PUSH_DISPATCHER.store(dispatcher != nullptr ? dispatcher : ignore_push, std::memory_order_release);
}

bool route_incoming_frame(std::span<const std::uint8_t> frame) {
    if (frame.size() < FRAME_HEADER_SIZE) return false;
    const std::span<const std::uint8_t> payload = frame_payload(frame);
    Result<ServiceMessage> parsed = parse_service_message(payload);
    if (!parsed) return false;
    const std::optional<std::span<const std::uint8_t>> body = service_message_body(payload);
    if (!body) return false;
    ServiceMessage& message = parsed.value();
    if (message.kind < 0 || message.kind > SERVICE_MESSAGE_KIND_MAX) return false;
    if (message.kind == SERVICE_MESSAGE_RESPONSE) {
        dispatch_response(message.request_id, *body);
        return true;
    }
    if (!message.message_name) return false;
    PUSH_DISPATCHER.load(std::memory_order_acquire)(std::move(*message.message_name), *body);
    return true;
}

void start_link(PipeStream read_pipe, PipeStream write_pipe, PipeWriter& writer, std::function<void()> on_end) {
    auto pipe = std::make_shared<ReadPipe>(std::move(read_pipe));
    // A write that broke off ends the reader, from whichever thread it broke
    // off on: the read waiting, or the first one if the reader has not started
    // yet, fails, and the link ends.
    std::function<void()> hook = [pipe] { pipe->end_reads(); };
    // Made, not yet started: once the pipe is in the slot, only the start
    // itself is left to fail.
    asio::awaitable<void> link = run_link(pipe, &writer, std::move(on_end));
    writer.install(std::move(write_pipe), std::move(hook));
    try {
        // The reader starts from a task of the runtime's: posting it either
        // fails here, with nothing started, or takes it whole.
        asio::post(pipe->get_executor(), [executor = pipe->get_executor(), link = std::move(link)]() mutable {
            asio::co_spawn(executor, std::move(link), asio::detached);
        });
    } catch (...) {
        // No reader would ever end a link left like this: writes would go out
        // and their calls wait for ever.
        writer.clear();
        throw;
    }
}

void spawn_pipe_link() {
    Runtime& rt = runtime_checked();
    std::promise<void> reported;
    std::future<void> started = reported.get_future();
    rt.spawn([&rt, reported = std::make_shared<std::promise<void>>(std::move(reported))] {
        // The pipe the module reads first, then the one it writes; neither
        // open waits for a busy or missing pipe.
        OpenedPipe read_side = open_pipe(rt.context(), PipeName::HalvexWrite);
        if (!read_side.ok()) {
            report_open_failure(read_side.error);
            reported->set_value();
            return;
        }
        OpenedPipe write_side = open_pipe(rt.context(), PipeName::HalvexRead);
        if (!write_side.ok()) {
            close_pipe(*read_side.stream);
            report_open_failure(write_side.error);
            reported->set_value();
            return;
        }
        // Should the start fail (for want of memory), the slot stays empty and
        // start-up goes on unconnected.
        start_link(std::move(*read_side.stream), std::move(*write_side.stream), pipe_writer());
        reported->set_value();
    });
    started.wait();
}

}  // namespace halvex
