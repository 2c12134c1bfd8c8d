// A WebSocket after its handshake, read with our own frame reader so that one write
// can carry every packet queued for the client.
#pragma once

#include "server/transport/Asio.h"
#include "server/transport/AsyncSignal.h"

#include "engine/net/sio/WebSocketFrame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace capsa::server {

// What the client sent, as bytes arrive: data messages queue up, pings become pongs
// due, a close frame or a protocol fault sets the close code to answer with. No socket.
class WsInbox {
public:
    explicit WsInbox(size_t maxMessage) : reader(maxMessage, true) {}

    // False on a protocol fault (Error() then holds the close code); messages completed
    // before the fault are still handed out.
    bool Feed(std::string_view bytes);
    // The next text or binary message; none when there is none yet or the client closed.
    std::optional<sio::WsMessage> Pop();

    std::vector<std::string> Pongs;        // answers to the client's pings, sent first
    std::optional<uint16_t> CloseReply;    // a close frame is due with this code; nothing after it
    bool PeerClosed = false;
    uint16_t Error = 0;                    // close code of a protocol fault
    uint16_t SessionFault = 0;             // close code of a fault the session found (in a packet)
    std::function<void()> Wake;            // wakes the writer

private:
    sio::WsFrameReader reader;
    std::vector<sio::WsMessage> ready;   // from `head` on; a vector, as an empty deque holds half a kilobyte
    size_t head = 0;
};

// Reads and writes run on the socket's I/O thread.
struct RawWebSocket : WsInbox {
    RawWebSocket(tcp::socket socket, size_t maxMessage) : WsInbox(maxMessage), Plain(std::move(socket)), Socket(*Plain) {
        beast::error_code ec;
        Socket.non_blocking(true, ec);   // once: each call is an ioctl
    }
    // The same connection carried on by another thread: what was read and not yet handled
    // comes along.
    RawWebSocket(tcp::socket socket, WsInbox&& inbox)
        : WsInbox(std::move(inbox)), Plain(std::move(socket)), Socket(*Plain) {
        Wake = nullptr;
        beast::error_code ec;
        Socket.non_blocking(true, ec);
    }
    // Over TLS: frames go through `Tls`; `Socket` is its TCP socket, for waits and closing.
    RawWebSocket(std::unique_ptr<TlsStream> tls, size_t maxMessage)
        : WsInbox(maxMessage), Tls(std::move(tls)), Socket(beast::get_lowest_layer(*Tls).socket()) {}

    std::unique_ptr<TlsStream> Tls;
    std::optional<tcp::socket> Plain;
    tcp::socket& Socket;
    std::string Sending;        // the writer's batch while a write is under way
    std::array<char, 128> Small;   // what the reader waits with: a usual event fits
    bool Moving = false;        // the writer stops, leaving the queue to the next thread's writer
    bool WriterGone = false;    // the writer ended for good: closing, or a write failed
    std::unique_ptr<AsyncSignal> WriterStopped;   // only while a reader waits for the writer to stop

    // The writer stops; `forGood` unless it stopped for a move.
    void WriterEnded(bool forGood) {
        WriterGone = WriterGone || forGood;
        if (WriterStopped) WriterStopped->Notify();
    }

    // Reads and writes of frame bytes, over TLS when it is on.
    template <class Buffers, class Token>
    auto ReadSome(const Buffers& buffers, Token&& token) {
        if (Tls) return Tls->async_read_some(buffers, std::forward<Token>(token));
        return Socket.async_read_some(buffers, std::forward<Token>(token));
    }
    template <class Token>
    auto Write(net::const_buffer bytes, Token&& token) {
        if (Tls) return net::async_write(*Tls, bytes, std::forward<Token>(token));
        return net::async_write(Socket, bytes, std::forward<Token>(token));
    }

    // The next text or binary message; none when the connection is over.
    net::awaitable<std::optional<sio::WsMessage>> Next();
    // Once the socket is readable: reads what arrived and feeds it in; false when the
    // connection failed.
    bool ReadReady();
};

} // namespace capsa::server
