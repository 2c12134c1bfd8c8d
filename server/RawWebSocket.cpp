/*
 * Turns socket bytes into WebSocket messages: Next drains Pop, and when nothing is queued it reads
 * more and hands the bytes to Feed. Control frames are consumed on the way and leave their traces
 * in Pongs, PeerClosed and CloseReply. An empty result ends the stream; PeerClosed and Error tell
 * a close frame and a protocol error from a socket failure.
 */
#include "server/RawWebSocket.h"

#include <array>

namespace capsa::server {

bool WsInbox::Feed(std::string_view bytes) {
    std::vector<sio::WsMessage> got;
    bool ok = reader.Feed(bytes, got);
    // Messages decoded ahead of an error are still queued, so Next delivers them before it reports
    // the end.
    for (auto& m : got) ready.push_back(std::move(m));
    if (!ok) {
        Error = reader.ErrorCode();
        if (!CloseReply) CloseReply = Error;
        if (Wake) Wake();
    }
    return ok;
}

std::optional<sio::WsMessage> WsInbox::Pop() {
    while (!ready.empty()) {
        sio::WsMessage m = std::move(ready.front());
        ready.pop_front();
        switch (m.Type) {
        case sio::WsOpcode::Ping:
            Pongs.push_back(std::move(m.Data));
            if (Wake) Wake();
            continue;
        case sio::WsOpcode::Pong: continue;
        case sio::WsOpcode::Close: {
            PeerClosed = true;
            uint16_t code = sio::WsClose::Normal;
            // The code is big-endian: bytes 0x03 0xE8 give 3 * 256 + 232 = 1000.
            if (m.Data.size() >= 2)
                code = static_cast<uint16_t>((static_cast<uint8_t>(m.Data[0]) << 8) | static_cast<uint8_t>(m.Data[1]));
            if (!CloseReply) CloseReply = code;
            if (Wake) Wake();
            return std::nullopt;
        }
        default: return m;
        }
    }
    return std::nullopt;
}

net::awaitable<std::optional<sio::WsMessage>> RawWebSocket::Next() {
    for (;;) {
        if (auto m = Pop()) co_return m;
        if (PeerClosed || Error) co_return std::nullopt;
        // Wait for data, then read it into this thread's buffer: an idle connection
        // holds no read buffer of its own.
        beast::error_code ec;
        co_await Socket.async_wait(tcp::socket::wait_read, net::redirect_error(net::use_awaitable, ec));
        if (ec) co_return std::nullopt;
        thread_local std::array<char, 65536> chunk;
        Socket.non_blocking(true, ec);
        size_t n = Socket.read_some(net::buffer(chunk), ec);
        if (ec == net::error::would_block || ec == net::error::try_again) continue;
        if (ec) co_return std::nullopt;
        // Nothing suspends between the read and this call, so no other coroutine on the thread can
        // overwrite the shared chunk.
        Feed(std::string_view(chunk.data(), n));
    }
}

} // namespace capsa::server
