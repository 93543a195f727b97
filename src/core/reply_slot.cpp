#include "core/reply_slot.hpp"

#include <new>

namespace halvex {

ReplySlot::~ReplySlot() {
    if (body_ != nullptr && kind_ != nullptr) kind_->free_body(body_);
}

void ReplySlot::complete(std::span<const std::uint8_t> payload) noexcept {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (done_) return;
        try {
            if (kind_ == nullptr) {
                // Status only: whatever follows the Status section is ignored.
                if (Result<std::size_t> read = decode_response_bytes(status_, payload); !read) {
                    status_ = std::move(read).failure();
                }
            } else {
                wire::Reader in(payload);
                if (Result<> read = decode_response(status_, in); !read) {
                    status_ = std::move(read).failure();
                } else if (status_.err_code == 0) {
                    // A failure's body is never read, even when one follows.
                    if (in.at_end()) {
                        status_ = Status::failure(TEXT_MISSING_TAG);
                    } else {
                        std::unique_ptr<void, void (*)(void*) noexcept> body(kind_->make_body(), kind_->free_body);
                        if (Result<> read = kind_->read_body(body.get(), in); !read) {
                            // No partial body reaches the caller.
                            status_ = std::move(read).failure();
                        } else {
                            body_ = body.release();
                        }
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            // Not a fault of the data: the caller gets the allocation failure
            // itself. The partly read body has been freed on the way out.
            status_ = Status{STATUS_MODULE_FAILURE, {}, 0};
            out_of_memory_ = true;
        } catch (...) {
            // A decoder that unwinds instead of returning: contained here like
            // any other internal failure, so the call still ends.
            status_ = Status::failure(TEXT_INVALID_DATA);
        }
        done_ = true;
    }
    // Woken after the lock is released, so the waiter does not wake into a
    // taken lock; only the call's own thread ever waits on a slot. The handler
    // still holds its reference, so the slot is alive.
    wake_.notify_one();
}

ReplySlot::Taken ReplySlot::take_locked() {
    Taken taken{std::exchange(status_, Status{}), std::exchange(body_, nullptr), std::exchange(out_of_memory_, false)};
    return taken;
}

std::optional<ReplySlot::Taken> ReplySlot::poll() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!done_) return std::nullopt;
    return take_locked();
}

ReplySlot::Taken ReplySlot::wait() {
    std::unique_lock<std::mutex> lock(lock_);
    wake_.wait(lock, [this] { return done_; });
    return take_locked();
}

bool ReplySlot::wait_for(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(lock_);
    return wake_.wait_for(lock, time, [this] { return done_; });
}

bool ReplySlot::done() const {
    std::lock_guard<std::mutex> guard(lock_);
    return done_;
}

std::shared_ptr<ReplySlot> new_reply_slot(const ReplyKind* kind) { return std::make_shared<ReplySlot>(kind); }

// The one handler of every kind: the kind lives in the slot.
ReplyHandler::ReplyHandler() noexcept = default;
ReplyHandler::ReplyHandler(std::shared_ptr<ReplySlot> slot) noexcept : slot_(std::move(slot)) {}
ReplyHandler::ReplyHandler(ReplyHandler&&) noexcept = default;
ReplyHandler& ReplyHandler::operator=(ReplyHandler&&) noexcept = default;
ReplyHandler::~ReplyHandler() = default;

void ReplyHandler::operator()(std::span<const std::uint8_t> payload) noexcept {
    if (slot_) slot_->complete(payload);
}

}  // namespace halvex
