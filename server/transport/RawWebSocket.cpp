#include "server/transport/RawWebSocket.h"

#include <array>

namespace capsa::server {

bool WsInbox::Feed(std::string_view bytes) {
    bool ok = reader.Feed(bytes, ready);
    if (!ok) {
        Error = reader.ErrorCode();
        if (!CloseReply) CloseReply = Error;
        if (Wake) Wake();
    }
    return ok;
}

std::optional<sio::WsMessage> WsInbox::Pop() {
    while (head < ready.size()) {
        sio::WsMessage m = std::move(ready[head++]);
        if (head == ready.size()) {
            ready.clear();
            head = 0;
            if (ready.capacity() > 16) std::vector<sio::WsMessage>().swap(ready);   // a burst must not pin memory
        }
        switch (m.Type) {
        case sio::WsOpcode::Ping:
            Pongs.push_back(std::move(m.Data));
            if (Wake) Wake();
            continue;
        case sio::WsOpcode::Pong: continue;
        case sio::WsOpcode::Close: {
            PeerClosed = true;
            uint16_t code = sio::WsClose::Normal;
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
        beast::error_code ec;
        if (Tls) {
            // Readiness of the socket says nothing of what TLS holds decrypted already.
            size_t n = co_await Tls->async_read_some(net::buffer(Small), net::redirect_error(net::use_awaitable, ec));
            if (ec) co_return std::nullopt;
            Feed(std::string_view(Small.data(), n));
            continue;
        }
        co_await Socket.async_wait(tcp::socket::wait_read, net::redirect_error(net::use_awaitable, ec));
        if (ec || !ReadReady()) co_return std::nullopt;
    }
}

bool RawWebSocket::ReadReady() {
    // Over TLS the next read drains what is left: a read outside Asio's TLS operations could
    // interleave with the writer's.
    if (Tls) return true;
    // Into this thread's buffer: an idle connection holds no read buffer of its own.
    thread_local std::array<char, 65536> chunk;
    beast::error_code ec;
    size_t n = Socket.read_some(net::buffer(chunk), ec);
    if (ec == net::error::would_block || ec == net::error::try_again) return true;
    if (ec) return false;
    Feed(std::string_view(chunk.data(), n));
    return true;
}

} // namespace capsa::server
