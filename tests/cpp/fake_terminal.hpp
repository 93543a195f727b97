// A terminal for the call tests: the module's two pipes (see PipePair),
// the module's ends in the process-wide writer slot and under a running link
// reader, the terminal's ends driven by the test thread. Calls run on threads
// of their own, as Python threads would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "core/frame.hpp"
#include "core/link.hpp"
#include "core/pending_calls.hpp"
#include "core/pipe_writer.hpp"
#include "core/protocol.hpp"
#include "core/reply_slot.hpp"
#include "core/runtime.hpp"
#include "test_link_support.hpp"

namespace halvex::calls_test {

using test::Bytes;
using test::operator+;

using test::hex;
using test::text;

// RUNTIME, which the not-connected completions run on.
inline Runtime& test_runtime() {
    if (runtime() == nullptr) build_runtime();
    return runtime_checked();
}

// One remote-call frame as the terminal received it.
struct CallFrame {
    FrameHeader header;
    Bytes payload;
    std::size_t size = 0;  // the bytes that arrived, header included
};

class FakeTerminal {
public:
    FakeTerminal()
        : incoming_(test_runtime().context(), PipeName::HalvexWrite),
          outgoing_(test_runtime().context(), PipeName::HalvexRead),
          ended_(ended_promise_.get_future()) {
        start_link(std::move(incoming_.module), std::move(outgoing_.module), pipe_writer(),
                   [this] { ended_promise_.set_value(); });
    }
    // The link must be over before the next test installs its own pipe.
    ~FakeTerminal() { EXPECT_TRUE(hang_up()); }
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    // The next remote-call frame the module wrote; log lines are passed over.
    std::optional<CallFrame> next_call() const {
        for (;;) {
            std::optional<Bytes> f = outgoing_.recv_frame();
            if (!f) return std::nullopt;
            FrameHeader h = read_frame_header(f->data());
            if (h.frame_type == FRAME_LOG_RECORD) continue;
            return CallFrame{h, Bytes(f->begin() + FRAME_HEADER_SIZE, f->end()), f->size()};
        }
    }

    // Answers the call id with a reply body (Status section first).
    bool reply(std::uint64_t id, const Bytes& body) const { return incoming_.send(test::reply_frame(id, body)); }

    // Closes the terminal's end of the pipe the module reads: the link ends.
    // True once the link has ended.
    bool hang_up() {
        incoming_.close_terminal();
        return ended_.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }

private:
    test::PipePair incoming_;  // the terminal writes replies
    test::PipePair outgoing_;  // the module writes its frames
    std::promise<void> ended_promise_;
    std::future<void> ended_;
};

// Runs a call on a thread of its own.
template <class F>
auto on_caller_thread(F fn) {
    return std::async(std::launch::async, std::move(fn));
}

// A reply body: the Status section, then what follows it.
inline Bytes status_then(std::int32_t code, const std::string& msg, const Bytes& rest = {}) {
    return test::status_section(code, msg) + rest;
}
inline Bytes ok_then(const Bytes& section) { return status_then(0, "", section); }

// The header section as the terminal expects it, built by hand: 0x08, the
// length, then service, version and method as tag, length and bytes.
inline Bytes header_section(std::string_view service, std::string_view method) {
    std::string fields;
    auto put = [&](char tag, std::string_view s) {
        fields += tag;
        fields += static_cast<char>(s.size());
        fields += s;
    };
    put(0x12, service);
    put(0x1A, "0.0.1");
    put(0x22, method);
    return test::prefixed(Bytes(fields.begin(), fields.end()));
}

inline std::string failed(const Status& s) { return "failed " + std::to_string(s.err_code) + " " + s.err_msg; }

// Results as short texts, so that a table row can say what it expects.
template <class M, class F>
std::string shown(const Reply<M>& r, F show) {
    if (!r.ok()) return failed(r.status);
    if (r.body == nullptr) return "no body";
    std::ostringstream out;
    show(*r.body, out);
    return out.str();
}
inline std::string shown(const Status& s) { return s.ok() ? "ok" : failed(s); }

}  // namespace halvex::calls_test
