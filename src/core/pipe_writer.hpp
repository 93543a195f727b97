// The writer slot: the one place through which every outgoing frame reaches
// the terminal's read pipe.
//
// Writers queue for an asynchronous lock that is granted in request order and
// held for the whole write of one frame, so the bytes of two frames never
// interleave and frames leave in the order their writers asked. The lock is
// the only lock of ours held across a wait; the mutex inside guards the
// queue and the slot for a moment, and the start of one write operation (which
// hands the pipe what it takes at once and never waits).
//
// A writer that finds the lock free writes what the pipe takes at once on its
// own thread (a call then needs no runtime thread to send its frame); the rest
// of its frame, and the frame of a writer that had to queue, go out through
// asynchronous writes completed on the runtime (on Windows, every frame),
// while the thread that handed the frame in may wait for it in slices and
// give it up: a frame still in line is taken back whole, one being written is
// finished, since a frame cut part-way leaves the terminal's reader inside it.
//
// A pipe that leaves the slot is interrupted at once (shut down, or on
// Windows its pending write cancelled), which ends a write stuck on it, and
// closed once no writer holds the lock (at once, or when the holder lets it
// go), so that no write is ever in progress on a closed pipe.
//
// Nothing that ends a write or empties the slot may fail half-way: a write
// that cannot be started (for want of memory) ends as a failed write, and the
// slot is emptied without allocating, so the lock is never left held and the
// end of the link cannot stop the process.
//
// The pipe belongs to the process that made the writer: in the child of a
// fork every write is refused before anything of the writer is touched (its
// locks may have been held by threads the child does not have), so nothing
// the child does reaches the parent's terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "core/frame.hpp"
#include "platform/pipe.hpp"

namespace halvex {

class PipeWriter {
public:
    // Called once with true when every byte was written, false when the slot
    // was empty, the write failed or the frame was withdrawn. Runs on a thread
    // of the pipe's runtime, or on the writer's own thread when the slot is
    // empty or the pipe took the whole frame at once. What it throws is
    // dropped.
    using Done = std::function<void(bool)>;

    // A frame's write as the thread that handed it in sees it.
    class Pending {
    public:
        // Waits for the end of the write, for at most d: true once it ended.
        bool wait_for(std::chrono::milliseconds d);
        // Waits for the end of the write; true when every byte went out.
        bool wait();
        // After the end: true when every byte went out.
        bool ok() const;

    private:
        friend class PipeWriter;
        void end(bool ok);

        mutable std::mutex mutex_;
        std::condition_variable ended_cv_;
        bool ended_ = false;
        bool ok_ = false;
    };

    PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    // Puts the pipe into the slot; a pipe already there is closed. on_broken
    // (if any) goes in with it: what ends the rest of the link when a write
    // on this pipe breaks off part-way (the bytes already out leave the
    // terminal's reader inside a frame, so the stream is of no further use).
    // It runs at most once, on the thread the write broke off on, after the
    // slot has been emptied (the next writer in line finds it so) and every
    // pending call has failed; never for a pipe that left the slot otherwise.
    // It must not block, and should not allocate.
    void install(PipeStream pipe, std::function<void()> on_broken = {});
    // Empties the slot and closes its pipe: a write in progress ends with
    // false, and every later write finds the slot empty.
    void clear();
    // Empties the slot as clear does, but only when no write holds the lock
    // or waits for it (true then, and when the slot was empty): no frame is
    // part-way out or in line, so the stream ends on a frame boundary, and
    // every later write is refused.
    bool clear_when_idle() noexcept;
    bool connected() const;
    // False in any process but the one that made the writer (a fork child,
    // however it was forked): the pipe and every lock here are that one's.
    bool owned_here() const noexcept;
    // What shows the writer moving: while it changes from one look to the
    // next, bytes go out or the terminal reads.
    struct Motion {
        // Grows whenever bytes go out on a pipe of the slot or a write that
        // held the lock ends.
        std::uint64_t written = 0;
        // How much written into the pipe in the slot the terminal has yet to
        // read, where the system says (see pipe_unread_by_peer): it changes
        // as the terminal reads, also while a write waits for room, which
        // the count above shows only once the pipe has room again.
        std::optional<std::size_t> unread;
        bool operator==(const Motion&) const = default;
    };
    Motion motion() const noexcept;

    // Writes the frame, which the writer owns until done has run. Throws
    // nothing once called: done always runs, once.
    void async_write(Frame frame, Done done);
    // Writes bytes that the caller keeps alive until done has run.
    void async_write(std::span<const std::uint8_t> bytes, Done done);
    // Hands the frame in and returns without waiting for the pipe: what the
    // pipe takes at once may already be written. Not for a thread of the
    // pipe's runtime, whose tasks are to use async_write.
    std::shared_ptr<Pending> start_write(Frame frame);
    // Takes back a frame still in line for the lock: none of its bytes went
    // out, and its write ends refused. False once its write has begun (it is
    // then finished) or ended.
    bool withdraw(const Pending& pending);
    // Blocks the calling thread until the bytes are written or refused. Not
    // for a thread of the pipe's runtime: the write completes there.
    bool write(std::span<const std::uint8_t> bytes);

    // The pipe in the slot (opaque outside the writer).
    struct Slot;

private:
    struct Job {
        std::span<const std::uint8_t> bytes;  // what is left to write
        std::optional<Frame> owned;
        Done done;
        std::shared_ptr<Pending> pending;   // the handed-in writer's view, if any
        std::shared_ptr<Slot> resumes;      // set: bytes before these went out on this pipe
    };

    // Every write enters here: refused in a fork child, else written at once
    // as far as the pipe takes it when the lock is free, or queued.
    void submit(Job job);
    // Takes the lock for job (true), or queues it behind the writers already
    // waiting (false: job has been moved there, or refused when the line has
    // no room for it).
    bool acquire(Job& job);
    // Runs job, which holds the lock: its write is handed to the runtime,
    // and a job that cannot be handed over ends as a failed write.
    void run(Job job);
    // Starts a write of what is left of the lock holder's job, on the pipe in
    // the slot; false when there is none to write on or the write could not
    // be started.
    bool start_step() noexcept;
    // The completion of one write: the next one starts, or the job ends.
    void written(const std::shared_ptr<Slot>& slot, const asio::error_code& ec, std::size_t n);
    // The lock holder's job, taken out of the writer to be ended.
    Job take_current() noexcept;
    // What becomes of a pipe that has left the slot.
    void retire(std::shared_ptr<Slot> old) noexcept;
    // Closes the pipe now when no writer holds the lock, else when the holder
    // lets it go.
    void close_unlocked(std::shared_ptr<Slot> old) noexcept;
    // Hands the lock to the next writer in line, or frees it; the pipes that
    // left the slot meanwhile are closed.
    std::optional<Job> release() noexcept;
    // Ends the lock holder's job with ok: a failure after some of its bytes
    // went out ends the link first; then as finish.
    std::optional<Job> end_write(Job& job, bool ok) noexcept;
    // Ends the lock holder's job with ok: releases the lock, then runs the
    // job's callback; the next writer in line is returned to be run.
    std::optional<Job> finish(Job& job, bool ok) noexcept;
    // Ends a job that does not hold the lock (or no longer): frees its frame
    // and tells its writer.
    static void complete(Job& job, bool ok) noexcept;
    // A write into slot broke off part-way: the end of the link.
    void break_off(const std::shared_ptr<Slot>& slot) noexcept;

    mutable std::mutex mutex_;
    bool locked_ = false;
    std::deque<Job> waiting_;
    std::shared_ptr<Slot> slot_;
    // Pipes that left the slot while a writer held the lock, each linking
    // the next: closed when the lock is let go.
    std::shared_ptr<Slot> retired_;
    // The lock holder's job while its write is with the runtime; only the
    // holder touches it.
    std::optional<Job> current_;
    const long owner_;  // the process whose pipe this is
    std::atomic<std::uint64_t> progress_{0};
};

// PIPE_WRITER, the process-wide writer slot, created empty on first use.
PipeWriter& pipe_writer();

// Writes the frame through PIPE_WRITER without blocking: done runs when the
// frame is written or refused.
void async_write_frame(Frame frame, PipeWriter::Done done);

// Completes the pending call under id with {1, "调用接口失败，尚未连接到HVX！"},
// from a short task on RUNTIME; what a call does when the writer refused its
// frame.
void fail_pending_not_connected(std::uint64_t id);

}  // namespace halvex
