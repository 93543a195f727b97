// The two process-wide runtimes. RUNTIME (one worker thread) runs the link
// task, reply handlers and the short failure tasks; CALL_RUNTIME is built on
// first use and runs the log tasks. Neither is shut down while the process
// runs; at its end both are stopped (stop_runtimes) before the program's
// static objects are destroyed, since their threads use some of them.
#pragma once

#include <cstddef>
#include <functional>

namespace asio {
class io_context;
}

namespace halvex {

// One worker: the link reads one frame at a time and routes it before the
// next, and calls write their own frames, so a second worker would have
// nothing to run in parallel; it would only be woken for each completion and
// handed the next one, a switch between threads per step of every call. With
// one, the thread that sees a reply arrive reads it, decodes it and wakes the
// caller itself (measured: bench/small_calls.py, and bench/README.md).
inline constexpr std::size_t RUNTIME_WORKERS = 1;

class Runtime {
public:
    explicit Runtime(std::size_t workers);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context& context() noexcept { return *ctx_; }
    std::size_t workers() const noexcept { return workers_; }

    // Runs fn on one of the worker threads. Exceptions thrown by fn are
    // caught there and dropped; they never stop a worker.
    void spawn(std::function<void()> fn);

    // Stops the workers: what one is running finishes, nothing further runs,
    // and the call returns once every worker has left (or after a bound, so
    // that a worker stuck in a handler cannot hold up the end of the
    // process). For the end of the process (or of a runtime a test made for
    // itself, before what its tasks use goes); nothing restarts them. In
    // a process forked from the one that built the runtime (whose workers
    // stayed behind) it does nothing.
    void stop() noexcept;

    // What the runtime keeps for the life of the process, its count of
    // running workers among it (opaque outside the runtime).
    struct Workers;

private:
    asio::io_context* ctx_;
    std::size_t workers_;
    Workers* running_;
    long owner_;  // the process that started the workers
};

// Builds RUNTIME. Called once during module start-up.
void build_runtime();
// RUNTIME, or nullptr before build_runtime().
Runtime* runtime() noexcept;
// RUNTIME; an internal error when it has not been built.
Runtime& runtime_checked();
// CALL_RUNTIME, built under a run-once guard on first use.
Runtime& call_runtime();

// Stops RUNTIME, then CALL_RUNTIME (those that were built): from then on the
// link reads no frame and no log task runs. For the end of the process, after
// the host's last call and before static objects are destroyed: a frame read
// or a log line sent meanwhile would use objects already gone.
void stop_runtimes() noexcept;

}  // namespace halvex
