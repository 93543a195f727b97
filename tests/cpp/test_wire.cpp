// The wire reader, writer and the table-driven engine, exercised through a
// test-only message that holds every field kind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "wire/engine.hpp"
#include "wire_bytes.hpp"

namespace halvex::wire {
namespace {

using test::Bytes;
using test::hex;
using test::text;
using test::to_hex;
using test::operator+;

// The nested record used by fields 13 to 15. Its cached_size is filled by the size pass and read
// back by the writer.
struct Inner {
    std::uint8_t market = 0;  // enum of 12 values
    std::string code;
    // Set by compute_size; write relies on it still matching the record, as
    // AShortSpanStopsTheWriterWithoutOverrun shows.
    std::uint32_t cached_size = 0;
};

// Holds one member for each field kind the engine supports, with the field number in each comment.
// Those numbers decide the tag bytes in every expected encoding below.
struct Sample {
    std::int32_t i32 = 0;                  // 1
    std::int64_t i64 = 0;                  // 2
    std::uint32_t u32 = 0;                 // 3
    std::uint64_t u64 = 0;                 // 4
    double d = 0;                          // 5
    float f = 0;                           // 6
    bool b = false;                        // 7
    std::string txt;                       // 8
    std::uint8_t en = 0;                   // 9, enum of 12 values
    std::uint8_t cd = 0;                   // 10, code kept when 1..4
    std::optional<std::int64_t> opt_i64;   // 11
    std::optional<std::string> opt_txt;    // 12
    Inner inner;                           // 13, merged
    std::optional<Inner> opt_inner;        // 14, replaced
    std::vector<Inner> inners;             // 15
    std::vector<double> ds;                // 16 (two-byte tag)
    std::vector<std::string> texts;        // 17
    std::vector<std::int32_t> i32s;        // 18
    // Each element is its own field (20, 21, 22) rather than one repeated field, and a zero
    // element is left out.
    std::array<float, 3> items{};          // 20..22
    std::int32_t always = 0;               // 23, written even when 0
    double far = 0;                        // 2048 (three-byte tag)
    std::uint32_t cached_size = 0;
};

// enum_of(12) keeps 0 to 11 and uses 12 for absent. Reading -1 or 300 also gives 12, and a value
// beyond int32 fails. An absent enum is not written, while 0 is.
constexpr Field INNER_FIELDS[] = {
    field<&Inner::market>(1, enum_of(12)),
    field<&Inner::code>(2),
};
constexpr TableOf<Inner> INNER = table<Inner>(INNER_FIELDS);

// code(1, 4) keeps 1 to 4 and reads anything else as 0, which is never written. ALWAYS writes
// field 23 even at 0. REPLACE makes a second occurrence of field 14 start a fresh record instead
// of merging into the one held.
constexpr Field SAMPLE_FIELDS[] = {
    field<&Sample::i32>(1),
    field<&Sample::i64>(2),
    field<&Sample::u32>(3),
    field<&Sample::u64>(4),
    field<&Sample::d>(5),
    field<&Sample::f>(6),
    field<&Sample::b>(7),
    field<&Sample::txt>(8),
    field<&Sample::en>(9, enum_of(12)),
    field<&Sample::cd>(10, code(1, 4)),
    field<&Sample::opt_i64>(11),
    field<&Sample::opt_txt>(12),
    field<&Sample::inner>(13, INNER),
    field<&Sample::opt_inner>(14, INNER, REPLACE),
    field<&Sample::inners>(15, INNER),
    field<&Sample::ds>(16),
    field<&Sample::texts>(17),
    field<&Sample::i32s>(18),
    field<&Sample::items>(20),
    field<&Sample::always>(23, ALWAYS),
    field<&Sample::far>(2048),
};
constexpr TableOf<Sample> SAMPLE = table<Sample>(SAMPLE_FIELDS);

// Takes the Sample by value because encoding fills cached sizes in the record it is given, so the
// caller's copy keeps its own.
Bytes encode_sample(Sample s) { return encode(SAMPLE, s); }

// A Sample whose enums are absent still carries its always-written fields: the
// nested record (tag, zero length) and field 23.
const Bytes DEFAULT_TAIL = hex("6A 00 B8 01 00");

// Turns merge's result into text, so a case table can hold "" for success and the reader's message
// for a failure.
std::string merge_text(Sample& s, const Bytes& bytes) {
    Error e = merge(SAMPLE, s, bytes);
    return e ? e.message() : "";
}

// ---- reader -----------------------------------------------------------------

TEST(WireReader, VarintsAndRangeTests) {
    // Each case reads one value from fresh bytes; failure holds the expected message.
    struct Case {
        const char* bytes;
        std::function<Error(Reader&)> read;
        const char* failure;  // "" for success
    };
    // Every case's lambda writes into these by reference; only the final block checks a value
    // read.
    std::uint64_t u64 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    // A ten-byte varint is valid only while its last byte is 0 or 1, because nine bytes already
    // carry 63 bits and 02 would set a 65th. An eleventh byte is refused even when it adds
    // nothing. A 32-bit read accepts a value only if it fits: for int32 that means 0 to 2^31-1, or
    // a negative sign-extended to 64 bits.
    const Case cases[] = {
        {"96 01", [&](Reader& r) { return r.read_varint64(u64); }, ""},
        {"FF FF FF FF FF FF FF FF FF 01", [&](Reader& r) { return r.read_varint64(u64); }, ""},
        {"FF FF FF FF FF FF FF FF FF 02", [&](Reader& r) { return r.read_varint64(u64); }, "Incorrect varint"},
        {"80 80 80 80 80 80 80 80 80 80 00", [&](Reader& r) { return r.read_varint64(u64); }, "Incorrect varint"},
        {"80", [&](Reader& r) { return r.read_varint64(u64); }, "Unexpected EOF"},
        {"", [&](Reader& r) { return r.read_varint64(u64); }, "Unexpected EOF"},
        {"FF FF FF FF 0F", [&](Reader& r) { return r.read_uint32(u32); }, ""},
        {"80 80 80 80 10", [&](Reader& r) { return r.read_uint32(u32); }, "Value too large for u32: 4294967296"},
        {"FF FF FF FF 07", [&](Reader& r) { return r.read_int32(i32); }, ""},
        {"80 80 80 80 08", [&](Reader& r) { return r.read_int32(i32); }, "Value too large for i32: 2147483648"},
        // -1 sign-extended is in range; -1 as a 32-bit pattern is not.
        {"FF FF FF FF FF FF FF FF FF 01", [&](Reader& r) { return r.read_int32(i32); }, ""},
        {"FF FF FF FF 0F", [&](Reader& r) { return r.read_int32(i32); }, "Value too large for i32: 4294967295"},
        {"80 80 80 80 80 80 80 80 FF 01", [&](Reader& r) { return r.read_int32(i32); },
         "Value too large for i32: -72057594037927936"},
        {"00 00 00", [&](Reader& r) { return r.read_fixed32(u32); }, "Unexpected EOF"},
        {"00 00 00 00 00 00 00", [&](Reader& r) { return r.read_fixed64(u64); }, "Unexpected EOF"},
    };
    for (const Case& c : cases) {
        const Bytes b = hex(c.bytes);
        Reader r(b);
        Error e = c.read(r);
        EXPECT_EQ(e ? e.message() : "", c.failure) << c.bytes;
    }
    // The ten-byte form of -1 reads into an int32 as -1.
    Bytes b = hex("FF FF FF FF FF FF FF FF FF 01");
    Reader r(b);
    ASSERT_FALSE(r.read_int32(i32));
    EXPECT_EQ(i32, -1);
}

TEST(WireReader, TagIsAtMostFiveBytesAndThirtyTwoBits) {
    std::uint32_t tag = 0;
    // Six bytes, a value of 2^32, and a byte with no end are all refused as tags.
    for (const char* bad : {"80 80 80 80 80 01", "80 80 80 80 10", "88"}) {
        const Bytes b = hex(bad);
        Reader r(b);
        EXPECT_TRUE(r.read_tag(tag)) << bad;
    }
    // The largest tag that fits in 32 bits, written in five bytes, is accepted.
    const Bytes b = hex("F8 FF FF FF 0F");
    Reader r(b);
    ASSERT_FALSE(r.read_tag(tag));
    EXPECT_EQ(tag, 0xFFFFFFF8u);
}

TEST(WireReader, TextIsCheckedBeforeItIsCopied) {
    struct Case {
        Bytes bytes;
        const char* failure;
    };
    // A length near 4 GiB with one byte behind it fails as end of input before any room is taken.
    // Five bytes holding 2^32 fail the u32 range check first.
    const Case cases[] = {
        {hex("03") + text("abc"), ""},
        {hex("06") + text("中文"), ""},
        {hex("05 61 62"), "Unexpected EOF"},
        // A length near 4 GiB must be refused, not allocated.
        {hex("FF FF FF FF 0F 61"), "Unexpected EOF"},
        {hex("80 80 80 80 10"), "Value too large for u32: 4294967296"},
        {hex("02 C3 28"), "Invalid UTF-8 sequence"},
        {hex("02 C0 80"), "Invalid UTF-8 sequence"},         // overlong
        {hex("03 ED A0 80"), "Invalid UTF-8 sequence"},      // surrogate
        {hex("04 F4 90 80 80"), "Invalid UTF-8 sequence"},   // above U+10FFFF
        {hex("02 E4 B8"), "Invalid UTF-8 sequence"},         // cut inside a character
        {hex("04 F0 9F 98 80"), ""},
    };
    for (const Case& c : cases) {
        Reader r(c.bytes);
        // On failure out still holds "kept", so a bad string never overwrites what the caller
        // held.
        std::string out = "kept";
        Error e = r.read_text(out);
        EXPECT_EQ(e ? e.message() : "", c.failure) << to_hex(c.bytes);
        if (e) {
            EXPECT_EQ(out, "kept");
        }
    }
    // A view points into the input: nothing copied.
    const Bytes b = hex("03") + text("abc");
    Reader r(b);
    std::string_view v;
    ASSERT_FALSE(r.read_text_view(v));
    // The view starts one byte in, right after the length, inside b itself.
    EXPECT_EQ(static_cast<const void*>(v.data()), static_cast<const void*>(b.data() + 1));
}

TEST(WireReader, LimitsNestAndALengthBeyondTheLimitIsTruncated) {
    const Bytes b = hex("05 61 62 63 64 65 66");
    Reader r(b);
    Limit outer = 0, inner = 0;
    // An outer limit of four bytes over seven bytes of input.
    ASSERT_FALSE(r.push_limit(4, outer));
    // A nested limit may not reach past the one around it, so 5 inside 4 fails with
    // limit_overflow.
    EXPECT_EQ(r.push_limit(5, inner).kind, ErrorKind::limit_overflow);
    std::string s;
    // Inside the limit only the length byte and three bytes remain, so a 5-byte string stops at
    // the limit. That gives Truncated message, not the Unexpected EOF of running off the end of
    // the input.
    EXPECT_EQ(r.read_text(s).message(), "Truncated message");  // 5 bytes claimed, 3 inside the limit
    // Popping restores the whole input, and bytes of it remain.
    r.pop_limit(outer);
    EXPECT_FALSE(r.at_end());

    // A limit may claim more than the bytes hold; the end of the bytes ends it.
    const Bytes c = hex("08 01");
    Reader q(c);
    ASSERT_FALSE(q.push_limit(100, outer));
    std::uint32_t tag;
    ASSERT_FALSE(q.read_tag(tag));
    std::uint64_t v;
    ASSERT_FALSE(q.read_varint64(v));
    // Both bytes are read, and the input ends there while the 100-byte limit is still open.
    EXPECT_TRUE(q.at_end());
}

TEST(WireReader, SkipByWireType) {
    struct Case {
        Bytes bytes;  // tag, then the value
        const char* failure;
        std::size_t consumed;
    };
    // One start-group byte per level: 100 nested levels are accepted, and a 101st exceeds the
    // recursion limit.
    Bytes nested_100, nested_101, bad_inside;
    for (int i = 0; i < 100; ++i) nested_100.push_back(0x0B);  // field 1 start group
    for (int i = 0; i < 100; ++i) nested_100.push_back(0x0C);  // field 1 end group
    for (int i = 0; i < 101; ++i) nested_101.push_back(0x0B);
    // consumed counts the tag too: 08 96 01 is three bytes, a fixed64 with its tag nine, the group
    // 0B ... 0C six, and 100 starts plus 100 ends make 200.
    const Case cases[] = {
        {hex("08 96 01"), "", 3},
        {hex("09 01 02 03 04 05 06 07 08"), "", 9},
        {hex("09 01 02 03"), "Unexpected EOF", 0},
        {hex("0A 02 AA BB"), "", 4},
        {hex("0A 05 AA"), "Unexpected EOF", 0},
        {hex("0D 01 02 03 04"), "", 5},
        {hex("0B 08 01 12 00 0C"), "", 6},
        {hex("0B 08 01"), "Truncated message", 0},  // the input ends inside the group
        {hex("0B 0E 0C"), "Incorrect tag", 0},      // wire type 6 inside a group
        {hex("0C"), "Unexpected wire type", 0},     // an end marker alone
        {nested_100, "", 200},
        {nested_101, "Over recursion limit", 0},
    };
    for (const Case& c : cases) {
        Reader r(c.bytes);
        std::uint32_t tag = 0;
        ASSERT_FALSE(r.read_tag(tag));
        Error e = r.skip(tag);
        EXPECT_EQ(e ? e.message() : "", c.failure) << to_hex(c.bytes);
        if (!e) {
            EXPECT_EQ(r.position(), c.consumed);
        }
    }
}

// ---- writer and size pass ---------------------------------------------------

TEST(WireWriter, DefaultsAreLeftOutAndDeparturesWritten) {
    // Each case changes one field from the defaults and lists only that field's bytes.
    struct Case {
        const char* name;
        std::function<void(Sample&)> set;
        Bytes expected;  // before the always-written tail
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"all defaults", [](Sample&) {}, {}},
        {"int32 -1 takes ten bytes", [](Sample& s) { s.i32 = -1; }, hex("08 FF FF FF FF FF FF FF FF FF 01")},
        {"int64", [](Sample& s) { s.i64 = 300; }, hex("10 AC 02")},
        {"uint32", [](Sample& s) { s.u32 = 0xFFFFFFFF; }, hex("18 FF FF FF FF 0F")},
        {"uint64", [](Sample& s) { s.u64 = 1; }, hex("20 01")},
        {"double -0.0 is not written", [](Sample& s) { s.d = -0.0; }, {}},
        {"double 1.0", [](Sample& s) { s.d = 1.0; }, hex("29 00 00 00 00 00 00 F0 3F")},
        {"float -0.0 is not written", [](Sample& s) { s.f = -0.0f; }, {}},
        {"float 1.0", [](Sample& s) { s.f = 1.0f; }, hex("35 00 00 80 3F")},
        {"bool true", [](Sample& s) { s.b = true; }, hex("38 01")},
        {"text", [](Sample& s) { s.txt = "ab"; }, hex("42 02 61 62")},
        {"enum 0 is written", [](Sample& s) { s.en = 0; }, hex("48 00")},
        {"enum absent is not", [](Sample& s) { s.en = 12; }, {}},
        {"code 0 is not written", [](Sample& s) { s.cd = 0; }, {}},
        {"code 3", [](Sample& s) { s.cd = 3; }, hex("50 03")},
        {"optional 0 is written", [](Sample& s) { s.opt_i64 = 0; }, hex("58 00")},
        {"optional empty text is written", [](Sample& s) { s.opt_txt = ""; }, hex("62 00")},
        {"repeated zeros and empty texts", [](Sample& s) { s.i32s = {0, 1}; s.texts = {""}; },
         hex("8A 01 00 90 01 00 90 01 01")},
        {"block items by number, zeros left out", [](Sample& s) { s.items = {0.0f, 1.0f, 0.0f}; },
         hex("AD 01 00 00 80 3F")},
    };
    for (const Case& c : cases) {
        Sample s;
        // Sample's en defaults to 0, which would be written; 12 makes it absent, so the defaults
        // add nothing.
        s.en = 12;  // absent unless the case sets it
        // For the same reason the always-written nested record stays empty, giving the 6A 00 of
        // the tail.
        s.inner.market = 12;
        c.set(s);
        const Bytes got = encode_sample(s);
        // Fields 9 and 10 come before the nested record; the others after it.
        Bytes expected;
        // A first tag byte below 0x6A (field 13's tag) means a field numbered 1 to 12, which comes
        // before the nested record. Two-byte tags start at 0x80 or above, so they come after it.
        const bool before_inner = !c.expected.empty() && c.expected[0] < 0x6A;
        if (before_inner) expected = c.expected + DEFAULT_TAIL;
        else expected = hex("6A 00") + c.expected + hex("B8 01 00");
        if (c.expected.empty()) expected = DEFAULT_TAIL;
        EXPECT_EQ(to_hex(got), to_hex(expected)) << c.name;
    }
    Sample s;
    s.en = 12;
    s.inner.market = 12;
    s.d = nan;
    // -0.0 is left out but NaN is written: 9 bytes, the tag 0x29 and eight value bytes.
    EXPECT_EQ(encode_sample(s).size(), DEFAULT_TAIL.size() + 9) << "NaN is written";
}

TEST(WireWriter, TagSizeComesFromTheFieldNumber) {
    // A tag is the field number shifted left by three, joined with the wire type. 15 gives 120,
    // one varint byte; 16 gives 128, two bytes; 2047 gives 16376, still two; 2048 gives 16384,
    // three.
    EXPECT_EQ(tag_size(15), 1u);
    EXPECT_EQ(tag_size(16), 2u);
    EXPECT_EQ(tag_size(2047), 2u);
    EXPECT_EQ(tag_size(2048), 3u);
    Sample s;
    s.en = 12;
    s.inner.market = 12;
    s.ds = {1.0};
    s.far = 2.0;
    const Bytes got = encode_sample(s);
    // ds appears as field 16 (81 01, one unpacked double) and far as field 2048 (81 80 01), on
    // either side of the tail's field 23.
    EXPECT_EQ(to_hex(got), to_hex(hex("6A 00 81 01 00 00 00 00 00 00 F0 3F B8 01 00 81 80 01 00 00 00 00 00 00 00 40")));
    // compute_size must agree byte for byte with what encode writes.
    EXPECT_EQ(compute_size(SAMPLE, s), got.size());
}

TEST(WireWriter, NestedRecordsCarryTheirCachedSizes) {
    Sample s;
    s.en = 12;
    s.inner = {1, "000001"};
    s.opt_inner = Inner{12, ""};
    s.inners = {Inner{0, ""}, Inner{12, "A"}};
    // The size pass walks the nested records and stores each one's size in its cached_size; the
    // writer below reads those values instead of counting again.
    const std::uint64_t size = compute_size(SAMPLE, s);
    // 10 = 08 01 for market 1, then 12 06 and six code bytes.
    EXPECT_EQ(s.inner.cached_size, 10u);
    // Market 12 is absent and the code is empty, so the record holds nothing. It is still written,
    // as 72 00, because the optional is set.
    EXPECT_EQ(s.opt_inner->cached_size, 0u);
    // Market 0 is written (08 00) even though the code is empty.
    EXPECT_EQ(s.inners[0].cached_size, 2u);
    // Market 12 is left out, leaving 12 01 41 for the code.
    EXPECT_EQ(s.inners[1].cached_size, 3u);
    EXPECT_EQ(s.cached_size, size);
    // write is given a span of the counted size, after compute_size has filled every cached size.
    Bytes out(size);
    Writer w(out);
    ASSERT_TRUE(write(SAMPLE, s, w));
    EXPECT_EQ(to_hex(out), to_hex(hex("6A 0A 08 01 12 06") + text("000001") +
                                  hex("72 00 7A 02 08 00 7A 03 12 01 41 B8 01 00")));
}

TEST(WireWriter, AShortSpanStopsTheWriterWithoutOverrun) {
    Sample s;
    s.txt = std::string(40, 'x');
    const std::uint64_t size = compute_size(SAMPLE, s);
    // One byte short of the counted size: write reports failure, and its position stays inside the
    // span.
    Bytes out(size - 1);
    Writer w(out);
    EXPECT_FALSE(write(SAMPLE, s, w));
    EXPECT_LE(w.position(), out.size());

    // A record changed after its size pass no longer matches its cached size.
    s.inner.code = "longer than counted";
    Bytes same(size + 64);
    Writer w2(same);
    EXPECT_FALSE(write(SAMPLE, s, w2));
}

// ---- merge loop -------------------------------------------------------------

TEST(WireMerge, ReadingRules) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* failure;  // "" for success
        std::function<void(const Sample&)> check;
    };
    const Bytes d1 = hex("00 00 00 00 00 00 F0 3F");
    const Bytes d2 = hex("00 00 00 00 00 00 00 40");
    const Case cases[] = {
        {"empty body: all defaults", {}, "",
         [](const Sample& s) {
             // An empty body leaves en at its default 0, not the absent 12, because merge only
             // clamps values it actually reads.
             EXPECT_EQ(s.en, 0);
             EXPECT_FALSE(s.opt_i64);
             EXPECT_TRUE(s.inners.empty());
         }},
        {"Inner 08 00", hex("6A 02 08 00"), "", [](const Sample& s) { EXPECT_EQ(s.inner.market, 0); }},
        {"enum 11 kept", hex("48 0B"), "", [](const Sample& s) { EXPECT_EQ(s.en, 11); }},
        {"enum 12 absent", hex("48 0C"), "", [](const Sample& s) { EXPECT_EQ(s.en, 12); }},
        {"enum -1 absent", hex("48 FF FF FF FF FF FF FF FF FF 01"), "", [](const Sample& s) { EXPECT_EQ(s.en, 12); }},
        {"enum 300 absent", hex("48 AC 02"), "", [](const Sample& s) { EXPECT_EQ(s.en, 12); }},
        {"enum beyond int32 fails", hex("48 80 80 80 80 08"), "Value too large for i32: 2147483648", nullptr},
        {"code in range", hex("50 04"), "", [](const Sample& s) { EXPECT_EQ(s.cd, 4); }},
        {"code above range is 0", hex("50 03 50 05"), "", [](const Sample& s) { EXPECT_EQ(s.cd, 0); }},
        {"code negative is 0", hex("50 FF FF FF FF FF FF FF FF FF 01"), "", [](const Sample& s) { EXPECT_EQ(s.cd, 0); }},
        {"packed repeated double", hex("82 01 10") + d1 + d2, "",
         [](const Sample& s) { EXPECT_EQ(s.ds, (std::vector<double>{1.0, 2.0})); }},
        {"packed and unpacked runs of one field in order", hex("81 01") + d1 + hex("82 01 08") + d2, "",
         [](const Sample& s) { EXPECT_EQ(s.ds, (std::vector<double>{1.0, 2.0})); }},
        {"packed repeated int32", hex("92 01 0E 01 96 01 00 FF FF FF FF FF FF FF FF FF 01"), "",
         [](const Sample& s) { EXPECT_EQ(s.i32s, (std::vector<std::int32_t>{1, 150, 0, -1})); }},
        {"empty packed run", hex("92 01 00"), "", [](const Sample& s) { EXPECT_TRUE(s.i32s.empty()); }},
        {"packed varint cut short", hex("92 01 02 01 80"), "Unexpected EOF", nullptr},
        {"packed double cut short", hex("82 01 03 00 00 00"), "Unexpected EOF", nullptr},
        {"packed run longer than the input", hex("92 01 05 01"), "Truncated message", nullptr},
        {"packed int32 beyond int32", hex("92 01 05 80 80 80 80 08"), "Value too large for i32: 2147483648", nullptr},
        {"unpacked repeated double in order", hex("81 01") + d1 + hex("81 01") + d2, "",
         [](const Sample& s) { EXPECT_EQ(s.ds, (std::vector<double>{1.0, 2.0})); }},
        {"unknown fields of every wire type skipped",
         hex("98 06 01 99 06 01 02 03 04 05 06 07 08 9A 06 01 AA 9B 06 08 01 9C 06 9D 06 01 02 03 04 08 07"), "",
         [](const Sample& s) { EXPECT_EQ(s.i32, 7); }},
        {"field 0 skipped", hex("00 05 02 01 AA 08 02"), "", [](const Sample& s) { EXPECT_EQ(s.i32, 2); }},
        {"known number, other wire type keeps the value", hex("08 05 0D 01 02 03 04"), "",
         [](const Sample& s) { EXPECT_EQ(s.i32, 5); }},
        {"wire type 6", hex("08 01 0E"), "消息格式出错", nullptr},
        {"wire type 7", hex("0F"), "消息格式出错", nullptr},
        {"wire type 7 inside an element", hex("7A 02 08 01 7A 01 0F"), "消息格式出错",
         [](const Sample& s) { EXPECT_EQ(s.inners.size(), 1u); }},
        {"last occurrence wins", hex("42 01 61 42 01 62 08 01 08 02"), "",
         [](const Sample& s) {
             // For singular fields, a later occurrence overwrites the earlier one.
             EXPECT_EQ(s.txt, "b");
             EXPECT_EQ(s.i32, 2);
         }},
        {"repeated text holds both", hex("8A 01 01 61 8A 01 00"), "",
         [](const Sample& s) { EXPECT_EQ(s.texts, (std::vector<std::string>{"a", ""})); }},
        {"nested singular merges", hex("6A 02 08 03 6A 03 12 01 41"), "",
         [](const Sample& s) {
             // A second occurrence of field 13 merges into the held record: market 3 stays and the
             // code is added.
             EXPECT_EQ(s.inner.market, 3);
             EXPECT_EQ(s.inner.code, "A");
         }},
        {"replaced nested record", hex("72 02 08 03 72 03 12 01 41"), "",
         [](const Sample& s) {
             // Field 14 is REPLACE, so its second occurrence starts a fresh record and market
             // returns to 0.
             ASSERT_TRUE(s.opt_inner);
             EXPECT_EQ(s.opt_inner->market, 0);
             EXPECT_EQ(s.opt_inner->code, "A");
         }},
        {"a failing replacement leaves the held record", hex("72 02 08 03 72 02 08 05 72 01 0F"), "消息格式出错",
         [](const Sample& s) { EXPECT_EQ(s.opt_inner->market, 5); }},
        {"optional zero present", hex("58 00 62 00"), "",
         [](const Sample& s) {
             // The optionals read as present even when they hold zero or empty text.
             EXPECT_EQ(s.opt_i64, 0);
             EXPECT_EQ(s.opt_txt, "");
         }},
        {"bool: any non-zero", hex("38 02"), "", [](const Sample& s) { EXPECT_TRUE(s.b); }},
        {"block items by number", hex("A5 01 00 00 80 3F B5 01 00 00 00 40 A8 01 05"), "",
         [](const Sample& s) { EXPECT_EQ(s.items, (std::array<float, 3>{1.0f, 0.0f, 2.0f})); }},
        {"uint32 above 32 bits", hex("18 80 80 80 80 10"), "Value too large for u32: 4294967296", nullptr},
        {"malformed varint value", hex("10 FF FF FF FF FF FF FF FF FF FF 01"), "Incorrect varint", nullptr},
        {"value cut short", hex("08 01 10 80"), "Unexpected EOF", [](const Sample& s) { EXPECT_EQ(s.i32, 1); }},
        {"tag cut short: internal", hex("08 01 80"), "非法 protobuf 数据", nullptr},
        {"tag above 32 bits: internal", hex("80 80 80 80 80 01"), "非法 protobuf 数据", nullptr},
        {"nested length past the input: internal", hex("6A 05 08 01"), "非法 protobuf 数据", nullptr},
        {"text past the input", hex("42 05 61 62"), "Truncated message", nullptr},
        {"invalid UTF-8", hex("42 02 C3 28"), "Invalid UTF-8 sequence", nullptr},
        {"a failing element is dropped", hex("7A 02 08 01 7A 02 08 80"), "Unexpected EOF",
         [](const Sample& s) { EXPECT_EQ(s.inners.size(), 1u); }},
        {"an element tag cut inside its limit: internal", hex("7A 02 08 01 7A 01 80"), "非法 protobuf 数据",
         [](const Sample& s) { EXPECT_EQ(s.inners.size(), 1u); }},
        {"lone end group", hex("0C"), "Unexpected wire type", nullptr},
        // Runs of one repeated field are read at once; whatever ends a run is
        // read as the loop reads it.
        {"a run of doubles ends at another field", hex("81 01") + d1 + hex("81 01") + d2 + hex("08 05 81 01") + d1, "",
         [](const Sample& s) {
             // 08 05 ends the run of doubles and is read as i32; the double after it starts a new
             // run and is appended.
             EXPECT_EQ(s.ds, (std::vector<double>{1.0, 2.0, 1.0}));
             EXPECT_EQ(s.i32, 5);
         }},
        {"a double tag in a longer form goes on with the field", hex("81 01") + d1 + hex("81 81 00") + d2, "",
         [](const Sample& s) { EXPECT_EQ(s.ds, (std::vector<double>{1.0, 2.0})); }},
        {"a double cut short ends the run", hex("81 01") + d1 + hex("81 01 00 00"), "Unexpected EOF",
         [](const Sample& s) { EXPECT_EQ(s.ds, (std::vector<double>{1.0})); }},
        {"a first double cut short", hex("81 01 00 00"), "Unexpected EOF",
         [](const Sample& s) { EXPECT_TRUE(s.ds.empty()); }},
        {"a run of int32 stops at a failing value", hex("90 01 01 90 01 02 90 01 80 80 80 80 08"),
         "Value too large for i32: 2147483648",
         [](const Sample& s) { EXPECT_EQ(s.i32s, (std::vector<std::int32_t>{1, 2})); }},
        {"elements apart keep their order", hex("7A 02 08 01 08 07 7A 00 7A 03 12 01 41"), "",
         [](const Sample& s) {
             // 08 07 sits between elements, so it sets the top-level i32 rather than anything in
             // the list. The empty 7A 00 still adds an element.
             ASSERT_EQ(s.inners.size(), 3u);
             EXPECT_EQ(s.inners[0].market, 1);
             EXPECT_EQ(s.inners[2].code, "A");
             EXPECT_EQ(s.i32, 7);
         }},
        {"scalars fail as they read", hex("08 80 80 80 80 08"), "Value too large for i32: 2147483648", nullptr},
        {"a double cut short", hex("29 00 00 F0 3F"), "Unexpected EOF", [](const Sample& s) { EXPECT_EQ(s.d, 0.0); }},
    };
    // The fast path and the generic loop read alike.
    for (bool fast : {true, false}) {
        // set_fast_path is global, so each case runs once in each mode against the same
        // expectations.
        set_fast_path(fast);
        for (const Case& c : cases) {
            // A fresh Sample for each case, since a failing case may leave fields set.
            Sample s;
            EXPECT_EQ(merge_text(s, c.bytes), c.failure) << c.name << (fast ? "" : " (generic)");
            if (c.check) c.check(s);
        }
    }
    // Restores the fast path so the tests after this one run with it.
    set_fast_path(true);
}

// A list of whole Samples, used to test long runs of nested elements.
struct Deep {
    std::vector<Sample> items;
};
constexpr Field DEEP_FIELDS[] = {field<&Deep::items>(1, SAMPLE)};
constexpr TableOf<Deep> DEEP = table<Deep>(DEEP_FIELDS);

TEST(WireMerge, LongRunsAndManyElements) {
    // Elements of different sizes: the room taken at the first one's size is
    // too small, so the list grows past it.
    Deep deep;
    // Element sizes vary with i: 0 to 39 doubles, and text only on every seventh element, with
    // length i.
    for (int i = 0; i < 300; ++i) {
        Sample s;
        s.i64 = i;
        s.ds.assign(static_cast<std::size_t>(i % 40), i * 0.5);
        if (i % 7 == 0) s.txt.assign(static_cast<std::size_t>(i), 'x');
        deep.items.push_back(s);
    }
    const Bytes bytes = encode(DEEP, deep);
    for (bool fast : {true, false}) {
        set_fast_path(fast);
        Deep back;
        EXPECT_FALSE(merge(DEEP, back, bytes));
        ASSERT_EQ(back.items.size(), deep.items.size());
        for (std::size_t i = 0; i < back.items.size(); ++i) {
            EXPECT_EQ(back.items[i].i64, deep.items[i].i64);
            EXPECT_EQ(back.items[i].ds, deep.items[i].ds);
            EXPECT_EQ(back.items[i].txt, deep.items[i].txt);
        }
        // Decoding and then encoding again gives the same bytes.
        EXPECT_EQ(encode(DEEP, back), bytes);
    }
    set_fast_path(true);
}

TEST(WireMerge, NestedLimits) {
    // A 2-byte element claims a 5-byte code: a reader failure, past its limit.
    Sample s;
    // 7A 02 gives the element two bytes, but its code claims five, so the reader hits the
    // element's limit and reports truncation.
    EXPECT_EQ(merge_text(s, hex("7A 02 12 05 61 62 63 64 65")), "Truncated message");
    // A record inside an element reaching past the element: internal.
    Deep d;
    // A 3-byte element in which field 13 claims 5 bytes, more than the element has left.
    const Bytes b = hex("0A 03 6A 05 08 00 00 00");
    EXPECT_TRUE(merge(DEEP, d, b).is_internal());
    // The failed element is not added to the list.
    EXPECT_TRUE(d.items.empty());
}

TEST(WireMerge, RoundTripKeepsEveryKind) {
    Sample s;
    s.i32 = -5;
    s.i64 = -1;
    s.u32 = 7;
    s.u64 = ~0ull;
    s.d = -2.5;
    s.f = 0.1f;
    s.b = true;
    s.txt = "中文";
    s.en = 11;
    s.cd = 2;
    s.opt_i64 = 0;
    s.opt_txt = "x";
    s.inner = {3, "rb2401"};
    // A set optional with nothing inside must still come back as present.
    s.opt_inner = Inner{0, ""};
    s.inners = {Inner{1, "a"}, Inner{12, ""}};
    s.ds = {0.0, -1.0};
    s.texts = {"", "y"};
    s.i32s = {-1, 0, 1};
    s.items = {1.5f, 0.0f, -3.0f};
    s.always = 0;
    s.far = 9.0;
    const Bytes b = encode_sample(s);
    Sample r;
    ASSERT_EQ(merge_text(r, b), "");
    EXPECT_EQ(r.i32, s.i32);
    EXPECT_EQ(r.i64, s.i64);
    EXPECT_EQ(r.u32, s.u32);
    EXPECT_EQ(r.u64, s.u64);
    EXPECT_EQ(r.d, s.d);
    EXPECT_EQ(r.f, s.f);
    EXPECT_EQ(r.b, s.b);
    EXPECT_EQ(r.txt, s.txt);
    EXPECT_EQ(r.en, s.en);
    EXPECT_EQ(r.cd, s.cd);
    EXPECT_EQ(r.opt_i64, s.opt_i64);
    EXPECT_EQ(r.opt_txt, s.opt_txt);
    EXPECT_EQ(r.inner.code, s.inner.code);
    EXPECT_TRUE(r.opt_inner);
    ASSERT_EQ(r.inners.size(), 2u);
    EXPECT_EQ(r.inners[1].market, 0) << "an absent enum is not written, so it reads back as 0";
    EXPECT_EQ(r.ds, s.ds);
    EXPECT_EQ(r.texts, s.texts);
    EXPECT_EQ(r.i32s, s.i32s);
    EXPECT_EQ(r.items, s.items);
    EXPECT_EQ(r.far, s.far);
}

// Cut or corrupted input never reads outside the bytes (run under ASan) and
// always ends with success or a failure.
TEST(WireMerge, DamagedInputEndsCleanly) {
    Sample s;
    s.txt = "abc";
    s.inners = {Inner{1, "a"}, Inner{2, "bb"}};
    s.ds = {1.0};
    s.items = {1.0f, 2.0f, 3.0f};
    const Bytes good = encode_sample(s);
    // Every prefix of a valid encoding is merged; only that merge returns matters, so the result
    // is ignored.
    for (std::size_t n = 0; n < good.size(); ++n) {
        Sample r;
        (void)merge(SAMPLE, r, std::span<const std::uint8_t>(good.data(), n));
    }
    // A fixed seed gives the same damaged inputs on every run.
    std::mt19937 rng(12345);
    for (int i = 0; i < 5000; ++i) {
        Bytes b = good;
        // Three random positions, possibly the same one, are overwritten with random bytes.
        for (int k = 0; k < 3; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        // Whatever the damage, the fast path and the generic loop agree on
        // the failure and on what was read before it.
        Sample fast;
        Sample generic;
        const std::string fast_failure = merge_text(fast, b);
        set_fast_path(false);
        const std::string generic_failure = merge_text(generic, b);
        set_fast_path(true);
        EXPECT_EQ(fast_failure, generic_failure);
        // Comparing the re-encoded bytes covers every field at once, including nested records and
        // lists.
        EXPECT_EQ(encode_sample(fast), encode_sample(generic));
    }
}

}  // namespace
}  // namespace halvex::wire
