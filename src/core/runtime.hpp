// The two process-wide runtimes. RUNTIME (4 worker threads) runs the link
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

inline constexpr std::size_t RUNTIME_WORKERS = 4;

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
