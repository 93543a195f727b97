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
#include "platform/process.hpp"

namespace halvex {

// The pipe in the slot, with the strand on which every operation on it runs:
// the write of the lock holder and the close that empties the slot may come
// from different threads, and an asio stream is not safe for concurrent use.
struct PipeWriter::Slot {
    explicit Slot(PipeStream pipe) : stream(std::move(pipe)), strand(asio::make_strand(stream.get_executor())) {}
    PipeStream stream;
    asio::strand<PipeStream::executor_type> strand;
};

PipeWriter::PipeWriter() : owner_(current_process()) {}

bool PipeWriter::Pending::wait_for(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_cv_.wait_for(lock, d, [this] { return ended_; });
}

bool PipeWriter::Pending::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_cv_.wait(lock, [this] { return ended_; });
    return ok_;
}

bool PipeWriter::Pending::ok() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ok_;
}

void PipeWriter::Pending::end(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    ok_ = ok;
    ended_ = true;
    ended_cv_.notify_all();
}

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
    submit(std::move(job));
}

void PipeWriter::async_write(std::span<const std::uint8_t> bytes, Done done) {
    Job job{};
    job.bytes = bytes;
    job.done = std::move(done);
    submit(std::move(job));
}

std::shared_ptr<PipeWriter::Pending> PipeWriter::start_write(Frame frame) {
    auto pending = std::make_shared<Pending>();
    Job job{};
    job.bytes = frame.data();
    job.owned.emplace(std::move(frame));
    job.pending = pending;
    submit(std::move(job));
    return pending;
}

bool PipeWriter::write(std::span<const std::uint8_t> bytes) {
    auto pending = std::make_shared<Pending>();
    Job job{};
    job.bytes = bytes;
    job.pending = pending;
    submit(std::move(job));
    return pending->wait();
}

bool PipeWriter::withdraw(const Pending& pending) {
    std::optional<Job> taken;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (it->pending.get() == &pending) {
                taken.emplace(std::move(*it));
                waiting_.erase(it);
                break;
            }
        }
    }
    if (!taken) return false;
    // Never held the lock: nothing to pass on.
    complete(*taken, false);
    return true;
}

void PipeWriter::submit(Job job) {
    // A fork child: the pipe, and the state of every lock here, are the
    // parent's.
    if (current_process() != owner_) {
        complete(job, false);
        return;
    }
#if !defined(_WIN32)
    // The lock free: taken, and what the pipe takes at once written from
    // this thread.
    if (!acquire(job)) return;
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        slot = slot_;
    }
    if (!slot) {
        if (std::optional<Job> next = finish(job, false)) run(std::move(*next));
        return;
    }
    const WriteAttempt attempt = write_available(slot->stream, job.bytes);
    if (attempt.sent == job.bytes.size() || attempt.failed) {
        const bool ok = !attempt.failed;
        // As on the runtime: a frame that broke off part-way ends the link
        // before the lock passes on.
        if (!ok && attempt.sent > 0) break_off(slot);
        slot.reset();
        if (std::optional<Job> next = finish(job, ok)) run(std::move(*next));
        return;
    }
    // The pipe is full: the rest goes out from the runtime, still under the
    // lock, and only on this pipe.
    job.bytes = job.bytes.subspan(attempt.sent);
    if (attempt.sent > 0) job.resumes = std::move(slot);
    run(std::move(job));
#else
    enqueue(std::move(job));
#endif
}

bool PipeWriter::acquire(Job& job) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (locked_) {
        waiting_.push_back(std::move(job));
        return false;
    }
    locked_ = true;
    return true;
}

void PipeWriter::enqueue(Job job) {
    if (acquire(job)) run(std::move(job));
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

// The end of the lock holder's job: the lock passes to the next writer in
// line (returned, for the caller to run), then the job is completed. By then
// that writer holds the lock, and its write starts after this returns: a
// callback that throws (logging allocates) must not unwind past that start
// and leave the lock held for ever, so complete ends its failure there.
std::optional<PipeWriter::Job> PipeWriter::finish(Job& job, bool ok) {
    std::optional<Job> next = release();
    complete(job, ok);
    return next;
}

void PipeWriter::complete(Job& job, bool ok) noexcept {
    job.owned.reset();
    job.resumes.reset();
    if (job.done) {
        try {
            job.done(ok);
        } catch (...) {
        }
        job.done = nullptr;
    }
    if (job.pending) std::exchange(job.pending, nullptr)->end(ok);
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
            // The rest of a frame begun on a pipe goes on that pipe or
            // nowhere.
            if (!job.resumes || job.resumes == slot_) slot = slot_;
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
                        if (!ok && (n > 0 || job.resumes)) break_off(slot);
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

void async_write_frame(Frame frame, PipeWriter::Done done) { pipe_writer().async_write(std::move(frame), std::move(done)); }

void fail_pending_not_connected(std::uint64_t id) {
    runtime_checked().spawn([id] {
        const std::vector<std::uint8_t> body = encode_status_response(Status::failure(NOT_CONNECTED_TEXT));
        dispatch_response(id, body);
    });
}

}  // namespace halvex
