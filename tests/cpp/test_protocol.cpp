// The link's own records: request header, Status, SubscribeTopicInfo and the
// received ServiceMessage with its prefixed section.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/protocol.hpp"
#include "messages/topic.hpp"
#include "wire_bytes.hpp"

namespace halvex {
namespace {

using test::Bytes;
using test::hex;
using test::text;
using test::to_hex;
using test::operator+;

// Sizes the record with size, which may cache into it, and allocates exactly that much. It then
// writes and checks that the writer stayed ok and filled the buffer. The record is taken by value,
// so the caller's copy stays untouched.
template <class Record, class Size, class Write>
Bytes written(Record record, Size size, Write write) {
    Bytes out(size(record));
    wire::Writer w(out);
    write(record, w);
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.position(), out.size());
    return out;
}

TEST(ProtocolWrite, RequestHeader) {
    RequestHeader h{"DataFetcher", "0.0.1", "GetTickData"};
    // 33 = 13 for "DataFetcher" (tag, length 0x0B, 11 bytes) + 7 for "0.0.1" + 13 for
    // "GetTickData". The size is also cached in cached_size.
    EXPECT_EQ(request_header_size(h), 33u);
    EXPECT_EQ(h.cached_size, 33u);
    // The prefix is tag 0x08 and a one-byte varint 0x21 (33), so the prefixed size is 35.
    // request_payload_size adds the 10 body bytes, giving 45.
    Bytes out(wire::prefixed_size(h.cached_size));
    wire::Writer w(out);
    write_request_header(h, w);
    EXPECT_EQ(to_hex(out), to_hex(hex("08 21 12 0B") + text("DataFetcher") + hex("1A 05") + text("0.0.1") +
                                  hex("22 0B") + text("GetTickData")));
    EXPECT_EQ(request_payload_size(h, 10), 35u + 10u);

    RequestHeader no_version{"DataFetcher", "", "GetTickData"};
    // An empty version is not written at all, so 33 - 7 = 26.
    EXPECT_EQ(request_header_size(no_version), 26u);
}

TEST(ProtocolWrite, StatusWritesBothFieldsAlways) {
    Status ok{0, "", 0};
    EXPECT_EQ(to_hex(written(ok, status_size, write_status)), "08 00 12 00");
    // Called for its effect of setting cached_size, which write_prefix then reads.
    status_size(ok);
    Bytes prefixed(wire::prefixed_size(ok.cached_size));
    wire::Writer w(prefixed);
    wire::write_prefix(w, ok.cached_size);
    write_status(ok, w);
    EXPECT_EQ(to_hex(prefixed), "08 04 08 00 12 00");

    Status negative{-1, "a", 0};
    // -1 is written as a 64-bit two's-complement varint: nine FF bytes and 01. Tag 1 + 10 + tag 1
    // + length 1 + "a" 1 = 14.
    EXPECT_EQ(status_size(negative), 14u);
    EXPECT_EQ(to_hex(written(negative, status_size, write_status)), "08 FF FF FF FF FF FF FF FF FF 01 12 01 61");
}

TEST(ProtocolWrite, SubscribeTopicInfo) {
    messages::SubscribeTopicInfo info;
    info.service_id = 1;
    info.topic = "RtMinData";
    // One empty tag element is still written, as 22 00. The total is 2 for service_id + 11 for the
    // topic + 2 for the tag = 15.
    info.tag = {""};
    EXPECT_EQ(wire::compute_size(messages::SUBSCRIBE_TOPIC_INFO, info), 15u);
    EXPECT_EQ(to_hex(written(
                  info, [](messages::SubscribeTopicInfo& i) { return wire::compute_size(messages::SUBSCRIBE_TOPIC_INFO, i); },
                  [](const messages::SubscribeTopicInfo& i, wire::Writer& w) { (void)wire::write(messages::SUBSCRIBE_TOPIC_INFO, i, w); })),
              to_hex(hex("10 01 1A 09") + text("RtMinData") + hex("22 00")));
}

TEST(ProtocolRead, ServiceMessageSections) {
    // request_id and kind are checked after failures too: whatever decoded before the error stays
    // in the record, as in "tag cut off inside the section", which keeps 7.
    struct Case {
        const char* name;
        Bytes payload;
        const char* failure;  // "" for success
        std::uint64_t request_id;
        std::int32_t kind;
    };
    const Case cases[] = {
        {"reply header", hex("08 04 30 07 38 02"), "", 7, 2},
        {"0x0A prefix tag read alike", hex("0A 04 30 07 38 02"), "", 7, 2},
        {"empty payload", {}, "protobuf 消息异常, 缺少 tag", 0, 0},
        {"prefix tag cut off", hex("80"), "Unexpected EOF", 0, 0},
        {"prefix length cut off", hex("08 80"), "Unexpected EOF", 0, 0},
        {"field 1 longer than its section", hex("08 04 0A 05 12 01"), "非法 protobuf 数据", 0, 0},
        {"tag cut off inside the section", hex("08 03 30 07 80"), "非法 protobuf 数据", 7, 0},
        {"field 9 varint ignored", hex("08 06 30 07 48 01 38 02"), "", 7, 2},
        {"wire type 7", hex("08 03 30 07 0F"), "消息格式出错", 7, 0},
        {"wire type 6 in the route", hex("08 03 0A 01 0E"), "消息格式出错", 0, 0},
        {"field 6 as length-delimited is not the request id", hex("08 03 32 01 07"), "", 0, 0},
        {"kind beyond int32", hex("08 06 38 80 80 80 80 08"), "Value too large for i32: 2147483648", 0, 0},
        {"text past the section", hex("08 04 42 05 61 62"), "Truncated message", 0, 0},
        {"invalid UTF-8 name", hex("08 04 42 02 C3 28"), "Invalid UTF-8 sequence", 0, 0},
        {"lone end group", hex("08 01 0C"), "Unexpected wire type", 0, 0},
    };
    // In "08 04 30 07 38 02", 0x08 is the prefix tag and 04 the section length. Field 6 then gives
    // request id 7 and field 7 gives kind 2. Every failure carries code 1.
    for (const Case& c : cases) {
        ServiceMessage m;
        Result<std::uint32_t> r = decode_service_message(m, c.payload);
        EXPECT_EQ(r ? std::string() : r.failure().err_msg, c.failure) << c.name;
        if (!r) {
            EXPECT_EQ(r.failure().err_code, 1) << c.name;
        }
        EXPECT_EQ(m.request_id, c.request_id) << c.name;
        EXPECT_EQ(m.kind, c.kind) << c.name;
    }
}

TEST(ProtocolRead, ServiceMessageFields) {
    // Route given twice merges; header given twice is replaced whole.
    const Bytes section = hex("0A 03 12 01 61") + hex("0A 03 1A 01 62") + hex("12 05 12 03") + text("Svc") +
                          hex("12 05 22 03") + text("Mtd") + hex("1A 00 20 01 28 02 30 09 38 05 42 09") +
                          text("RtMinData");
    const Bytes body = hex("01 02 03");
    // The payload is 0x08, a single length byte (so the section must stay under 128 bytes), the
    // section, then the body.
    const Bytes payload = hex("08") + Bytes{static_cast<std::uint8_t>(section.size())} + section + body;
    Result<ServiceMessage> r = parse_service_message(payload);
    ASSERT_TRUE(r) << r.failure().err_msg;
    const ServiceMessage& m = r.value();
    EXPECT_EQ(m.route.route_text_a, "a");
    EXPECT_EQ(m.route.route_text_b, "b");
    ASSERT_TRUE(m.header);
    // The second header replaced the first whole, so the "Svc" service from the first one is gone.
    EXPECT_EQ(m.header->service, "");
    EXPECT_EQ(m.header->method, "Mtd");
    EXPECT_EQ(m.extra_text, "");
    EXPECT_EQ(m.extra_value_a, 1u);
    EXPECT_EQ(m.extra_value_b, 2u);
    EXPECT_EQ(m.request_id, 9u);
    EXPECT_EQ(m.kind, 5);
    EXPECT_EQ(m.message_name, "RtMinData");

    ServiceMessage again;
    // The returned length covers the prefix and the section, so the body starts right after it.
    // service_message_length and service_message_body agree with it.
    Result<std::uint32_t> len = decode_service_message(again, payload);
    ASSERT_TRUE(len);
    EXPECT_EQ(len.value(), payload.size() - body.size());
    EXPECT_EQ(service_message_length(payload), payload.size() - body.size());
    EXPECT_EQ(to_hex(Bytes(service_message_body(payload)->begin(), service_message_body(payload)->end())),
              "01 02 03");

    // An empty section leaves header and message_name absent and the route at its defaults.
    Result<ServiceMessage> empty = parse_service_message(hex("08 00"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty.value().header);
    EXPECT_FALSE(empty.value().message_name);
    EXPECT_EQ(empty.value().route.route_text_a, "");
}

TEST(ProtocolRead, ShortPrefixedSection) {
    // The prefix claims 10 bytes and 4 follow: those 4 decode, the length fails.
    const Bytes payload = hex("08 0A 30 07 38 02");
    Result<ServiceMessage> r = parse_service_message(payload);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value().request_id, 7u);
    // The section overruns the payload, so both its length and the body are reported as failures.
    EXPECT_FALSE(service_message_length(payload));
    EXPECT_FALSE(service_message_body(payload));

    const Bytes only_header = hex("08 02 30 07");
    // A section that ends exactly at the payload's end leaves a body that is present but empty.
    ASSERT_TRUE(service_message_body(only_header));
    EXPECT_TRUE(service_message_body(only_header)->empty());
    // Both an empty payload and a cut-off length varint fail.
    EXPECT_FALSE(service_message_length({}));
    EXPECT_FALSE(service_message_length(hex("08 80")));
}

TEST(ProtocolRead, StatusFailuresAreAllInternal) {
    struct Case {
        Bytes fields;
        const char* failure;
        std::int32_t code;
        const char* msg;
    };
    // Every decode error in a Status is reported with the same generic text and no specific
    // reason. Fields decoded before the error remain, such as code 1 from "08 01".
    const Case cases[] = {
        {hex("08 05 12 01 61 18 01"), "", 5, "a"},  // field 3 skipped
        {hex("08 05"), "", 5, ""},
        {hex("08 01 12 03 61"), "非法 protobuf 数据", 1, ""},
        {hex("08 80 80 80 80 08"), "非法 protobuf 数据", 0, ""},
        {hex("08 01 0F"), "非法 protobuf 数据", 1, ""},
        {hex("12 02 C3 28"), "非法 protobuf 数据", 0, ""},
    };
    for (const Case& c : cases) {
        Status s;
        wire::Reader in(c.fields);
        Result<> r = parse_message([](Status& st, wire::Reader& rd) { return read_status(st, rd); }, s, in);
        EXPECT_EQ(r ? std::string() : r.failure().err_msg, c.failure) << to_hex(c.fields);
        EXPECT_EQ(s.err_code, c.code) << to_hex(c.fields);
        EXPECT_EQ(s.err_msg, c.msg) << to_hex(c.fields);
    }
}

TEST(ProtocolRead, ContainmentAndConversions) {
    Status s;
    wire::Reader in(Bytes{});
    // An exception thrown by the reader becomes the generic failure with code 1.
    Result<> thrown = parse_message([](Status&, wire::Reader&) -> wire::Error { throw std::runtime_error("x"); }, s,
                                    in);
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.failure().err_code, 1);
    EXPECT_EQ(thrown.failure().err_msg, "非法 protobuf 数据");
    // An exhausted allocator is no fault of the data, thrown or reported.
    EXPECT_THROW((void)parse_message([](Status&, wire::Reader&) -> wire::Error { throw std::bad_alloc(); }, s, in),
                 std::bad_alloc);
    EXPECT_THROW((void)parse_message(
                     [](Status&, wire::Reader&) { return wire::Error::of(wire::ErrorKind::out_of_memory); }, s, in),
                 std::bad_alloc);

    // status_from_protobuf_error keeps the specific text, with code 1.
    EXPECT_EQ(status_from_protobuf_error(wire::Error::of(wire::ErrorKind::incorrect_varint)).err_msg,
              "Incorrect varint");
    EXPECT_EQ(status_from_protobuf_error(wire::Error::of(wire::ErrorKind::over_recursion_limit)).err_code, 1);

    // The debug form escapes quote and newline, and leaves non-ASCII text as it is.
    EXPECT_EQ(fmt_status_debug(Status{1, "say \"hi\"\n", 0}), R"(Status { err_code: 1, err_msg: "say \"hi\"\n" })");
    EXPECT_EQ(fmt_status_debug(Status{0, "连接", 0}), R"(Status { err_code: 0, err_msg: "连接" })");
}

}  // namespace
}  // namespace halvex
