// Reply slots: the completion side of every remote call.
//
// A call makes a ReplySlot, wraps a second reference to it in a ReplyHandler
// (core/pending_calls.hpp) and registers that under its request id. When the
// reply comes, the link runs the handler, which decodes the reply into the
// slot on the link's thread, marks it done and wakes the call; the calling
// thread only ever receives the finished value.
//
// A slot is of one reply kind: the Status-only kind (no body), or a typed kind
// made from a reply message type and its body reader. All typed kinds share one
// non-template implementation; the kind record only says how to make, read and
// free the body.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "core/pending_calls.hpp"
#include "core/protocol.hpp"
#include "core/reply_decode.hpp"
#include "wire/reader.hpp"

namespace halvex {

// How a typed kind makes, reads and frees its reply body.
struct ReplyKind {
    // A fresh body with every field at its default.
    void* (*make_body)();
    void (*free_body)(void* body) noexcept;
    // Reads the body section at the reader's position into body; a failure
    // carries err_code 1 and the reader's text.
    Result<> (*read_body)(void* body, wire::Reader& in);
};

class ReplySlot {
public:
    // kind == nullptr: the Status-only kind.
    explicit ReplySlot(const ReplyKind* kind) noexcept : kind_(kind) {}
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;
    ~ReplySlot();

    const ReplyKind* kind() const noexcept { return kind_; }

    // The handler's side: decodes the reply payload (the Status section, then
    // for a typed kind whose err_code is 0 the body section), sets done and
    // wakes the waiting call after the slot lock has been released. Runs once;
    // a second completion is ignored.
    void complete(std::span<const std::uint8_t> payload) noexcept;

    // The call's side. Both move the result out of a done slot: the Status
    // (err_code 0 on success) and, for a typed kind on success, the body,
    // which becomes the caller's (free it with the kind's free_body).
    struct Taken {
        Status status;
        void* body = nullptr;
        // The reply could not be decoded for want of memory (status holds a
        // failure): the call ends with the allocation failure, not a text.
        bool out_of_memory = false;
    };
    // Without waiting: nullopt while the slot is not done.
    std::optional<Taken> poll();
    // Blocks the calling thread until the slot is done. The test of done and
    // the sleep happen under the slot lock, so a completion between them is
    // never lost.
    Taken wait();
    // Sleeps until the slot is done or the time has passed; true when done.
    bool wait_for(std::chrono::milliseconds time);

    bool done() const;

private:
    Taken take_locked();

    const ReplyKind* kind_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    Status status_;
    void* body_ = nullptr;
    bool done_ = false;
    bool out_of_memory_ = false;
};

// A new slot of the given kind, and the handler that completes it.
std::shared_ptr<ReplySlot> new_reply_slot(const ReplyKind* kind = nullptr);
inline ReplyHandler reply_handler(const std::shared_ptr<ReplySlot>& slot) { return ReplyHandler(slot); }

// The typed kind of reply message M read by Reader ((M&, wire::Reader&) ->
// Result<>; reply_kind_of below binds the generic one to a table).
// MakeDefault, when given, makes the default body (the report messages).
template <class M, Result<> (*Reader)(M&, wire::Reader&), M (*MakeDefault)() = nullptr>
const ReplyKind* typed_reply_kind() noexcept {
    static constexpr ReplyKind KIND{
        []() -> void* {
            if constexpr (MakeDefault != nullptr) {
                return new M(MakeDefault());
            } else {
                return new M();
            }
        },
        [](void* body) noexcept { delete static_cast<M*>(body); },
        [](void* body, wire::Reader& in) { return Reader(*static_cast<M*>(body), in); },
    };
    return &KIND;
}

// The typed kind of the reply message whose table is Table (a
// wire::TableOf<M> constant): a fresh record (or MakeDefault's), read by the
// generic body reader (read_body).
template <const auto& Table, auto MakeDefault = nullptr>
const ReplyKind* reply_kind_of() noexcept {
    using M = typename std::remove_cvref_t<decltype(Table)>::record;
    return typed_reply_kind<M, &read_table_body<Table>, MakeDefault>();
}

// The result of a typed call: the failure Status, or the owned reply body.
template <class M>
struct Reply {
    Status status;
    std::unique_ptr<M> body;  // set exactly when status.err_code == 0

    bool ok() const noexcept { return status.err_code == 0; }
};

// Waits for a typed slot of reply type M and moves its result out.
template <class M>
Reply<M> wait_reply(ReplySlot& slot) {
    ReplySlot::Taken taken = slot.wait();
    return Reply<M>{std::move(taken.status), std::unique_ptr<M>(static_cast<M*>(taken.body))};
}

// Waits for a Status-only slot: the Status, err_code 0 on success.
inline Status wait_status(ReplySlot& slot) { return slot.wait().status; }

}  // namespace halvex
