// Topic subscription records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvex::records {

struct SubscribeTopicInfo {
    std::int64_t service_id = 0;
    std::int64_t conn_id = 0;
    std::string topic;
    std::vector<std::string> tag;
};

// Carries nothing that Python sees; the class exists for its name only.
struct PublishInfo {};

}  // namespace halvex::records
