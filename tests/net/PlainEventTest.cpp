/*
 * Holds a fast path for simple Socket.IO events to the results of the full decoder. PlainEventArgs
 * cuts the argument text out of a packet, a TextIntEventShape reads one string and one int from
 * such text, and WriteTextIntEvent builds a packet of that form. Each gives an empty result for
 * input outside its narrow form. What the reader takes and what the writer makes also goes through
 * DecodeSioText, which must give the same values.
 */
#include "engine/net/sio/PlainEvent.h"
#include "engine/net/sio/SocketIoPacket.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace capsa::sio;

TEST(PlainEvent, ArgsOnlyOfMainNamespaceEventsWithoutAckId) {
    struct Case {
        std::string text;
        std::optional<std::string> args;
    };
    // 21["a",1] is type 2 with ack id 1, and 51- opens a binary event with one attachment. The
    // argument text comes back as it stood, with the type digit removed.
    const std::vector<Case> cases = {
        {R"(2["a",1])", R"(["a",1])"},
        {R"(21["a",1])", std::nullopt},       // ack id: the decoder answers it
        {R"(2/custom,["a"])", std::nullopt},  // another namespace
        {R"(3["a"])", std::nullopt},
        {R"(51-["a",{"_placeholder":true,"num":0}])", std::nullopt},
        {"2[", std::nullopt},
        {"2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = PlainEventArgs(c.text);
        ASSERT_EQ(got.has_value(), c.args.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.args);
        }
    }
}

// Whatever the fast reader takes, the full decoder reads the same from the same text.
TEST(PlainEvent, ReadAgreesWithTheDecoderOnWhatItTakes) {
    const std::vector<std::string> taken = {
        R"(["e",{"room":"r_a_10_1_2_123456","monster":7}])",
        R"(["e",{"room":"","monster":-2147483648}])",
        R"(["e",{"room":"x y~","monster":2147483647}])",
    };
    const TextIntEventShape shape("e", "room", "monster");
    for (const auto& args : taken) {
        SCOPED_TRACE(args);
        auto fast = shape.Read(args);
        ASSERT_TRUE(fast);
        // Read takes the arguments alone while the decoder wants a whole packet, so the type digit
        // 2 goes in front. Data[0] is the event name and Data[1] the body.
        auto full = DecodeSioText("2" + args);
        ASSERT_TRUE(full && full->Data);
        EXPECT_EQ((*full->Data)[1]["room"].get<std::string>(), fast->Text);
        EXPECT_EQ((*full->Data)[1]["monster"].get<int>(), fast->Value);
    }
    // Refused does not mean invalid: swapped keys, a space or an escape are good JSON outside the
    // one form read. 2147483648 is one past the largest int.
    const std::vector<std::string> left = {
        R"(["f",{"room":"r","monster":7}])",             // another event
        R"(["e",{"room":"r","monster":7,"x":1}])",
        R"(["e",{"room":"r\"q","monster":7}])",          // an escape
        R"(["e",{"room":"r\u0061","monster":7}])",
        R"(["e",{"room":"é","monster":7}])",             // not ASCII
        R"(["e",{"room":"r","monster":1e3}])",
        R"(["e",{"room":"r","monster":-0}])",
        R"(["e",{"room":"r","monster":2147483648}])",
        R"(["e",{"room":"r","monster":}])",
        R"(["e",{"monster":7,"room":"r"}])",
        R"(["e", {"room":"r","monster":7}])",
        R"(["e",{"room":"r","monster":7}] )",
    };
    for (const auto& args : left) {
        SCOPED_TRACE(args);
        EXPECT_FALSE(shape.Read(args));
    }
}

TEST(PlainEvent, WriteDecodesToTheSameBody) {
    struct Case {
        std::string text;
        std::string key;
        int value;
        std::string body;
    };
    // An empty key leaves the number out, so the third body has just socketId.
    const std::vector<Case> cases = {
        {"sid1", "monster", 7, R"({"socketId":"sid1","monster":7})"},
        {"sid1", "monster", INT_MIN, R"({"socketId":"sid1","monster":-2147483648})"},
        {"sïd", "", 0, R"({"socketId":"sïd"})"},   // UTF-8 needs no escape
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto text = WriteTextIntEvent("x.response", "socketId", c.text, c.key, c.value);
        ASSERT_TRUE(text);
        auto decoded = DecodeSioText(*text);
        ASSERT_TRUE(decoded && decoded->Data);
        EXPECT_EQ(decoded->Type, SioType::Event);
        EXPECT_EQ((*decoded->Data)[0], "x.response");
        EXPECT_EQ((*decoded->Data)[1].dump(), Json::parse(c.body).dump());
    }
    for (const std::string& needsEscape : std::vector<std::string>{"a\"b", "a\\b", "a\nb", std::string("a\x01", 2)})
        EXPECT_FALSE(WriteTextIntEvent("x", "socketId", needsEscape)) << needsEscape;
}
