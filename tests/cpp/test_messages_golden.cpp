// Round trips with the peer's independent encoding: codec_golden.inc holds
// bytes that the protobuf runtime serialised from the peer's definitions,
// and the text of the record they must decode to. Requests must also come
// out of our writer as the very same bytes. The cases are matched to the
// registry of messages by name, so every declared message is covered.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "core/reply_decode.hpp"
#include "messages/factor_strategy.hpp"
#include "messages/market_code.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"
#include "messages/report.hpp"
#include "messages/sim_account.hpp"
#include "messages/statements.hpp"
#include "test_messages_util.hpp"
#include "wire/message.hpp"

namespace halvex {
namespace {

using test::Bytes;

struct Golden {
    const char* message;
    const char* name;
    bool request;
    const char* expected;
    Bytes bytes;
};

const std::vector<Golden>& golden_cases() {
    static const std::vector<Golden> cases = {
#define GOLDEN(Type, TABLE, name, request, expected, ...) {#Type, name, request, expected, Bytes{__VA_ARGS__}},
#include "codec_golden.inc"
#undef GOLDEN
    };
    return cases;
}

void check_golden(const wire::Registered& message, const Golden& c) {
    SCOPED_TRACE(c.name);
    const wire::Table& table = *message.table;
    std::unique_ptr<void, void (*)(void*) noexcept> record(table.create(), table.destroy);
    // As a reply body section, through the body reader.
    Bytes payload = test::section(c.bytes);
    wire::Reader in(payload);
    Result<> read = read_body(table, record.get(), in);
    ASSERT_TRUE(read.ok()) << read.failure().err_msg;
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(test::dump(table, record.get()), c.expected);
    // Only requests: a reply record writes its enums at 0 and its nested
    // parts even where protobuf left them out.
    if (c.request) {
        Bytes out(wire::detail::size_pass(table, record.get()));
        wire::Writer w(out);
        wire::detail::write_pass(table, record.get(), w);
        EXPECT_TRUE(w.ok());
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(MessagesGolden, DecodeAndWriteLikeProtobuf) {
    for (const Golden& c : golden_cases()) {
        const wire::Registered* message = wire::find_message(c.message);
        ASSERT_NE(message, nullptr) << c.message << " is not a declared message";
        EXPECT_EQ(message->role == wire::Role::request, c.request) << c.message;
        check_golden(*message, c);
    }
}

TEST(MessagesGolden, EveryDeclaredMessageHasACase) {
    std::set<std::string> covered;
    for (const Golden& c : golden_cases()) covered.insert(c.message);
    for (const wire::Registered* message : wire::registered_messages()) {
        // Parts travel inside the messages that hold them.
        if (message->role == wire::Role::part) continue;
        EXPECT_TRUE(covered.count(message->name))
            << message->name << ": no golden case (tests/py/codec_golden.py makes one)";
    }
}

}  // namespace
}  // namespace halvex
