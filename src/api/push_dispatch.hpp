// Pushed topic messages: the process-wide queues they fill and the dispatcher
// the link hands each of them to.
//
// The dispatcher runs on the link's thread, one message at a time and
// without the interpreter lock: it decodes the payload, converts it into a
// plain record, appends that to its data queue and then appends the
// message's signal code to the signal queue. Python drains the queues by
// polling (api/subscriber.cpp); nothing here touches the interpreter.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/push_queue.hpp"
#include "core/records/market_data.hpp"
#include "core/records/sim_accounts.hpp"
#include "core/records/trading.hpp"

namespace halvex::api {

// What get_signal reports; 0 is never queued (it stands for an empty queue).
enum class Signal : std::int32_t {
    MinBar = 1,       // a minute bar was queued
    TimeLine = 2,     // a time-line notice arrived (nothing is queued)
    DayBar = 3,       // a day bar was queued
    Equity = 4,       // an equity change was queued
    OrderChange = 5,  // an order change was queued
};

struct PushQueues {
    PushQueue<std::int32_t> signals;
    PushQueue<records::RtMinOrDayData> min_bars;
    PushQueue<records::RtMinOrDayData> day_bars;
    PushQueue<records::OrderChangeInfo> order_changes;
    PushQueue<records::AccountEquityInfo> equities;
};

// The queues, created empty on first use; they live until the process ends.
PushQueues& push_queues();

// The text logged (at INFO) for a pushed message that did not decode or
// convert, whatever its kind; the line's source site tells the kinds apart.
inline constexpr const char* BAD_PUSH_TEXT = "解析 OrderStatusChange 数据出错";

// Handles one pushed message (link.hpp's PushDispatcher): the names are
// compared whole and case-sensitively; a name it does not know is ignored.
void dispatch_pushed_message(std::string name, std::span<const std::uint8_t> body) noexcept;

}  // namespace halvex::api
