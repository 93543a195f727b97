#include "calls/remote_call.hpp"

#include <new>
#include <optional>
#include <string>

#include "core/call_wait.hpp"
#include "core/frame.hpp"
#include "core/internal_error.hpp"
#include "core/link.hpp"
#include "core/pending_calls.hpp"
#include "core/pipe_writer.hpp"
#include "core/request_id.hpp"

namespace halvex::calls {

namespace {

// The payload written in place: the prefixed header, then the body, filling
// the frame to its last byte. The sizes were measured on these same records,
// so anything else is a broken size rule, caught before anything is sent.
void write_payload(const CallSpec& spec, const RequestHeader& header, const void* request, Frame& frame) {
    wire::Writer out(frame_body_mut(frame));
    write_request_header(header, out);
    if (spec.codec != nullptr) spec.codec->write_body(request, out);
    if (!out.ok() || out.remaining() != 0) {
        internal_error("the payload of " + std::string(spec.service) + "." + std::string(spec.method) +
                       " does not match its measured size");
    }
}

}  // namespace

ReplySlot::Taken remote_call(const CallSpec& spec, void* request) {
    RequestHeader header;
    header.service = spec.service;
    header.version = REQUEST_VERSION;
    header.method = spec.method;

    // Measured in 64 bits: a body near 4 GiB must not wrap into a short frame.
    const std::uint64_t payload_len =
        spec.codec != nullptr ? spec.codec->payload_size(header, request) : request_payload_size(header, 0);

    const std::uint64_t id = new_request_id(NODE_NUMBER);
    std::optional<Frame> frame = new_frame(payload_len, FRAME_REMOTE_CALL, id);
    if (!frame) return ReplySlot::Taken{Status::failure(REQUEST_TOO_LARGE_TEXT), nullptr};
    write_payload(spec, header, request, *frame);

    return exchange_frame(std::move(*frame), id, spec.reply_kind != nullptr ? spec.reply_kind() : nullptr);
}

ReplySlot::Taken exchange_frame(Frame frame, std::uint64_t id, const ReplyKind* kind) {
    // In the child of a fork the link is the parent's: nothing may be
    // registered, written or waited for.
    if (link_forgotten()) return ReplySlot::Taken{Status::failure(NOT_CONNECTED_TEXT), nullptr};

    // Registered before the first byte leaves: the reply may come back and be
    // handled before this thread gets to its wait, and the slot keeps it.
    std::shared_ptr<ReplySlot> slot = new_reply_slot(kind);
    register_pending_call(id, reply_handler(slot));

    // Written with the host let go (a terminal that does not read blocks the
    // write, and the host goes on meanwhile), and waited for in the same span.
    ReplySlot::Taken taken = send_and_wait_for_reply(*slot, id, pipe_writer(), std::move(frame));
    // Raised on this thread, as the allocation failure it was on the link's.
    if (taken.out_of_memory) throw std::bad_alloc();
    return taken;
}

}  // namespace halvex::calls
