/*
 * Sends one subscription frame: the SubscribeTopicInfo is measured, a frame of exactly that size
 * is made under a fresh request id and filled in place, then exchange_frame sends it with no reply
 * kind, so only the reply's Status is returned.
 */
#include "calls/topic_calls.hpp"

#include <optional>
#include <utility>

#include "calls/remote_call.hpp"
#include "core/frame.hpp"
#include "core/internal_error.hpp"
#include "core/request_id.hpp"
#include "wire/engine.hpp"

namespace halvex::calls {

Status send_topic_frame(std::uint16_t frame_type, messages::SubscribeTopicInfo& info) {
    const std::uint64_t size = wire::compute_size(messages::SUBSCRIBE_TOPIC_INFO, info);
    const std::uint64_t id = new_request_id(NODE_NUMBER);
    std::optional<Frame> frame = new_frame(size, frame_type, id);
    if (!frame) return Status::failure(REQUEST_TOO_LARGE_TEXT);
    wire::Writer out(frame_body_mut(*frame));
    // The writer must end exactly at the frame's last byte; anything else means the measured size
    // and the written bytes disagree, and this is checked before exchange_frame registers or sends
    // anything.
    if (!wire::write(messages::SUBSCRIBE_TOPIC_INFO, info, out) || out.remaining() != 0) {
        internal_error("the subscription payload does not match its measured size");
    }
    return exchange_frame(std::move(*frame), id, nullptr).status;
}

}  // namespace halvex::calls
