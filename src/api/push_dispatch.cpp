#include "api/push_dispatch.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "api/converters.hpp"
#include "core/logging.hpp"
#include "messages/market_data.hpp"
#include "messages/sim_account.hpp"

namespace halvex::api {

namespace {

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

// Decodes the payload (within its frame only), converts it (convert gives
// the element, or nothing for a record it refuses) and queues the element
// with its signal; false when the payload is refused.
template <class M, class T, class Convert>
bool queue_pushed(const wire::TableOf<M>& table, std::span<const std::uint8_t> body, Convert convert,
                  PushQueue<T>& queue, Signal signal) {
    M message{};
    if (wire::merge(table, message, body)) return false;
    std::optional<T> element = convert(std::move(message));
    if (!element) return false;
    queue_with_signal(queue, std::move(*element), signal);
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
            if (!queue_pushed(messages::RT_BAR, body, convert_rt_bar, queues.min_bars, Signal::MinBar)) {
                HALVEX_LOG_INFO(BAD_PUSH_TEXT);
            }
        } else if (name == "RtDayData") {
            if (!queue_pushed(messages::RT_BAR, body, convert_rt_bar, queues.day_bars, Signal::DayBar)) {
                HALVEX_LOG_INFO(BAD_PUSH_TEXT);
            }
        } else if (name == "OneOrderStatusChange") {
            if (!queue_pushed(messages::ORDER_STATUS_CHANGE, body, convert_order_change, queues.order_changes,
                              Signal::OrderChange)) {
                HALVEX_LOG_INFO(BAD_PUSH_TEXT);
            }
        } else if (name == "OneAccountEquityChange") {
            if (!queue_pushed(messages::ACCOUNT_EQUITY, body, convert_account_equity, queues.equities,
                              Signal::Equity)) {
                HALVEX_LOG_INFO(BAD_PUSH_TEXT);
            }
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
