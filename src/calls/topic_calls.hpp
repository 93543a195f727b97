// The subscription frames: a topic to start (two frames, 6002 then 6004) or
// stop (6005) pushing. Unlike a remote call a frame names no service or
// method: its payload is the SubscribeTopicInfo alone, and the terminal
// answers it with a Status-only reply under the frame's request id.
#pragma once

#include <cstdint>

#include "core/protocol.hpp"
#include "messages/topic.hpp"

namespace halvex::calls {

// Sends one subscription frame of frame_type with info as its payload and
// blocks until its reply: err_code 0 on success. info's cached sizes change.
[[nodiscard]] Status send_topic_frame(std::uint16_t frame_type, messages::SubscribeTopicInfo& info);

}  // namespace halvex::calls
