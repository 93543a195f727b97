#include "api/push_dispatch.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "api/converters.hpp"
#include "core/logging.hpp"
#include "messages/market_data.hpp"

namespace halvex::api {

namespace {

// Decodes the payload (within its frame only) and converts it; nothing when
// either fails.
template <class M, class Convert>
auto decode_pushed(const wire::TableOf<M>& table, std::span<const std::uint8_t> body, Convert convert)
    -> decltype(convert(std::declval<M&&>())) {
    M message{};
    if (wire::merge(table, message, body)) return std::nullopt;
    return convert(std::move(message));
}

// Both entries are made before either is linked in, so a failed allocation
// leaves neither an entry without its signal nor a signal without its entry.
// The entry goes first: a poller that sees the signal finds the entry queued.
template <class T>
void queue_with_signal(PushQueue<T>& queue, T value, Signal signal) {
    typename PushQueue<T>::Entry entry(std::move(value));
    PushQueue<std::int32_t>::Entry code(static_cast<std::int32_t>(signal));
    queue.append(std::move(entry));
    push_queues().signals.append(std::move(code));
}

// A bar for queue, or false when the payload is refused.
bool queue_bar(std::span<const std::uint8_t> body, PushQueue<records::RtMinOrDayData>& queue, Signal signal) {
    std::optional<records::RtMinOrDayData> bar = decode_pushed(messages::RT_BAR, body, convert_rt_bar);
    if (!bar) return false;
    queue_with_signal(queue, std::move(*bar), signal);
    return true;
}

}  // namespace

PushQueues& push_queues() {
    static PushQueues* QUEUES = new PushQueues();  // lives until the process ends
    return *QUEUES;
}

void dispatch_pushed_message(std::string name, std::span<const std::uint8_t> body) noexcept {
    PushQueues& queues = push_queues();
    try {
        // One log site per kind of message.
        if (name == "RtMinData") {
            if (!queue_bar(body, queues.min_bars, Signal::MinBar)) HALVEX_LOG_INFO(BAD_PUSH_TEXT);
        } else if (name == "RtDayData") {
            if (!queue_bar(body, queues.day_bars, Signal::DayBar)) HALVEX_LOG_INFO(BAD_PUSH_TEXT);
        } else if (name == "NoticeUpdateTimeLine") {
            // The payload is not read.
            queues.signals.append(PushQueue<std::int32_t>::Entry(static_cast<std::int32_t>(Signal::TimeLine)));
        }
    } catch (...) {
        // Out of memory for the record or its entries: the message is dropped
        // whole and the link goes on.
    }
}

}  // namespace halvex::api
