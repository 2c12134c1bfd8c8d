// WebSocket framing: lengths at the size boundaries, masking, fragments split across
// reads, and the faults that must end a connection with the right close code.
#include "engine/net/sio/WebSocketFrame.h"

#include <gtest/gtest.h>

using namespace capsa::sio;

namespace {

// A fixed mask keeps the frames identical from run to run. The reader is never given it separately
// and has to take it from each frame.
const uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};

// Builds a frame as a client would send it. Passing fin as false makes it a fragment that later
// Continuation frames must finish.
std::string Masked(WsOpcode op, std::string_view payload, bool fin = true) {
    std::string f;
    AppendWsFrame(f, op, payload, key);
    // The top bit of the first byte is FIN; clearing it turns 0x81, a final text frame, into 0x01.
    if (!fin) f[0] = static_cast<char>(f[0] & 0x7F);
    return f;
}

class FrameSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(FrameSizes, RoundTripByteByByteAndWhole) {
    std::string payload(GetParam(), 'x');
    // The pattern repeats every 26 bytes, which is not a multiple of 4 or 8, so bytes shifted by a
    // mask or word length show up as a mismatch. It is ASCII because text payloads must be valid
    // UTF-8.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
    std::string frame = Masked(WsOpcode::Text, payload);
    // Lengths below 126 fit in the second byte, lengths up to 65535 take two more bytes, and
    // larger ones take eight more. The 4 added below is the mask, so a payload of 126 gives 4 + 4
    // + 126 = 134 bytes.
    const size_t head = GetParam() < 126 ? 2 : GetParam() <= 0xFFFF ? 4 : 10;
    EXPECT_EQ(frame.size(), head + 4 + payload.size());

    // The first argument is the largest message accepted, the second says that incoming frames
    // must be masked. Two frames in one read check that the reader starts the second at the right
    // offset.
    WsFrameReader whole(1 << 20, true);
    std::vector<WsMessage> got;
    ASSERT_TRUE(whole.Feed(frame + frame, got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].Data, payload);

    WsFrameReader split(1 << 20, true);
    got.clear();
    // An incomplete frame is not a fault: Feed must return true for every single byte, and the
    // message appears once the last one is in.
    for (char c : frame) ASSERT_TRUE(split.Feed(std::string_view(&c, 1), got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Type, WsOpcode::Text);
    EXPECT_EQ(got[0].Data, payload);
}

// The pairs 125/126 and 65535/65536 sit on either side of a change in header size, and 7, 8, 9
// surround one eight-byte block. Size 0 must still produce a message, with empty data.
INSTANTIATE_TEST_SUITE_P(WebSocket, FrameSizes, ::testing::Values(0, 1, 7, 8, 9, 17, 125, 126, 65535, 65536));

TEST(WebSocket, ServerFramesAreUnmasked) {
    std::string f;
    AppendWsFrame(f, WsOpcode::Text, "42[\"a\"]");
    // 0x81 is the FIN bit 0x80 plus opcode 1 for text. The next byte is the bare length 7, since
    // the mask bit is clear.
    EXPECT_EQ(static_cast<uint8_t>(f[0]), 0x81);
    EXPECT_EQ(static_cast<uint8_t>(f[1]), 7);
    EXPECT_EQ(f.substr(2), "42[\"a\"]");
    std::string h;
    AppendWsFrameHeader(h, WsOpcode::Binary, 300);
    // 0x7e is 126, the marker for a 16-bit length, and 0x012c is 300 with the high byte first.
    EXPECT_EQ(h, std::string("\x82\x7e\x01\x2c", 4));
    WsFrameReader client(1024, false);
    std::vector<WsMessage> got;
    ASSERT_TRUE(client.Feed(f, got));
    EXPECT_EQ(got.at(0).Data, "42[\"a\"]");
}

TEST(WebSocket, FragmentsWithAPingBetween) {
    WsFrameReader r(1024, true);
    std::vector<WsMessage> got;
    // A control frame may arrive between fragments. The ping is delivered first because the text
    // is complete only with its last fragment, and the half-read text must survive the ping.
    ASSERT_TRUE(r.Feed(Masked(WsOpcode::Text, "42[\"he", false) + Masked(WsOpcode::Ping, "p") +
                           Masked(WsOpcode::Continuation, "llo\"]"),
                       got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Type, WsOpcode::Ping);
    EXPECT_EQ(got[0].Data, "p");
    EXPECT_EQ(got[1].Data, "42[\"hello\"]");
}

TEST(WebSocket, NothingCountsAfterACloseFrameInTheSameOrALaterRead) {
    WsFrameReader r(1024, true);
    std::vector<WsMessage> got;
    ASSERT_TRUE(r.Feed(Masked(WsOpcode::Close, WsClosePayload(1000)) + Masked(WsOpcode::Text, "a"), got));
    // Bytes after a close frame are dropped without being parsed, so even \xff\xff raises no fault
    // and ErrorCode stays 0.
    EXPECT_TRUE(r.Feed(Masked(WsOpcode::Text, "b") + "\xff\xff", got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Type, WsOpcode::Close);
    EXPECT_EQ(r.ErrorCode(), 0);
}

struct FaultCase {
    const char* name;
    std::string bytes;
    uint16_t code;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
class FrameFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FrameFaults, EndWithTheirCloseCode) {
    WsFrameReader r(100, true);
    std::vector<WsMessage> got;
    EXPECT_FALSE(r.Feed(GetParam().bytes, got));
    EXPECT_EQ(r.ErrorCode(), GetParam().code);
    // A fault is final: the reader refuses even a well-formed frame afterwards.
    EXPECT_FALSE(r.Feed(Masked(WsOpcode::Text, "ok"), got));   // nothing more after a fault
}

std::string Unmasked(WsOpcode op, std::string_view payload) {
    std::string f;
    AppendWsFrame(f, op, payload);
    return f;
}

// The reader's limit is 100 bytes, so 101 is one too many, and two fragments of 60 fail because
// their sum of 120 is what counts. The rsv_bit frame starts with 0xC1, which is 0x81 plus the
// reserved bit 0x40. A close payload needs two bytes for its code, and bad UTF-8 in the reason
// gives InvalidData even when the code itself is valid.
INSTANTIATE_TEST_SUITE_P(
    WebSocket, FrameFaults,
    ::testing::Values(FaultCase{"unmasked_from_client", Unmasked(WsOpcode::Text, "x"), WsClose::ProtocolError},
                      FaultCase{"too_big", Masked(WsOpcode::Text, std::string(101, 'a')), WsClose::TooBig},
                      FaultCase{"fragments_too_big",
                                Masked(WsOpcode::Text, std::string(60, 'a'), false) +
                                    Masked(WsOpcode::Continuation, std::string(60, 'a')),
                                WsClose::TooBig},
                      FaultCase{"bad_utf8", Masked(WsOpcode::Text, "\xC3\x28"), WsClose::InvalidData},
                      FaultCase{"overlong_utf8", Masked(WsOpcode::Text, "\xC0\xAF"), WsClose::InvalidData},
                      FaultCase{"stray_continuation", Masked(WsOpcode::Continuation, "x"), WsClose::ProtocolError},
                      FaultCase{"fragmented_ping", Masked(WsOpcode::Ping, "x", false), WsClose::ProtocolError},
                      FaultCase{"reserved_opcode", Masked(static_cast<WsOpcode>(3), "x"), WsClose::ProtocolError},
                      FaultCase{"rsv_bit", std::string("\xC1\x80\x00\x00\x00\x00", 6), WsClose::ProtocolError},
                      FaultCase{"new_message_inside_fragments",
                                Masked(WsOpcode::Text, "a", false) + Masked(WsOpcode::Text, "b"), WsClose::ProtocolError},
                      // A close code the peer may not send is not echoed back.
                      FaultCase{"close_one_byte", Masked(WsOpcode::Close, "\x03"), WsClose::ProtocolError},
                      FaultCase{"close_no_status_code", Masked(WsOpcode::Close, WsClosePayload(1005)), WsClose::ProtocolError},
                      FaultCase{"close_code_999", Masked(WsOpcode::Close, WsClosePayload(999)), WsClose::ProtocolError},
                      FaultCase{"close_code_2000", Masked(WsOpcode::Close, WsClosePayload(2000)), WsClose::ProtocolError},
                      FaultCase{"close_reason_bad_utf8", Masked(WsOpcode::Close, WsClosePayload(1000, "\xC3\x28")),
                                WsClose::InvalidData}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(WebSocket, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));   // é € 😀
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));                        // a surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));                    // above U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));                            // cut short
    // Long plain stretches are checked eight bytes at a time: faults at and across their edges.
    EXPECT_TRUE(IsValidUtf8("01234567\xC3\xA9" "0123456\xE2\x82\xAC"));
    // The stray continuation byte is at index 15, the last of the second block of eight.
    EXPECT_FALSE(IsValidUtf8("01234567" "0123456\x80"));
    EXPECT_FALSE(IsValidUtf8("0123\xFF" "567" "01234567"));
    // The lead byte ends the first block and its continuation opens the second, but a digit stands
    // where the third byte is due.
    EXPECT_FALSE(IsValidUtf8("0123456\xE2" "\x82" "0123456"));
}

TEST(WebSocket, ClosePayloadCarriesCode) {
    // 1001 is 0x03E9, sent high byte first and followed by the reason. The literal is split
    // because the b of "bye" would otherwise be read as part of the hex escape.
    EXPECT_EQ(WsClosePayload(1001, "bye"), std::string("\x03\xE9" "bye", 5));
}

} // namespace
