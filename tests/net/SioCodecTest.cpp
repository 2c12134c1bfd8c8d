// Engine.IO / Socket.IO codec: the texts below are what the socket.io reference
// parsers produce and accept.
#include "engine/net/sio/Base64.h"
#include "engine/net/sio/EngineIoPacket.h"
#include "engine/net/sio/JsonLimits.h"
#include "engine/net/sio/SocketIoPacket.h"

#include <gtest/gtest.h>

using namespace capsa::sio;

namespace {

// The plain text is a std::string because one vector begins with a NUL byte, where a C string
// would already end. The encoded side is plain ASCII, so a pointer is enough for it.
struct Base64Case {
    const char* name;
    std::string plain;
    const char* encoded;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type. A failing case is then reported by name instead of as a dump of its bytes.
void PrintTo(const Base64Case& c, std::ostream* os) { *os << c.name; }
class Base64Vectors : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Vectors, EncodesAndDecodes) {
    const auto& c = GetParam();
    EXPECT_EQ(Base64Encode(c.plain), c.encoded);
    // The result is compared as a whole with the string, so the "empty" case passes only if
    // decoding "" succeeds with an empty value rather than being refused.
    EXPECT_EQ(Base64Decode(c.encoded), c.plain);
}

// One, two and three input bytes cover the three padding outcomes: two signs, one sign, none. For
// "bytes", 00 ff 10 splits into the six-bit values 0, 15, 60, 16, which map to A, P, 8, Q. Its
// length of 3 must be given explicitly, or the string would stop at the leading NUL.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors,
                         ::testing::Values(Base64Case{"empty", "", ""}, Base64Case{"one", "f", "Zg=="},
                                           Base64Case{"two", "fo", "Zm8="}, Base64Case{"three", "foo", "Zm9v"},
                                           Base64Case{"six", "foobar", "Zm9vYmFy"},
                                           Base64Case{"bytes", std::string("\x00\xff\x10", 3), "AP8Q"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Base64, RefusesMalformedText) {
    // In order: length not a multiple of four, data after padding, a single character that holds
    // only six bits, a character outside the alphabet, padding at the front, and two complete
    // encodings run together.
    for (const char* bad : {"Zg=", "Zg=a", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg=="}) EXPECT_FALSE(Base64Decode(bad)) << bad;
}

TEST(JsonLimits, CountsNestingOutsideStringsOnly) {
    EXPECT_TRUE(JsonDepthWithin(R"({"a":"[[[[[[[[[[[[[[[["})", 2));
    // The escaped quote must not close the string. If it did, the four brackets after it would
    // count as nesting and exceed the limit of 1.
    EXPECT_TRUE(JsonDepthWithin(R"({"a":"\"[[[["})", 1));
    // The limit is inclusive: three levels fail against 2 and pass against 3.
    EXPECT_FALSE(JsonDepthWithin("[[[]]]", 2));
    EXPECT_TRUE(JsonDepthWithin("[[[]]]", 3));
    std::string deep(65, '[');
    deep += std::string(65, ']');
    EXPECT_FALSE(ParseJsonLimited(deep));
    // Taking 128 characters from index 1 strips the outermost pair, which leaves 64 opening and 64
    // closing brackets. Together with the refusal above, this pins the limit at exactly 64 levels.
    EXPECT_TRUE(ParseJsonLimited(deep.substr(1, 128)));
    EXPECT_FALSE(ParseJsonLimited("{\"a\":"));
    // nlohmann reads a NUL as the end of the text: what follows must not be ignored.
    using namespace std::string_view_literals;
    // The sv suffix keeps the bytes after the NUL in the view; a plain literal would be cut to
    // "1", which is valid JSON and would be accepted.
    EXPECT_FALSE(ParseJsonLimited("1\0[[["sv));
    EXPECT_FALSE(DecodeSioText("2[\"a\"]\0{\"x\""sv));
}

TEST(EngineIo, TextPacketsRoundTrip) {
    // The first character is the packet type and the rest is carried through untouched, so
    // encoding the decoded packet must give back the same frame, with or without data.
    for (const char* frame : {"0{\"sid\":\"x\"}", "1", "2", "3probe", "4hello", "5", "6"}) {
        auto p = DecodeEioText(frame);
        ASSERT_TRUE(p) << frame;
        EXPECT_EQ(EncodeEioText(*p), frame);
    }
    EXPECT_EQ(DecodeEioText("2probe")->Type, EioType::Ping);
    EXPECT_EQ(DecodeEioText("2probe")->Data, "probe");
    // An empty frame has no type digit, and 7 lies just past the digits 0 to 6 accepted above.
    EXPECT_FALSE(DecodeEioText(""));
    EXPECT_FALSE(DecodeEioText("7"));
    EXPECT_FALSE(DecodeEioText("b4AQ=="));   // base64 only inside polling payloads
}

TEST(EngineIo, PollingPayloadJoinsWithRecordSeparator) {
    // The third member marks a packet as binary. A polling payload is text, so such a packet
    // travels as base64.
    std::vector<EioPacket> packets{{EioType::Message, "hello"}, {EioType::Message, std::string("\x01\x02\x03", 3), true},
                                   {EioType::Ping, ""}};
    std::string payload = EncodePollingPayload(packets);
    // The binary part starts with b in place of a type digit, then AQID for the bytes 1, 2, 3. The
    // literal is split after each \x1e because a hex escape swallows every hex digit that follows,
    // and both b and 2 are hex digits.
    EXPECT_EQ(payload, "4hello\x1e" "bAQID\x1e" "2");
    auto back = DecodePollingPayload(payload);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, packets);
}

TEST(EngineIo, PollingPayloadWithAnyBadPartIsRefused) {
    // One bad part spoils the whole payload, even next to a good "4a". A separator at the start,
    // at the end or doubled leaves an empty part, which counts as bad because it has no type.
    for (const char* bad : {"", "4a\x1e", "\x1e" "4a", "4a\x1e" "9", "b!!!!", "4a\x1e\x1e" "4b"})
        EXPECT_FALSE(DecodePollingPayload(bad)) << bad;
}

TEST(EngineIo, HandshakeCarriesEveryField) {
    EioHandshake h{"abc", {"websocket"}, 25000, 20000, 1000000};
    // The comparison is on exact text, so field order matters too: writing the keys alphabetically
    // would put maxPayload first and fail here.
    EXPECT_EQ(EncodeHandshake(h),
              R"({"sid":"abc","upgrades":["websocket"],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");
    auto back = DecodeHandshake(EncodeHandshake(h));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Sid, "abc");
    EXPECT_EQ(back->Upgrades, std::vector<std::string>{"websocket"});
    EXPECT_EQ(back->PingTimeout, 20000);
    EXPECT_FALSE(DecodeHandshake(R"({"upgrades":[]})"));
}

struct EncodeCase {
    const char* name;
    SioPacket packet;
    const char* text;
    size_t attachments;
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }
class SioEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(SioEncode, MatchesReferenceText) {
    const auto& c = GetParam();
    auto e = EncodeSio(c.packet);
    EXPECT_EQ(e.Text, c.text);
    EXPECT_EQ(e.Attachments.size(), c.attachments);
}

// Passing {} for id or data means absent, which is different from an id of 0 or an empty JSON
// value. The fields are set by name, so the cases don't depend on the order of members in
// SioPacket.
SioPacket Make(SioType t, std::string nsp, std::optional<uint64_t> id, std::optional<Json> data) {
    SioPacket p;
    p.Type = t;
    p.Nsp = std::move(nsp);
    p.Id = id;
    p.Data = std::move(data);
    return p;
}

// The text is built as type digit, attachment count with a dash, namespace with a comma unless it
// is "/", id, then JSON. So 61-/admin,456[...] is type 6, one attachment, namespace /admin, id
// 456. The packets are made as Event and Ack; binary values in the data turn digits 2 and 3 into 5
// and 6.
INSTANTIATE_TEST_SUITE_P(
    Socket, SioEncode,
    ::testing::Values(
        EncodeCase{"connect_main", Make(SioType::Connect, "/", {}, {}), "0", 0},
        EncodeCase{"connect_reply", Make(SioType::Connect, "/", {}, Json{{"sid", "x"}}), R"(0{"sid":"x"})", 0},
        EncodeCase{"connect_error_ns", Make(SioType::ConnectError, "/admin", {}, Json{{"message", "Invalid namespace"}}),
                   R"(4/admin,{"message":"Invalid namespace"})", 0},
        EncodeCase{"disconnect", Make(SioType::Disconnect, "/", {}, {}), "1", 0},
        EncodeCase{"event", Make(SioType::Event, "/", {}, Json::array({"hello", 1})), R"(2["hello",1])", 0},
        EncodeCase{"event_ns_id", Make(SioType::Event, "/admin", 12, Json::array({"a"})), R"(2/admin,12["a"])", 0},
        EncodeCase{"ack", Make(SioType::Ack, "/", 7, Json::array({true})), "37[true]", 0},
        EncodeCase{"binary_event",
                   Make(SioType::Event, "/", {}, Json::array({"bin", Json::binary({1, 2}), Json::binary({3})})),
                   R"(52-["bin",{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])", 2},
        EncodeCase{"binary_ack_ns", Make(SioType::Ack, "/admin", 456, Json::array({Json::binary({9})})),
                   R"(61-/admin,456[{"_placeholder":true,"num":0}])", 1}),
    [](const auto& i) { return std::string(i.param.name); });

struct DecodeCase {
    const char* name;
    const char* text;
    SioType type;
    const char* nsp;
    std::optional<uint64_t> id;
    const char* data;   // dump of Data, nullptr when absent
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
class SioDecodeValid : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SioDecodeValid, ReadsEveryPart) {
    const auto& c = GetParam();
    SioDecoder d;
    SioPacket p;
    // None of these texts announces attachments, so a single call must complete the packet. The
    // check is fatal because the fields of p are worth reading only after Packet.
    ASSERT_EQ(d.FeedText(c.text, p), SioDecoder::Result::Packet);
    EXPECT_EQ(p.Type, c.type);
    EXPECT_EQ(p.Nsp, c.nsp);
    EXPECT_EQ(p.Id, c.id);
    if (c.data) {
        ASSERT_TRUE(p.Data);
        EXPECT_EQ(p.Data->dump(), c.data);
    } else {
        EXPECT_FALSE(p.Data);
    }
}

// Digits after the type belong to the id: 213[...] is type 2 with id 13, and 30[] is type 3 with
// id 0, which must not be read as absent. A namespace ends at its comma or at the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Socket, SioDecodeValid,
    ::testing::Values(DecodeCase{"connect", "0", SioType::Connect, "/", {}, nullptr},
                      DecodeCase{"connect_auth", R"(0{"token":"t"})", SioType::Connect, "/", {}, R"({"token":"t"})"},
                      DecodeCase{"connect_ns", "0/admin,", SioType::Connect, "/admin", {}, nullptr},
                      DecodeCase{"connect_ns_no_comma", "0/admin", SioType::Connect, "/admin", {}, nullptr},
                      DecodeCase{"disconnect", "1", SioType::Disconnect, "/", {}, nullptr},
                      DecodeCase{"event", R"(2["list.rooms"])", SioType::Event, "/", {}, R"(["list.rooms"])"},
                      DecodeCase{"event_id", R"(213["put.ranks",{}])", SioType::Event, "/", 13, R"(["put.ranks",{}])"},
                      DecodeCase{"event_ns_id", R"(2/chat,5["a",null])", SioType::Event, "/chat", 5, R"(["a",null])"},
                      DecodeCase{"ack", "30[]", SioType::Ack, "/", 0, "[]"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(SioDecode, RefusesInvalidPackets) {
    const char* bad[] = {
        "",               // nothing
        "7",              // unknown type
        "2",              // event without payload
        "2{}",            // event payload not an array
        "2[]",            // event without a name
        "2[{}]",          // name not a string or number
        "1{}",            // disconnect carries no payload
        "0[]",            // connect payload must be an object
        "4",              // connect error without payload
        "3",              // ack without args
        R"(2["a")",       // broken JSON
        "5x-[\"a\"]",     // attachment count not a number
        "5-[\"a\"]",      // attachment count missing
        "599-[\"a\"]",    // too many attachments
        "2[\"a\"]x",      // trailing garbage
    };
    for (const char* text : bad) {
        // Each text gets a fresh decoder, so no result depends on state left by the one before.
        SioDecoder d;
        SioPacket p;
        EXPECT_EQ(d.FeedText(text, p), SioDecoder::Result::Error) << text;
    }
    // The 70 inner levels plus the event array make 71, above the limit of 64. The event is
    // otherwise well formed, so only its depth can cause the error.
    std::string deep = "2[\"a\"," + std::string(70, '[') + std::string(70, ']') + "]";
    SioDecoder d;
    SioPacket p;
    EXPECT_EQ(d.FeedText(deep, p), SioDecoder::Result::Error);
}

TEST(SioDecode, BinaryEventWaitsForItsAttachments) {
    SioDecoder d;
    SioPacket p;
    SioPacket first = Make(SioType::Event, "/", 3, Json::array({"up", Json::binary({1, 2, 3}), Json::binary({4})}));
    auto e = EncodeSio(first);
    ASSERT_EQ(d.FeedText(e.Text, p), SioDecoder::Result::Pending);
    EXPECT_TRUE(d.AwaitingAttachments());
    // A text packet while attachments are due is a protocol error.
    SioDecoder other;
    // A second decoder takes the faulty sequence, so that d keeps its pending packet for the steps
    // below.
    ASSERT_EQ(other.FeedText(e.Text, p), SioDecoder::Result::Pending);
    EXPECT_EQ(other.FeedText(R"(2["x"])", p), SioDecoder::Result::Error);

    // Attachments must arrive in the order they were encoded. The first leaves one due, and the
    // second completes the packet.
    ASSERT_EQ(d.FeedBinary(e.Attachments[0], p), SioDecoder::Result::Pending);
    ASSERT_EQ(d.FeedBinary(e.Attachments[1], p), SioDecoder::Result::Packet);
    // The decoded type stays BinaryEvent although the packet was made as Event, so code that
    // switches on the type has to handle both.
    EXPECT_EQ(p.Type, SioType::BinaryEvent);
    EXPECT_EQ(p.Id, 3u);
    ASSERT_TRUE(p.Data);
    // Every placeholder has been replaced by its bytes, so the data equals what was encoded.
    EXPECT_EQ(*p.Data, *first.Data);
    EXPECT_FALSE(d.AwaitingAttachments());
    // Once the packet is delivered nothing is due any more, and a further binary frame is an
    // error.
    EXPECT_EQ(d.FeedBinary("stray", p), SioDecoder::Result::Error);
}

TEST(SioDecode, PlaceholderOutOfRangeIsRefused) {
    SioDecoder d;
    SioPacket p;
    // With one attachment the only valid index is 0. The text alone is still accepted as Pending;
    // the bad index shows up when the attachment arrives.
    ASSERT_EQ(d.FeedText(R"(51-["a",{"_placeholder":true,"num":1}])", p), SioDecoder::Result::Pending);
    EXPECT_EQ(d.FeedBinary("x", p), SioDecoder::Result::Error);
    SioDecoder d2;
    // With a count of 0 no binary frame would follow, so the unmatched placeholder is refused at
    // once.
    EXPECT_EQ(d2.FeedText(R"(50-["a",{"_placeholder":true,"num":0}])", p), SioDecoder::Result::Error);
}

TEST(SioEncode, EventTextHelperEscapesNames) {
    EXPECT_EQ(EncodeEventText("a\"b", Json{{"k", 1}}), R"(2["a\"b",{"k":1}])");
}

} // namespace
