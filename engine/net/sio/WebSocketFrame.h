// WebSocket framing (RFC 6455) without a network stack: building frames and an
// incremental reader that turns received bytes into whole messages. The server sends
// many Engine.IO packets per write with it; the handshake is done elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capsa::sio {

enum class WsOpcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

namespace WsClose {
constexpr uint16_t Normal = 1000;
constexpr uint16_t GoingAway = 1001;
constexpr uint16_t ProtocolError = 1002;
constexpr uint16_t InvalidData = 1007;
constexpr uint16_t TooBig = 1009;
} // namespace WsClose

// Appends one final frame; client frames carry a 4-byte mask key, server frames none.
void AppendWsFrame(std::string& out, WsOpcode op, std::string_view payload, const uint8_t* maskKey = nullptr);
// Header of an unmasked final frame of `length` bytes; the caller appends the payload.
void AppendWsFrameHeader(std::string& out, WsOpcode op, uint64_t length);
// Payload of a close frame: the code in network order, then the reason.
std::string WsClosePayload(uint16_t code, std::string_view reason = {});

bool IsValidUtf8(std::string_view text);

struct WsMessage {
    WsOpcode Type = WsOpcode::Text;   // Text, Binary, Close, Ping or Pong
    std::string Data;
};

class WsFrameReader {
public:
    // maxMessage bounds a whole (reassembled) message; clientFrames: a server reads
    // masked frames only, a client unmasked ones only.
    WsFrameReader(size_t maxMessage, bool clientFrames) : maxMessage(maxMessage), expectMasked(clientFrames) {}

    // Appends the messages completed by `bytes`; false on a protocol fault, after which
    // ErrorCode() says which close code to send. Bytes after a close frame are ignored.
    bool Feed(std::string_view bytes, std::vector<WsMessage>& out);
    uint16_t ErrorCode() const { return error; }

private:
    bool Fail(uint16_t code) {
        error = code;
        return false;
    }

    size_t maxMessage;
    bool expectMasked;
    std::string buffer;   // the start of a frame that has not fully arrived
    std::optional<WsMessage> partial;   // a fragmented message being reassembled
    uint16_t error = 0;
    bool closeSeen = false;   // nothing after a close frame counts, in this read or a later one
};

} // namespace capsa::sio
