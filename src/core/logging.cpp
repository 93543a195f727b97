#include "core/logging.hpp"

#include <deque>
#include <mutex>

namespace halvex {

namespace {
std::mutex LOG_QUEUE_LOCK;
std::deque<std::string> LOG_QUEUE;
}  // namespace

void init_logging() {}

bool log_channel_push(std::string text) {
    std::lock_guard<std::mutex> lock(LOG_QUEUE_LOCK);
    LOG_QUEUE.push_back(std::move(text));
    return true;
}

}  // namespace halvex

namespace halvex {
void log_event(LogLevel, const char*, unsigned, const std::string&) {}
}  // namespace halvex
