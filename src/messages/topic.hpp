// The payload of the subscription frames: which topic to start or stop
// pushing. (Adding a message: see messages/market_code.hpp.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/market_code.hpp"

namespace halvex::messages {

struct SubscribeTopicInfo {
    std::uint64_t conn_id = 0;
    std::uint64_t service_id = 0;
    std::string topic;
    std::vector<std::string> tag;  // every element written, empty ones too
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(SubscribeTopicInfo, SUBSCRIBE_TOPIC_INFO, request,
               field<&SubscribeTopicInfo::conn_id>(1),
               field<&SubscribeTopicInfo::service_id>(2),
               field<&SubscribeTopicInfo::topic>(3),
               field<&SubscribeTopicInfo::tag>(4));

}  // namespace halvex::messages
