#include "core/pipe_writer.hpp"

#include <asio/bind_executor.hpp>
#include <asio/buffer.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include <condition_variable>
#include <utility>

#include "core/pending_calls.hpp"
#include "core/protocol.hpp"
#include "core/reply_decode.hpp"
#include "core/runtime.hpp"

namespace halvex {

// The pipe in the slot, with the strand on which every operation on it runs:
// the write of the lock holder and the close that empties the slot may come
// from different threads, and an asio stream is not safe for concurrent use.
struct PipeWriter::Slot {
    explicit Slot(PipeStream pipe) : stream(std::move(pipe)), strand(asio::make_strand(stream.get_executor())) {}
    PipeStream stream;
    asio::strand<PipeStream::executor_type> strand;
};

void PipeWriter::install(PipeStream pipe) {
    auto fresh = std::make_shared<Slot>(std::move(pipe));
    std::shared_ptr<Slot> old;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        old = std::exchange(slot_, std::move(fresh));
    }
    if (old) retire(std::move(old));
}

void PipeWriter::clear() {
    std::shared_ptr<Slot> old;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        old = std::move(slot_);
    }
    if (old) retire(std::move(old));
}

void PipeWriter::on_broken(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(mutex_);
    broken_ = std::move(hook);
}

void PipeWriter::break_off(const std::shared_ptr<Slot>& slot) noexcept {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Already emptied or replaced: that end has been dealt with.
        if (slot_ != slot) return;
        slot_.reset();
        hook = broken_;
    }
    // Each step on its own: one that fails for want of memory must not keep
    // the others from ending the link (the reader's end fails the calls too).
    try {
        fail_all_pending_calls();
    } catch (...) {
    }
    try {
        if (hook) hook();
    } catch (...) {
    }
    try {
        retire(slot);
    } catch (...) {
    }
}

#if defined(_WIN32)
// A pending overlapped write is cancelled by the close itself, and every
// write runs on the strand: the close is queued there.
void PipeWriter::retire(std::shared_ptr<Slot> old) {
    Slot& s = *old;
    asio::post(s.strand, [slot = std::move(old)] { close_pipe(slot->stream); });
}
#else
// A write may be in progress on the pipe, on the strand or on a writer's own
// thread: the shutdown ends it (its bytes stop, it fails), and the close
// waits in line for the lock like a write, so that it never runs beside one.
void PipeWriter::retire(std::shared_ptr<Slot> old) {
    shutdown_pipe(old->stream);
    Job job{};
    job.closing = std::move(old);
    enqueue(std::move(job));
}
#endif

bool PipeWriter::connected() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return slot_ != nullptr;
}

void PipeWriter::async_write(Frame frame, Done done) {
    Job job{};
    job.bytes = frame.data();
    job.owned.emplace(std::move(frame));
    job.done = std::move(done);
    enqueue(std::move(job));
}

void PipeWriter::async_write(std::span<const std::uint8_t> bytes, Done done) {
    Job job{};
    job.bytes = bytes;
    job.done = std::move(done);
    enqueue(std::move(job));
}

void PipeWriter::enqueue(Job job) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (locked_) {
            waiting_.push_back(std::move(job));
            return;
        }
        locked_ = true;
    }
    run(std::move(job));
}

bool PipeWriter::write(std::span<const std::uint8_t> bytes) {
#if !defined(_WIN32)
    // The lock free: taken, and the frame written from this thread.
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!locked_) {
            if (!slot_) return false;
            locked_ = true;
            slot = slot_;
        }
    }
    if (slot) {
        // As on the runtime: a frame that broke off part-way ends the link
        // before the lock passes on.
        const std::size_t sent = write_blocking(slot->stream, bytes);
        const bool ok = sent == bytes.size();
        if (!ok && sent > 0) break_off(slot);
        slot.reset();
        if (std::optional<Job> next = release()) run(std::move(*next));
        return ok;
    }
#endif
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    bool result = false;
    async_write(bytes, [&](bool ok) {
        // Notified under the lock: the waiter cannot return, and take these
        // locals with it, before the notification is done.
        std::lock_guard<std::mutex> guard(m);
        result = ok;
        finished = true;
        cv.notify_one();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return finished; });
    return result;
}

std::optional<PipeWriter::Job> PipeWriter::release() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (waiting_.empty()) {
        locked_ = false;
        return std::nullopt;
    }
    // The lock passes straight to the next writer in line.
    Job next = std::move(waiting_.front());
    waiting_.pop_front();
    return next;
}

// The end of the lock holder's job: its frame is freed, the lock passes to
// the next writer in line (returned, for the caller to run) and the job's
// callback runs. By then that writer holds the lock, and its write starts
// after this returns: a callback that throws (logging allocates) must not
// unwind past that start and leave the lock held for ever, so its failure
// ends here.
std::optional<PipeWriter::Job> PipeWriter::finish(Job& job, bool ok) {
    Done done = std::move(job.done);
    job.owned.reset();
    std::optional<Job> next = release();
    if (done) {
        try {
            done(ok);
        } catch (...) {
        }
    }
    return next;
}

// Runs with the lock held by job. An empty slot refuses at once, so a queue of
// writers meeting an empty slot is walked here in a loop, not by recursion.
void PipeWriter::run(Job job) {
    for (;;) {
        if (job.closing) {
            // No write is in progress on it while the lock is held.
            close_pipe(job.closing->stream);
            job.closing.reset();
            std::optional<Job> next = release();
            if (!next) return;
            job = std::move(*next);
            continue;
        }
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            slot = slot_;
        }
        if (slot) {
            Slot& s = *slot;
            asio::dispatch(s.strand, [this, slot = std::move(slot), job = std::move(job)]() mutable {
                Slot& target = *slot;
                const std::span<const std::uint8_t> bytes = job.bytes;
                asio::async_write(
                    target.stream, asio::buffer(bytes.data(), bytes.size()),
                    asio::bind_executor(target.strand, [this, slot = std::move(slot), job = std::move(job)](
                                                           const asio::error_code& ec, std::size_t n) mutable {
                        // A write that failed before its first byte leaves the
                        // stream framed: the frame counts as not sent and the
                        // pipe stays. One that broke off later ends the link
                        // before the lock passes on, so that no frame follows
                        // the broken one.
                        const bool ok = !ec && n == job.bytes.size();
                        if (!ok && n > 0) break_off(slot);
                        if (std::optional<Job> next = finish(job, ok)) run(std::move(*next));
                    }));
            });
            return;
        }
        std::optional<Job> next = finish(job, false);
        if (!next) return;
        job = std::move(*next);
    }
}

PipeWriter& pipe_writer() {
    static PipeWriter* PIPE_WRITER = new PipeWriter();  // lives until the process ends
    return *PIPE_WRITER;
}

bool write_frame(const Frame& frame) { return pipe_writer().write(frame.data()); }

void async_write_frame(Frame frame, PipeWriter::Done done) { pipe_writer().async_write(std::move(frame), std::move(done)); }

void fail_pending_not_connected(std::uint64_t id) {
    runtime_checked().spawn([id] {
        const std::vector<std::uint8_t> body = encode_status_response(Status::failure(NOT_CONNECTED_TEXT));
        dispatch_response(id, body);
    });
}

}  // namespace halvex
