// The WebSocket writer: sends every packet queued for the client in one write, then
// the close frame. Apart from the upgrade, whose coroutine GCC 12 would otherwise
// inline it into and report a false new/delete mismatch for.
#include "server/transport/EngineSession.h"
#include "server/transport/RawWebSocket.h"

#include "engine/net/sio/WebSocketFrame.h"

#include <vector>

namespace capsa::server {

namespace {

// Write buffers of this thread's writers: a writer takes one while it has something to
// write and gives it back before it waits, so an idle connection holds none and a busy
// one allocates none.
class BufferPool {
public:
    std::string Take() {
        if (free.empty()) return {};
        std::string b = std::move(free.back());
        free.pop_back();
        return b;
    }
    void Give(std::string& b) {
        if (b.capacity() <= 65536 && free.size() < 256) {   // a burst must not pin memory
            b.clear();
            free.push_back(std::move(b));
        }
        b = std::string();
    }

private:
    std::vector<std::string> free;
};

thread_local BufferPool buffers;   // writers never leave their thread

// A write that failed ends the writer; the connection was lost, so its sockets are held.
void WriteFailed(RawWebSocket& conn, EngineSession& s) {
    buffers.Give(conn.Sending);
    conn.WriterEnded(true);
    s.Close("write error", false, true);
}

} // namespace

// Everything queued goes out in one write, pongs first, a close frame last. Callbacks, not
// a coroutine: an idle connection's writer is one queued wake-up, not a frame of its own.
void EngineCore::WebSocketWriter(std::shared_ptr<RawWebSocket> conn, std::shared_ptr<EngineSession> s) {
    for (int rounds = 0;; ++rounds) {
        if (conn->Moving) return conn->WriterEnded(false);   // what is queued goes out through the next thread's writer
        std::string& batch = conn->Sending;
        if (batch.capacity() <= std::string().capacity()) batch = buffers.Take();
        batch.clear();
        for (auto& pong : conn->Pongs) sio::AppendWsFrame(batch, sio::WsOpcode::Pong, pong);
        conn->Pongs.clear();
        if (!conn->CloseReply) {
            thread_local std::vector<sio::EioPacket> taken;   // copied into the batch at once
            s->TakeAll(taken);
            for (auto& p : taken) {
                if (p.Binary) {
                    sio::AppendWsFrameHeader(batch, sio::WsOpcode::Binary, p.Data.size());
                } else {
                    sio::AppendWsFrameHeader(batch, sio::WsOpcode::Text, p.Data.size() + 1);
                    batch += static_cast<char>(p.Type);
                }
                batch += p.Data;
            }
            taken.clear();
            if (taken.capacity() > 256) std::vector<sio::EioPacket>().swap(taken);   // a burst must not pin memory
        }
        if (batch.empty()) {
            buffers.Give(batch);
            if (s->IsClosed() || conn->CloseReply) {
                conn->SessionFault = s->faultCode.load();
                conn->WriterEnded(true);
                auto ex = conn->Socket.get_executor();
                net::co_spawn(ex, WebSocketClose(std::move(conn)), net::detached);
                return;
            }
            auto ex = conn->Socket.get_executor();
            s->outSignal.Wait(&ThreadOf(ex), net::bind_executor(ex, [self = shared_from_this(), conn = std::move(conn), s]() mutable {
                                  self->WebSocketWriter(std::move(conn), std::move(s));
                              }));
            return;
        }
        size_t sent = 0;
        if (!conn->Tls) {
            // Sent at once where the socket takes it all, as it mostly does: no completion
            // to run in a later turn. What it does not take goes the asynchronous way.
            beast::error_code ec;
            sent = conn->Socket.write_some(net::buffer(batch), ec);
            if (ec == net::error::would_block || ec == net::error::try_again) {
                sent = 0;
            } else if (ec) {
                return WriteFailed(*conn, *s);
            }
            // A few rounds at most, then a turn of its own: a client fed without pause by
            // other threads must not hold this one.
            if (sent == batch.size() && rounds < 8) continue;
        }
        conn->Write(net::buffer(batch) + sent,
                    [self = shared_from_this(), conn, s](beast::error_code ec, size_t) mutable {
                        if (ec) return WriteFailed(*conn, *s);
                        self->WebSocketWriter(std::move(conn), std::move(s));
                    });
        return;
    }
}

// Close frame (ours, or the answer to the client's), then a bounded wait for the client.
// A coroutine of its own, so that the writer's frame, which every open connection holds,
// has no room for its timers.
net::awaitable<void> EngineCore::WebSocketClose(std::shared_ptr<RawWebSocket> conn) {
    auto self = shared_from_this();
    beast::error_code wec;
    std::string frame;
    uint16_t code = conn->CloseReply     ? *conn->CloseReply
                    : conn->SessionFault ? conn->SessionFault
                                         : (stopping ? sio::WsClose::GoingAway : sio::WsClose::Normal);
    sio::AppendWsFrame(frame, sio::WsOpcode::Close, sio::WsClosePayload(code));
    net::steady_timer linger(conn->Socket.get_executor());
    linger.expires_after(std::chrono::seconds(2));
    linger.async_wait([conn](beast::error_code e) {
        if (!e) conn->Socket.close(e);
    });
    co_await conn->Write(net::buffer(frame), net::redirect_error(net::use_awaitable, wec));
    conn->Socket.shutdown(tcp::socket::shutdown_send, wec);
    if (conn->CloseReply) {
        // The reader has stopped. Input left unread would turn the close into a reset
        // that can overtake our close frame: drop what the client still sends until it
        // closes its side or the linger timer ends it.
        std::vector<char> sink(16384);
        wec = {};
        while (!wec) co_await conn->Socket.async_read_some(net::buffer(sink), net::redirect_error(net::use_awaitable, wec));
        linger.cancel();
        conn->Socket.close(wec);
    } else {
        // Wait for the client's close frame or the linger timer, whichever first.
        while (conn->Socket.is_open() && !conn->PeerClosed) {
            net::steady_timer t(conn->Socket.get_executor());
            t.expires_after(std::chrono::milliseconds(20));
            co_await t.async_wait(net::redirect_error(net::use_awaitable, wec));
        }
        linger.cancel();
        conn->Socket.close(wec);
    }
}

} // namespace capsa::server
