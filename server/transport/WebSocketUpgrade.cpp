// Engine.IO over WebSocket: the handshake (a fresh session or the upgrade of a polling
// one) and the reader loop; the writer has a file of its own.
#include "server/transport/EngineSession.h"

#include "server/transport/RawWebSocket.h"

#include "engine/net/sio/WebSocketFrame.h"

#include <spdlog/spdlog.h>

#include <unistd.h>

namespace capsa::server {

using sio::EioPacket;
using sio::EioType;

namespace {

constexpr uint16_t PolicyViolation = 1008;
constexpr uint16_t TryAgainLater = 1013;

// A close frame with its code, not a bare TCP close (which clients see as 1006).
net::awaitable<void> CloseWith(std::shared_ptr<RawWebSocket> conn, uint16_t code, std::string reason) {
    std::string f;
    sio::AppendWsFrame(f, sio::WsOpcode::Close, sio::WsClosePayload(code, reason));
    beast::error_code ec;
    co_await conn->Write(net::buffer(f), net::redirect_error(net::use_awaitable, ec));
}

} // namespace

std::optional<Response> EngineCore::CheckWebSocketRequest(const Request& req, const std::string& address,
                                                                  std::shared_ptr<EngineSession>& s, bool& refuseAfterAccept) {
    auto target = ParseTarget(std::string_view(req.target().data(), req.target().size()));
    if (target.Path != "/socket.io/" && target.Path != "/socket.io")
        return MakeResponse(req, http::status::not_found, "not found\n", "text/plain");
    const std::string transport = QueryValue(target, "transport");
    if (transport != "polling" && transport != "websocket") return ErrorResponse(req, EioError::UnknownTransport);
    if (QueryValue(target, "EIO") != "4") return ErrorResponse(req, EioError::UnsupportedProtocol);
    if (transport != "websocket") return ErrorResponse(req, EioError::BadRequest);
    const std::string sid = QueryValue(target, "sid");
    if (sid.empty()) {
        std::lock_guard lk(sessionsMutex);
        if (auto why = Admit(address); why != Admission::Ok && why != Admission::OnlyToRecover) return Refusal(req, why);
        return std::nullopt;
    }
    s = FindSession(sid);
    if (!s) return ErrorResponse(req, EioError::UnknownSid);
    std::lock_guard lk(s->m);
    if (s->isWebSocket || s->upgrading) {
        // As the standard server does: a second WebSocket of the session is accepted, then closed.
        s = nullptr;
        refuseAfterAccept = true;
        return std::nullopt;
    }
    s->upgrading = true;
    return std::nullopt;
}

template <class Stream>
net::awaitable<void> EngineCore::WebSocket(Stream& stream, Request& req, const std::string& remote) {
    beast::error_code ec;
    std::shared_ptr<EngineSession> s;   // set when this upgrades a polling session
    const std::string address = ClientOf(req, remote);
    bool refuseAfterAccept = false;
    if (auto refusal = CheckWebSocketRequest(req, address, s, refuseAfterAccept)) {
        co_await WriteLast(stream, opt.HandshakeTimeout, std::move(*refusal));
        co_return;
    }


    // Beast answers the handshake; the frames after it are ours, so that one write can
    // carry every packet queued for the client.
    beast::get_lowest_layer(stream).expires_never();
    std::shared_ptr<RawWebSocket> conn;
    {
        websocket::stream<Stream> ws(std::move(stream));
        ws.read_message_max(opt.MaxPayload);   // not Beast's 16 MB default; our frame reader holds the same limit
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = opt.HandshakeTimeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "capsa-server"); }));
        co_await ws.async_accept(req, net::redirect_error(net::use_awaitable, ec));
        if (ec) {
            if (s) s->EndUpgrade();
            co_return;
        }
        if constexpr (std::is_same_v<Stream, TlsStream>)
            conn = std::make_shared<RawWebSocket>(std::make_unique<TlsStream>(std::move(ws.next_layer())), opt.MaxPayload);
        else
            conn = std::make_shared<RawWebSocket>(beast::get_lowest_layer(ws).release_socket(), opt.MaxPayload);
    }
    req = {};   // the connection's frames live as long as the connection
    if (refuseAfterAccept) {
        co_await CloseWith(conn, PolicyViolation, "session already has a WebSocket");
        co_return;
    }
    if (s) {
        if (!co_await UpgradeFromPolling(conn, s)) {
            s->EndUpgrade();
            co_await CloseWith(conn, PolicyViolation, "upgrade not completed");
            co_return;
        }
    } else {
        Admission refused = Admission::Ok;
        s = CreateSession(true, ThreadOf(conn->Socket.get_executor()), address, refused);
        if (!s) {
            // Try again later either way; the reason says whether the server or this address is full.
            co_await CloseWith(conn, TryAgainLater,
                               refused == Admission::AddressLimit ? "too many connections from this address" : "server full");
            co_return;
        }
        sio::EioHandshake h{s->Sid, {}, opt.PingInterval.count(), opt.PingTimeout.count(),
                            static_cast<int64_t>(opt.MaxPayload)};
        s->Push({EioType::Open, EncodeHandshake(h)});
    }
    // The connection goes on in a coroutine of its own: nothing of the HTTP stage (its
    // frames, parser, buffers) is kept for the life of the WebSocket.
    auto ex = conn->Socket.get_executor();
    net::co_spawn(ex, ServeWebSocket(std::move(conn), std::move(s), ConnectionCount(*this, address, false)), net::detached);
}

template net::awaitable<void> EngineCore::WebSocket(beast::tcp_stream&, Request&, const std::string&);
template net::awaitable<void> EngineCore::WebSocket(TlsStream&, Request&, const std::string&);

// Upgrade from polling: "2probe" -> "3probe", then "5"; bounded in time. False when the
// client did not finish it (the session stays on polling).
net::awaitable<bool> EngineCore::UpgradeFromPolling(std::shared_ptr<RawWebSocket> conn,
                                                          std::shared_ptr<EngineSession> s) {
    beast::error_code ec;
    auto deadline = std::make_shared<net::steady_timer>(conn->Socket.get_executor());
    deadline->expires_after(opt.HandshakeTimeout);
    deadline->async_wait([conn, weak = std::weak_ptr<EngineSession>(s)](beast::error_code e) {
        if (e) return;
        auto sess = weak.lock();
        bool still = false;
        if (sess) {
            std::lock_guard lk(sess->m);
            still = sess->upgrading;
        }
        if (still) conn->Socket.cancel(e);   // the upgrade ends with a close frame
    });
    auto probe = co_await conn->Next();
    if (!probe || probe->Type != sio::WsOpcode::Text || probe->Data != "2probe") {
        deadline->cancel();
        co_return false;
    }
    std::string f;
    sio::AppendWsFrame(f, sio::WsOpcode::Text, "3probe");
    co_await conn->Write(net::buffer(f), net::redirect_error(net::use_awaitable, ec));
    if (ec) {
        deadline->cancel();
        co_return false;
    }
    {
        std::lock_guard lk(s->m);
        s->probed = true;
    }
    s->outSignal.Notify();   // a waiting poll returns its noop now
    auto upgrade = co_await conn->Next();
    deadline->cancel();
    if (!upgrade || upgrade->Type != sio::WsOpcode::Text || upgrade->Data != "5") {
        co_return false;
    }
    {
        std::lock_guard lk(s->m);
        s->upgrading = false;
        s->probed = false;
        s->isWebSocket = true;
        s->transportThread = &ThreadOf(conn->Socket.get_executor());
    }
    s->outSignal.Notify();
    co_return true;
}

// The session's packets from now on travel over `conn`: the writer is spawned and this
// coroutine reads until the connection or the session ends.
net::awaitable<void> EngineCore::ServeWebSocket(std::shared_ptr<RawWebSocket> conn,
                                                      std::shared_ptr<EngineSession> s, ConnectionCount count) {
    auto self = shared_from_this();
    {
        std::lock_guard lk(s->m);
        s->abortTransport = [conn] {
            net::post(conn->Socket.get_executor(), [conn] {
                beast::error_code e;
                conn->Socket.close(e);
            });
        };
    }
    conn->Wake = [weak = std::weak_ptr<EngineSession>(s)] {
        if (auto sess = weak.lock()) sess->outSignal.Notify();
    };

    WebSocketWriter(conn, s);

    // Reader. Waits here rather than in Next(): an idle connection then holds one
    // coroutine frame fewer. It waits for input and then reads, rather than trying a read
    // first: a client's events come one write each, so a read tried after the last one
    // would mostly find nothing and cost a system call per event. The small buffer holds
    // a usual event, more is drained into the thread's.
    for (;;) {
        auto m = conn->Pop();
        if (!m) {
            if (conn->PeerClosed || conn->Error) break;
            beast::error_code ec;
            size_t n = 0;
            if (conn->Tls) {
                // TLS reads only through its own operations, which wait as they need.
                n = co_await conn->ReadSome(net::buffer(conn->Small), net::redirect_error(net::use_awaitable, ec));
            } else {
                co_await conn->Socket.async_wait(tcp::socket::wait_read, net::redirect_error(net::use_awaitable, ec));
                if (ec) break;
                n = conn->Socket.read_some(net::buffer(conn->Small), ec);
                if (ec == net::error::would_block || ec == net::error::try_again) continue;   // read by the last wait's turn
            }
            if (ec) break;
            conn->Feed(std::string_view(conn->Small.data(), n));
            if (n == conn->Small.size() && !conn->ReadReady()) break;
            continue;
        }
        if (m->Type == sio::WsOpcode::Text && m->Data.size() > 1 && m->Data[0] == '4') {
            s->OnMessageText(std::string_view(m->Data).substr(1));   // no copy into a packet
        } else if (m->Type == sio::WsOpcode::Text) {
            auto p = sio::DecodeEioText(m->Data);
            if (!p) {
                s->Invalid("invalid Engine.IO packet");
                break;
            }
            s->OnPacket(*p);
        } else {
            s->OnPacket(sio::DecodeEioBinaryFrame(m->Data));
        }
        if (s->IsClosed()) break;
        if (const void* there = s->moveTo.exchange(nullptr)) {
            if (co_await MoveConnection(conn, s, there, count)) co_return;
        }
    }
    // The writer sends the close frame with the fault's code: no hard abort before it.
    if (conn->Error == sio::WsClose::TooBig) s->Invalid("WebSocket message over maxPayload", false);
    else if (conn->Error) s->Invalid("invalid WebSocket frame", false);
    else s->Close(conn->PeerClosed ? "transport close" : "transport error", false, true);
    // A client's close frame must be answered even when the session had already ended.
    if (conn->CloseReply) s->outSignal.Notify();
}

net::awaitable<bool> EngineCore::MoveConnection(std::shared_ptr<RawWebSocket> conn,
                                                      std::shared_ptr<EngineSession> s, const void* there,
                                                      ConnectionCount& count) {
    IoThread* target = nullptr;
    for (auto& t : pool)
        if (static_cast<const void*>(static_cast<net::io_context*>(t.get())) == there) target = t.get();
    IoThread& here = ThreadOf(conn->Socket.get_executor());
    // A TLS session's state cannot follow its socket to another thread: it stays.
    if (!target || target == &here || conn->Tls || conn->CloseReply || conn->Error || conn->PeerClosed ||
        conn->WriterGone)
        co_return false;
    {
        std::lock_guard lk(s->m);
        if (s->closed || !s->isWebSocket || s->upgrading) co_return false;
    }
    beast::error_code ec;
    const auto protocol = conn->Socket.local_endpoint(ec).protocol();
    if (ec) co_return false;
    conn->WriterStopped = std::make_unique<AsyncSignal>();
    conn->Moving = true;
    s->outSignal.Notify();
    co_await conn->WriterStopped->Wait(&here, net::use_awaitable);
    conn->Moving = false;
    conn->WriterStopped.reset();
    if (!s->IsClosed()) {
        const int fd = conn->Socket.release(ec);
        if (!ec) {
            tcp::socket moved(*target);
            moved.assign(protocol, fd, ec);
            if (ec) {
                ::close(fd);
                s->Close("connection move failed", true);
                co_return true;
            }
            auto next = std::make_shared<RawWebSocket>(std::move(moved), std::move(static_cast<WsInbox&>(*conn)));
            s->transportThread = static_cast<net::io_context*>(target);
            net::co_spawn(*target, ServeWebSocket(std::move(next), std::move(s), std::move(count)), net::detached);
            co_return true;
        }
    }
    // It stays: a writer goes on here (and sends the close frame if the session ended
    // meanwhile), unless the writer had ended on its own.
    if (!conn->WriterGone) WebSocketWriter(conn, s);
    co_return false;
}

} // namespace capsa::server
