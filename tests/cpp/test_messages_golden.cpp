// Round trips with the peer's independent encoding: codec_golden.inc holds
// bytes that the protobuf runtime serialised from the peer's definitions,
// and the text of the record they must decode to. Requests must also come
// out of our writer as the very same bytes.
#include <gtest/gtest.h>

#include <string>

#include "core/reply_decode.hpp"
#include "messages/factor_strategy.hpp"
#include "messages/market_code.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"
#include "test_messages_util.hpp"

namespace halvex {
namespace {

using test::Bytes;

template <class C>
void check_golden(const wire::TableOf<C>& table, const char* name, bool request, const char* expected,
                  const Bytes& bytes) {
    SCOPED_TRACE(name);
    // As a reply body section, through the section reader.
    C record{};
    Bytes payload = test::section(bytes);
    wire::Reader in(payload);
    Result<> read = read_nested(record, in, table);
    ASSERT_TRUE(read.ok()) << read.failure().err_msg;
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(test::dump(table, record), expected);
    // Only requests: a reply record writes its enums at 0 and its nested
    // parts even where protobuf left them out.
    if (request) {
        EXPECT_EQ(test::encoded(table, record), bytes);
    }
}

TEST(MessagesGolden, DecodeAndWriteLikeProtobuf) {
    using namespace messages;
#define GOLDEN(Type, TABLE, name, request, expected, ...) check_golden<Type>(TABLE, name, request, expected, Bytes{__VA_ARGS__});
#include "codec_golden.inc"
#undef GOLDEN
}

}  // namespace
}  // namespace halvex
