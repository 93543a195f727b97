// Fuzzes every declared message (the registry of wire/message.hpp) and the
// entry point that a received payload reaches first. An input is
// "<message name>\n<bytes>" (or, without a known name, a first byte that
// picks an entry); the name "payload" feeds the bytes to the link's reading
// of a received payload: the service-message prefix, the Status section
// after it and, for a reply whose Status is a success, a reply body (the
// last byte picks the reply message).
//
// Replies are read as a body section, pushed messages and parts bare; every
// input must end as success or a failure with its text, never a crash, a hang
// or an overrun. Requests must also write what they decoded back to bytes of
// exactly the computed size, and after one more round (an absent enum comes
// back as 0, which is written) decoding and writing must reproduce the very
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/protocol.hpp"
#include "core/reply_decode.hpp"
#include "messages/factor_strategy.hpp"
#include "messages/market_code.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"
#include "messages/report.hpp"
#include "messages/sim_account.hpp"
#include "messages/statements.hpp"
#include "wire/message.hpp"

namespace {

using namespace halvex;
using Bytes = std::span<const std::uint8_t>;
using Record = std::unique_ptr<void, void (*)(void*) noexcept>;

Record fresh(const wire::Table& t) { return Record(t.create(), t.destroy); }

void read_reply(const wire::Table& t, Bytes payload) {
    Record record = fresh(t);
    wire::Reader in(payload);
    Result<> r = read_body(t, record.get(), in);
    if (!r && r.failure().err_msg.empty()) std::abort();  // every failure carries its text
}

void merge_bare(const wire::Table& t, Bytes payload) {
    Record record = fresh(t);
    wire::Reader in(payload);
    (void)wire::detail::merge_loop(t, record.get(), in);
}

std::vector<std::uint8_t> write_all(const wire::Table& t, void* record) {
    std::vector<std::uint8_t> out(wire::detail::size_pass(t, record));
    wire::Writer w(out);
    wire::detail::write_pass(t, record, w);
    if (!w.ok() || w.position() != out.size()) std::abort();
    return out;
}

bool merge_whole(const wire::Table& t, void* record, Bytes bytes) {
    wire::Reader in(bytes);
    wire::Limit outer;
    (void)in.push_limit(bytes.size(), outer);
    return !wire::detail::merge_loop(t, record, in);
}

std::vector<std::uint8_t> decode_and_write(const wire::Table& t, Bytes bytes) {
    Record record = fresh(t);
    if (!merge_whole(t, record.get(), bytes)) std::abort();
    return write_all(t, record.get());
}

void request_round_trip(const wire::Table& t, Bytes payload) {
    Record first = fresh(t);
    if (!merge_whole(t, first.get(), payload)) return;
    const std::vector<std::uint8_t> once = write_all(t, first.get());
    const std::vector<std::uint8_t> twice = decode_and_write(t, once);
    if (decode_and_write(t, twice) != twice) std::abort();
}

void fuzz_message(const wire::Registered& m, Bytes payload) {
    switch (m.role) {
        case wire::Role::reply: read_reply(*m.table, payload); break;
        case wire::Role::request: request_round_trip(*m.table, payload); break;
        case wire::Role::pushed:
        case wire::Role::part: merge_bare(*m.table, payload); break;
    }
}

// What the link does with a received payload before any handler runs, then
// what a reply slot does with the part after the prefix.
void fuzz_received_payload(Bytes payload) {
    Result<ServiceMessage> parsed = parse_service_message(payload);
    const std::optional<Bytes> body = service_message_body(payload);
    if (!parsed || !body) return;
    Status status;
    wire::Reader in(*body);
    Result<> read = decode_response(status, in);
    if (!read && read.failure().err_msg.empty()) std::abort();
    Status from_bytes;
    Result<std::size_t> counted = decode_response_bytes(from_bytes, *body);
    if (read.ok() != counted.ok()) std::abort();  // the two Status readers agree
    if (!read || !status.ok() || payload.empty()) return;
    const auto messages = wire::registered_messages();
    const wire::Registered& m = *messages[payload.back() % messages.size()];
    read_reply(*m.table, body->subspan(in.position()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    const std::size_t eol = text.find('\n');
    if (eol != std::string_view::npos) {
        const std::string_view name = text.substr(0, eol);
        const Bytes rest(data + eol + 1, size - eol - 1);
        if (name == "payload") {
            fuzz_received_payload(rest);
            return 0;
        }
        if (const wire::Registered* m = wire::find_message(name)) {
            fuzz_message(*m, rest);
            return 0;
        }
    }
    const auto messages = wire::registered_messages();
    const Bytes rest(data + 1, size - 1);
    if (data[0] % (messages.size() + 1) == messages.size())
        fuzz_received_payload(rest);
    else
        fuzz_message(*messages[data[0] % (messages.size() + 1)], rest);
    return 0;
}
