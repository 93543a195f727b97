// The C interface for a host process of the service-node framework: host
// callback setters, the UTC offset and result delivery. Independent of the
// Python module and of the terminal link.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/export.hpp"

// The host callback slots, one setter inject_<name> each. Their addresses are
// stored and never called.
#define HALVEX_HOST_CALLBACKS(X)                                                                   \
    X(allow_download) X(allow_upload) X(download) X(upload)                                        \
    X(build_message_channel) X(close_channel) X(get_channel_id_by_conn_id)                         \
    X(get_all_conn_id) X(get_self_conn_id)                                                         \
    X(get_connect_stats) X(get_traffic_by_conn_id) X(get_traffic_stats) X(get_topic_stats)         \
    X(get_node_address) X(is_self_node) X(gen_id) X(switch_private_key)                            \
    X(get_all_installed_service) X(get_all_local_service) X(get_service_detail) X(get_service_id)  \
    X(has_service) X(load_service) X(unload_service)                                               \
    X(send_message) X(pulish_message)                                                              \
    X(subscribe) X(unsubscribe) X(qlc_subscribe_topic) X(qlc_cancel_subscribe_topic)               \
    X(xport_subscribe_topic) X(xport_cancel_subscribe_topic)                                       \
    X(event_response_func) X(response_func)                                                        \
    X(eth_call) X(eth_send_transaction)                                                            \
    X(log_output)

#define HALVEX_DECLARE_INJECT(name) HALVEX_EXPORT void inject_##name(void* callback);
HALVEX_HOST_CALLBACKS(HALVEX_DECLARE_INJECT)
#undef HALVEX_DECLARE_INJECT

// Calls get_offset once, on the calling thread, and stores its result as
// UTC_OFFSET_SECONDS (no range test). A null function is ignored.
HALVEX_EXPORT void inject_offset_whole_seconds(std::int32_t (*get_offset)(void));

// Hands the body of a result payload (the bytes after its prefixed
// ServiceMessage) to the callback registered for request_id, once. Without a
// callback it only logs that nothing handles the id. The payload stays the
// host's and is not read when len is 0.
HALVEX_EXPORT void result_in(std::int64_t request_id, const std::uint8_t* payload, std::uint32_t len);

namespace halvex {

enum class HostCallback : unsigned {
#define HALVEX_HOST_CALLBACK_ENUM(name) name,
    HALVEX_HOST_CALLBACKS(HALVEX_HOST_CALLBACK_ENUM)
#undef HALVEX_HOST_CALLBACK_ENUM
    count
};

inline constexpr unsigned HOST_CALLBACK_COUNT = static_cast<unsigned>(HostCallback::count);

// The address last stored in a slot (null until its setter is called).
void* host_callback(HostCallback slot) noexcept;

using NodeResultCallback = std::function<void(std::span<const std::uint8_t>)>;

// Registers a run-once callback for a result id, replacing an earlier one.
void insert_node_result_callback(std::int64_t request_id, NodeResultCallback callback);

}  // namespace halvex
