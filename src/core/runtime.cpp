#include "core/runtime.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/internal_error.hpp"
#include "platform/process.hpp"

namespace halvex {

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

// What a runtime keeps for the life of the process: the work guard that keeps
// its context running, and how many of its workers are still inside their
// loop.
struct Runtime::Workers {
    explicit Workers(asio::io_context& ctx) : guard(ctx.get_executor()) {}
    WorkGuard guard;
    std::mutex lock;
    std::condition_variable left;
    std::size_t count = 0;
};

namespace {

// How long stop waits for a worker to finish what it is running.
constexpr std::chrono::seconds STOP_BOUND{2};

void run_worker(asio::io_context* ctx, Runtime::Workers* running) {
    for (;;) {
        try {
            ctx->run();
            break;
        } catch (...) {
            // A task that escaped with an exception must not end the worker.
        }
    }
    std::lock_guard<std::mutex> lock(running->lock);
    --running->count;
    running->left.notify_all();
}

std::atomic<Runtime*> RUNTIME{nullptr};
std::atomic<Runtime*> CALL_RUNTIME{nullptr};

// Every runtime's kept part, kept reachable: held on purpose for the life of
// the process (also once its workers have stopped), and a leak checker must
// not count it as lost.
std::mutex KEPT_LOCK;
std::vector<Runtime::Workers*>* KEPT = new std::vector<Runtime::Workers*>();

}  // namespace

Runtime::Runtime(std::size_t workers)
    : ctx_(new asio::io_context(static_cast<int>(workers))),
      workers_(workers),
      running_(new Workers(*ctx_)),
      owner_(current_process()) {
    // The context, its kept part and the threads are never released:
    // runtimes live for the process.
    {
        std::lock_guard<std::mutex> lock(KEPT_LOCK);
        KEPT->push_back(running_);
    }
    for (std::size_t i = 0; i < workers; ++i) {
        {
            std::lock_guard<std::mutex> lock(running_->lock);
            ++running_->count;
        }
        std::thread(run_worker, ctx_, running_).detach();
    }
}

void Runtime::stop() noexcept {
    // A fork child has none of the workers, and the context's own locks may
    // have been held by them when the process was copied.
    if (current_process() != owner_) return;
    ctx_->stop();
    std::unique_lock<std::mutex> lock(running_->lock);
    running_->left.wait_for(lock, STOP_BOUND, [this] { return running_->count == 0; });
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
    static Runtime* built = [] {
        unsigned n = std::thread::hardware_concurrency();
        try {
            Runtime* fresh = new Runtime(n == 0 ? 1 : n);
            CALL_RUNTIME.store(fresh, std::memory_order_release);
            return fresh;
        } catch (const std::exception& e) {
            internal_error(std::string("Failed building the Runtime: ") + e.what());
        }
    }();
    return *built;
}

void stop_runtimes() noexcept {
    // The link first: its replies and pushes are what reach the rest.
    for (Runtime* rt : {RUNTIME.load(std::memory_order_acquire), CALL_RUNTIME.load(std::memory_order_acquire)}) {
        if (rt != nullptr) rt->stop();
    }
}

}  // namespace halvex
