// The two process-wide runtimes. RUNTIME (one worker thread) runs the link
// task, reply handlers and the short failure tasks; CALL_RUNTIME is built on
// first use and runs the log tasks. Neither is ever shut down: their threads
// live until the process ends.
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

private:
    asio::io_context* ctx_;
    std::size_t workers_;
};

// Builds RUNTIME. Called once during module start-up.
void build_runtime();
// RUNTIME, or nullptr before build_runtime().
Runtime* runtime() noexcept;
// RUNTIME; an internal error when it has not been built.
Runtime& runtime_checked();
// CALL_RUNTIME, built under a run-once guard on first use.
Runtime& call_runtime();

}  // namespace halvex
