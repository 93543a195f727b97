// The topic subscriptions and the pollers of the push queues. The topic
// records are registered before every other group; the subscriber group goes
// after the task service.
#include <cstdint>
#include <string>
#include <utility>

#include "api/groups.hpp"
#include "api/push_dispatch.hpp"
#include "api/remote.hpp"
#include "calls/topic_calls.hpp"
#include "core/frame.hpp"
#include "core/runtime.hpp"
#include "entity/market_classes.hpp"
#include "entity/sim_account_classes.hpp"
#include "entity/trading_classes.hpp"
#include "entity/topic_classes.hpp"

namespace halvex::api {

namespace {

// What both functions send: service 1, no connection id, the topic, and the
// tag as the only element of the tag list unless it is empty.
messages::SubscribeTopicInfo topic_info(const std::string& topic, const std::string& tag) {
    messages::SubscribeTopicInfo info;
    info.service_id = 1;
    info.topic = topic;
    if (!tag.empty()) info.tag.push_back(tag);
    return info;
}

// One subscription frame to completion: None's road, or the failure raised.
bool send_topic(std::uint16_t frame_type, const std::string& topic, const std::string& tag) {
    (void)call_runtime();
    messages::SubscribeTopicInfo info = topic_info(topic, tag);
    const Status status = calls::send_topic_frame(frame_type, info);
    if (status.ok()) return true;
    py::raise_failure(status);
    return false;
}

// Every entry of the queue as a new list, oldest first. The entries leave the
// queue in one step and are handed out with no lock held; when the objects
// cannot be made they go back to the head of the queue, before anything
// queued meanwhile, and the failure is raised.
template <class T>
PyObject* drain(PushQueue<T>& queue) {
    typename PushQueue<T>::Batch taken = queue.take_all();
    PyObject* list = py::create_list_from(taken);
    if (list == nullptr) queue.put_back(std::move(taken));
    return list;
}

}  // namespace

HALVEX_FUNCTION(subscribe_topic, std::string topic, std::string tag) {
    // The second frame only once the first has succeeded.
    if (!send_topic(FRAME_SUBSCRIBE_TOPIC_1, topic, tag)) return nullptr;
    if (!send_topic(FRAME_SUBSCRIBE_TOPIC_2, topic, tag)) return nullptr;
    return py::none_result();
}

HALVEX_FUNCTION(unsubscribe_topic, std::string topic, std::string tag) {
    if (!send_topic(FRAME_UNSUBSCRIBE_TOPIC, topic, tag)) return nullptr;
    return py::none_result();
}

HALVEX_FUNCTION(get_mink_data) { return drain(push_queues().min_bars); }

HALVEX_FUNCTION(get_dayk_data) { return drain(push_queues().day_bars); }

HALVEX_FUNCTION(get_equity_list) { return drain(push_queues().equities); }

HALVEX_FUNCTION(get_order_change_list) { return drain(push_queues().order_changes); }

HALVEX_FUNCTION(get_signal) {
    // The codes are small integers the interpreter keeps made: nothing here fails.
    return py::int_result(push_queues().signals.pop().value_or(0));
}

constinit const py::Entry TOPIC_CLASSES_ENTRIES[] = {&entity::SUBSCRIBE_TOPIC_INFO_CLASS, &entity::PUBLISH_INFO_CLASS};
constinit const py::Group TOPIC_CLASSES_GROUP = TOPIC_CLASSES_ENTRIES;

// No class: PyRTMinOrDayData and PyOrderChangeInfo are built with their first
// object, PyAccountEquityInfo is the simulated-account group's.
constinit const py::Entry SUBSCRIBER_ENTRIES[] = {
    &subscribe_topic_function,
    &unsubscribe_topic_function,
    &get_mink_data_function,
    &get_dayk_data_function,
    &get_equity_list_function,
    &get_order_change_list_function,
    &get_signal_function,
};
constinit const py::Group SUBSCRIBER_GROUP = SUBSCRIBER_ENTRIES;

}  // namespace halvex::api
