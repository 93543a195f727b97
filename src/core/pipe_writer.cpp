#include "core/pipe_writer.hpp"

#include <asio/buffer.hpp>

#include <algorithm>
#include <condition_variable>
#include <utility>

#include "core/pending_calls.hpp"
#include "core/protocol.hpp"
#include "core/reply_decode.hpp"
#include "core/runtime.hpp"
#include "platform/process.hpp"

namespace halvex {

// The pipe in the slot. Its writes need no strand: one job at a time holds
// the lock, starts one write at a time on it and the next only from the
// completion of the last; what else touches the pipe (its interruption when it
// leaves the slot, its close once no writer holds the lock) is safe beside
// that or waits for it.
struct PipeWriter::Slot {
    Slot(PipeStream pipe, std::function<void()> hook) : stream(std::move(pipe)), on_broken(std::move(hook)) {}
    PipeStream stream;
    std::function<void()> on_broken;  // taken, under the writer's mutex, by the one break-off
    std::shared_ptr<Slot> next_retired;  // in the writer's line of pipes to close
};

PipeWriter::PipeWriter() : owner_(current_process()) {}

bool PipeWriter::owned_here() const noexcept { return current_process() == owner_; }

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

void PipeWriter::install(PipeStream pipe, std::function<void()> on_broken) {
    // The pipe and what ends its link arrive together: no write can reach
    // the pipe before that is in place.
    auto fresh = std::make_shared<Slot>(std::move(pipe), std::move(on_broken));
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

void PipeWriter::break_off(const std::shared_ptr<Slot>& slot) noexcept {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Already emptied or replaced: that end has been dealt with.
        if (slot_ != slot) return;
        slot_.reset();
        // Taken, not copied (a copy may allocate): it belongs to the link
        // that ends here.
        hook = std::move(slot->on_broken);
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
    retire(slot);
}

void PipeWriter::close_unlocked(std::shared_ptr<Slot> old) noexcept {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (locked_) {
            old->next_retired = std::move(retired_);
            retired_ = std::move(old);
            return;
        }
    }
    // No writer holds the lock, and the next one finds another pipe (or
    // none) in the slot.
    close_pipe(old->stream);
}

// A write may be in progress on the pipe, from the runtime or on a writer's
// own thread: the interruption ends it (its bytes stop, it fails), and the
// close waits until no writer holds the lock, so that it never runs beside
// one. A write step started after the interruption finds the pipe gone from
// the slot (start_step tests that under the mutex the slot was changed under).
void PipeWriter::retire(std::shared_ptr<Slot> old) noexcept {
    interrupt_pipe(old->stream);
    close_unlocked(std::move(old));
}

bool PipeWriter::clear_when_idle() noexcept {
    std::shared_ptr<Slot> old;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (locked_ || !waiting_.empty()) return false;
        old = std::move(slot_);
    }
    // No writer holds the lock: the pipe is closed at once.
    if (old) retire(std::move(old));
    return true;
}

PipeWriter::Motion PipeWriter::motion() const noexcept {
    Motion now;
    now.written = progress_.load(std::memory_order_relaxed);
    // Under the mutex: a pipe in the slot is open (it is closed only once it
    // has left).
    std::lock_guard<std::mutex> guard(mutex_);
    if (slot_) now.unread = pipe_unread_by_peer(slot_->stream);
    return now;
}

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
    if (!owned_here()) {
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
    job.bytes = job.bytes.subspan(attempt.sent);
    progress_.fetch_add(attempt.sent, std::memory_order_relaxed);
    if (attempt.sent > 0) job.resumes = slot;
    if (job.bytes.empty() || attempt.failed) {
        slot.reset();
        if (std::optional<Job> next = end_write(job, !attempt.failed)) run(std::move(*next));
        return;
    }
    // The pipe is full: the rest goes out from the runtime, still under the
    // lock, and only on this pipe.
    run(std::move(job));
#else
    if (acquire(job)) run(std::move(job));
#endif
}

bool PipeWriter::acquire(Job& job) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!locked_) {
            locked_ = true;
            return true;
        }
        try {
            waiting_.push_back(std::move(job));
            return false;
        } catch (...) {
            // No memory for its place in line: job is untouched.
        }
    }
    complete(job, false);
    return false;
}

std::optional<PipeWriter::Job> PipeWriter::release() noexcept {
    std::optional<Job> next;
    std::shared_ptr<Slot> retired;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        retired = std::move(retired_);
        if (waiting_.empty()) {
            locked_ = false;
        } else {
            // The lock passes straight to the next writer in line.
            next.emplace(std::move(waiting_.front()));
            waiting_.pop_front();
        }
    }
    // The holder's write has ended, and no later writer finds these pipes in
    // the slot: none is being written.
    while (retired) {
        close_pipe(retired->stream);
        retired = std::move(retired->next_retired);
    }
    return next;
}

std::optional<PipeWriter::Job> PipeWriter::end_write(Job& job, bool ok) noexcept {
    // The bytes already out leave the terminal's reader inside the frame: the
    // link ends before the lock passes on, so that no frame follows. A write
    // that failed before its first byte leaves the stream framed: the frame
    // counts as not sent and the pipe stays.
    if (!ok && job.resumes) break_off(job.resumes);
    return finish(job, ok);
}

// The end of the lock holder's job: the lock passes to the next writer in
// line (returned, for the caller to run), then the job is completed. By then
// that writer holds the lock, and its write starts after this returns: a
// callback that throws (logging allocates) must not unwind past that start
// and leave the lock held for ever, so complete ends its failure there.
std::optional<PipeWriter::Job> PipeWriter::finish(Job& job, bool ok) noexcept {
    progress_.fetch_add(1, std::memory_order_relaxed);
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

// Runs with the lock held by job. A job that cannot be started ends at once,
// so a queue of writers meeting an empty slot, or a runtime without the
// memory to take their writes, is walked here in a loop, not by recursion.
void PipeWriter::run(Job job) {
    for (;;) {
        // The job stays the writer's while its write is started, so that a
        // start that throws (it allocates) still ends it.
        current_.emplace(std::move(job));
        if (start_step()) return;
        Job failed = take_current();
        std::optional<Job> next = end_write(failed, false);
        if (!next) return;
        job = std::move(*next);
    }
}

PipeWriter::Job PipeWriter::take_current() noexcept {
    Job job = std::move(*current_);
    current_.reset();
    return job;
}

namespace {
// A Windows pipe whose write fails may not say how much of it went out; steps
// of this size at most (asio's own for a whole write) keep the count of what
// went out, and so whether the stream is still framed, exact.
constexpr std::size_t MAX_WRITE_STEP = 64 * 1024;
}  // namespace

bool PipeWriter::start_step() noexcept {
    Job& job = *current_;
    // Under the mutex, so that a pipe leaving the slot is interrupted either
    // after this write has started (the interruption ends it) or before the
    // test below (which then fails).
    std::lock_guard<std::mutex> guard(mutex_);
    // The rest of a frame begun on a pipe goes on that pipe or nowhere.
    if (!slot_ || (job.resumes && job.resumes != slot_)) return false;
    std::shared_ptr<Slot> slot = slot_;
    try {
        // Never completes inside the call: the completion runs on the runtime.
        slot->stream.async_write_some(asio::buffer(job.bytes.data(), std::min(job.bytes.size(), MAX_WRITE_STEP)),
                                      [this, slot](const asio::error_code& ec, std::size_t n) { written(slot, ec, n); });
        return true;
    } catch (...) {
        // No memory for the operation: nothing was started.
        return false;
    }
}

void PipeWriter::written(const std::shared_ptr<Slot>& slot, const asio::error_code& ec, std::size_t n) {
    bool ok = false;
    {
        Job& job = *current_;
        // A write that moved nothing would never end (but for a job of no
        // bytes at all).
        ok = !ec && (n > 0 || job.bytes.empty());
        job.bytes = job.bytes.subspan(std::min(n, job.bytes.size()));
        progress_.fetch_add(n, std::memory_order_relaxed);
        if (n > 0) job.resumes = slot;
        if (ok && !job.bytes.empty()) {
            if (start_step()) return;
            ok = false;
        }
    }
    Job done = take_current();
    if (std::optional<Job> next = end_write(done, ok)) run(std::move(*next));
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
