// What a client sends down an upgraded connection, read by the server's WebSocket inbox.
// The first input byte picks how the rest is cut into reads; the rest is the byte stream.
// However the stream is cut, the same messages, pongs and close code must come out, and
// every data message must read back the same after framing it again.
#include "engine/net/sio/WebSocketFrame.h"
#include "fuzz/FuzzCheck.h"
#include "server/transport/RawWebSocket.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace capsa::sio;
using capsa::server::WsInbox;

namespace {

constexpr size_t MaxMessage = 4096;   // small, so that "too big" is within reach

struct Seen {
    std::vector<WsMessage> Messages;
    std::vector<std::string> Pongs;
    std::optional<uint16_t> CloseReply;
    bool PeerClosed = false;
    uint16_t Error = 0;
};

bool Same(const WsMessage& a, const WsMessage& b) { return a.Type == b.Type && a.Data == b.Data; }
bool Same(const std::vector<WsMessage>& a, const std::vector<WsMessage>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return Same(x, y); });
}

void Drain(WsInbox& inbox, Seen& seen) {
    while (auto m = inbox.Pop()) {
        FUZZ_CHECK(m->Type == WsOpcode::Text || m->Type == WsOpcode::Binary);
        FUZZ_CHECK(m->Data.size() <= MaxMessage);
        if (m->Type == WsOpcode::Text) FUZZ_CHECK(IsValidUtf8(m->Data));
        seen.Messages.push_back(std::move(*m));
    }
}

Seen Read(std::string_view stream, uint8_t cut) {
    WsInbox inbox(MaxMessage);
    Seen seen;
    size_t at = 0;
    uint32_t state = cut;
    while (at < stream.size()) {
        size_t n = stream.size() - at;
        if (cut != 0) {   // 0: all at once; else pseudo-random reads of 1..64 bytes
            state = state * 1103515245u + 12345u;
            n = std::min<size_t>(n, 1 + (state >> 16) % 64);
        }
        inbox.Feed(stream.substr(at, n));
        at += n;
        Drain(inbox, seen);
    }
    seen.Pongs = inbox.Pongs;
    seen.CloseReply = inbox.CloseReply;
    seen.PeerClosed = inbox.PeerClosed;
    seen.Error = inbox.Error;
    return seen;
}

bool SendableCloseCode(uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view stream = capsa::fuzz::AsText(data + 1, size - 1);

    const Seen whole = Read(stream, 0);
    const Seen cut = Read(stream, data[0] | 1);
    FUZZ_CHECK(Same(cut.Messages, whole.Messages));
    FUZZ_CHECK(cut.Pongs == whole.Pongs);
    FUZZ_CHECK(cut.CloseReply == whole.CloseReply);
    FUZZ_CHECK(cut.PeerClosed == whole.PeerClosed);
    FUZZ_CHECK(cut.Error == whole.Error);
    if (whole.Error) FUZZ_CHECK(whole.CloseReply);
    // The close frame the server answers with must carry a code it is allowed to send.
    if (whole.CloseReply) FUZZ_CHECK(SendableCloseCode(*whole.CloseReply));
    for (const auto& pong : whole.Pongs) FUZZ_CHECK(pong.size() <= 125);

    static const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
    for (const auto& m : whole.Messages) {
        std::string framed;
        AppendWsFrame(framed, m.Type, m.Data, key);
        WsFrameReader reader(MaxMessage, true);
        std::vector<WsMessage> again;
        FUZZ_CHECK(reader.Feed(framed, again));
        FUZZ_CHECK(again.size() == 1 && Same(again[0], m));
    }
    return 0;
}
