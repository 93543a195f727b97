#include "core/runtime.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/internal_error.hpp"

namespace halvex {

namespace {

void run_worker(asio::io_context* ctx) {
    for (;;) {
        try {
            ctx->run();
            return;
        } catch (...) {
            // A task that escaped with an exception must not end the worker.
        }
    }
}

std::atomic<Runtime*> RUNTIME{nullptr};

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;
// Every runtime's work guard, kept reachable: they are held on purpose for
// the life of the process, and a leak checker must not count them as lost.
std::mutex WORK_GUARDS_LOCK;
std::vector<WorkGuard*>* WORK_GUARDS = new std::vector<WorkGuard*>();

}  // namespace

Runtime::Runtime(std::size_t workers) : ctx_(new asio::io_context(static_cast<int>(workers))), workers_(workers) {
    // The work guard and the threads are never released: runtimes live for the process.
    {
        std::lock_guard<std::mutex> lock(WORK_GUARDS_LOCK);
        WORK_GUARDS->push_back(new WorkGuard(ctx_->get_executor()));
    }
    for (std::size_t i = 0; i < workers; ++i) std::thread(run_worker, ctx_).detach();
}

void Runtime::spawn(std::function<void()> fn) {
    asio::post(*ctx_, [fn = std::move(fn)]() {
        try {
            fn();
        } catch (...) {
        }
    });
}

void build_runtime() {
    Runtime* fresh = nullptr;
    try {
        fresh = new Runtime(RUNTIME_WORKERS);
    } catch (const std::exception& e) {
        internal_error(std::string("Failed building the Runtime: ") + e.what());
    }
    // A runtime already stored here is left running: its threads cannot be
    // stopped safely, and with a once-per-process module this never happens.
    RUNTIME.store(fresh, std::memory_order_release);
}

Runtime* runtime() noexcept { return RUNTIME.load(std::memory_order_acquire); }

Runtime& runtime_checked() {
    Runtime* rt = runtime();
    if (rt == nullptr) internal_error("the link runtime has not been built");
    return *rt;
}

Runtime& call_runtime() {
    static Runtime* CALL_RUNTIME = [] {
        unsigned n = std::thread::hardware_concurrency();
        try {
            return new Runtime(n == 0 ? 1 : n);
        } catch (const std::exception& e) {
            internal_error(std::string("Failed building the Runtime: ") + e.what());
        }
    }();
    return *CALL_RUNTIME;
}

}  // namespace halvex
