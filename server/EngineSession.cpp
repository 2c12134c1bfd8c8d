#include "server/EngineSession.h"

#include <spdlog/spdlog.h>

#include <random>

namespace capsa::server {

using sio::EioPacket;
using sio::EioType;

// A 32-bit draw yields five characters of 6 bits and leaves 2 bits unused; four draws fill the 20
// characters with 120 random bits. The alphabet has 64 letters, so masking with 63 favours none of
// them.
std::string RandomId() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    thread_local std::random_device rd;
    std::string id(20, 'A');
    for (size_t i = 0; i < id.size(); i += 5) {
        uint32_t v = rd();
        for (size_t j = 0; j < 5 && i + j < id.size(); ++j, v >>= 6) id[i + j] = alphabet[v & 63];
    }
    return id;
}

// Once the session is gone the lock fails and the packet is dropped without an error.
void SioPeer::SendPacket(std::string sioText) {
    if (auto s = session.lock()) s->Push({EioType::Message, std::move(sioText)});
}

void SioPeer::Disconnect() {
    if (auto s = session.lock()) {
        s->Push({EioType::Message, "1"});
        s->Close("server namespace disconnect");
    }
}

void EngineSession::Start() {
    auto self = shared_from_this();
    net::co_spawn(strand, PingLoop(self), net::detached);
    net::co_spawn(strand, ConnectDeadline(self), net::detached);
}

bool EngineSession::IsClosed() {
    std::lock_guard lk(m);
    return closed;
}

bool EngineSession::OnPolling() {
    std::lock_guard lk(m);
    return !isWebSocket && !upgrading;
}

void EngineSession::EndUpgrade() {
    std::lock_guard lk(m);
    upgrading = false;
}

void EngineSession::Push(EioPacket p) {
    bool overflow = false;
    {
        std::lock_guard lk(m);
        if (closed) return;
        if (outBytes + p.Data.size() + 1 > srv.opt.MaxOutboundBytes) {
            overflow = true;
        } else {
            outBytes += p.Data.size() + 1;
            out.push_back(std::move(p));
        }
    }
    if (overflow) {
        spdlog::warn("session {}: client does not read, outbound queue full; dropping it", Sid);
        Close("outbound queue full", true);
        return;
    }
    outSignal.Notify();
}

std::vector<EioPacket> EngineSession::TakeAll() {
    std::lock_guard lk(m);
    std::vector<EioPacket> batch(std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
    out.clear();
    outBytes = 0;
    return batch;
}

void EngineSession::Close(std::string_view reason, bool hard) {
    std::shared_ptr<SioPeer> peer;
    std::function<void()> abort;
    {
        std::lock_guard lk(m);
        if (closed) return;
        closed = true;
        peer = std::move(mainSocket);
        if (hard) abort = abortTransport;
    }
    srv.RemoveSession(Sid);
    srv.metrics.Connections.fetch_sub(1, std::memory_order_relaxed);
    outSignal.Notify();
    auto self = shared_from_this();
    net::post(strand, [self] {
        self->pingTimer.cancel();
        self->connectTimer.cancel();
    });
    if (abort) abort();
    if (peer) srv.handler.OnDisconnect(peer, reason);
    spdlog::debug("session {} closed: {}", Sid, reason);
}

void EngineSession::Invalid(std::string_view why) {
    srv.metrics.PacketsInvalid.fetch_add(1, std::memory_order_relaxed);
    spdlog::warn("session {}: {}; closing it", Sid, why);
    Close(why, true);
}

void EngineSession::OnPacket(const EioPacket& p) {
    std::lock_guard in(inMutex);
    if (IsClosed()) return;
    switch (p.Type) {
    case EioType::Pong:
        if (awaitingPong.exchange(false)) {
            auto self = shared_from_this();
            net::post(strand, [self] { self->pingTimer.cancel(); });
        }
        return;
    case EioType::Message: {
        sio::SioPacket packet;
        auto r = p.Binary ? decoder.FeedBinary(p.Data, packet) : decoder.FeedText(p.Data, packet);
        if (r == sio::SioDecoder::Result::Error) return Invalid("invalid Socket.IO packet");
        if (r == sio::SioDecoder::Result::Packet) OnSioPacket(std::move(packet));
        return;
    }
    case EioType::Close: Close("client close"); return;
    case EioType::Noop: return;
    case EioType::Ping: return Invalid("ping from client");   // v4: the server pings
    default: return Invalid("unexpected Engine.IO packet");
    }
}

void EngineSession::OnSioPacket(sio::SioPacket packet) {
    using sio::SioType;
    switch (packet.Type) {
    case SioType::Connect: {
        if (packet.Nsp != "/") {
            // Only the main namespace is served.
            Json err{{"message", "Invalid namespace"}};
            Push({EioType::Message, "4" + packet.Nsp + "," + err.dump()});
            return;
        }
        std::shared_ptr<SioPeer> peer;
        {
            std::lock_guard lk(m);
            if (mainSocket) return;   // already connected
            mainSocket = std::make_shared<SioPeer>(RandomId(), weak_from_this());
            everConnected = true;
            peer = mainSocket;
        }
        auto self = shared_from_this();
        net::post(strand, [self] { self->connectTimer.cancel(); });
        Json answer{{"sid", peer->Id()}};
        static const Json noAuth = Json::object();
        Json extra = srv.handler.Admit(peer, packet.Data ? *packet.Data : noAuth);
        if (extra.is_object()) answer.update(extra);
        Push({EioType::Message, "0" + answer.dump()});
        srv.handler.OnConnect(peer);
        return;
    }
    case SioType::Disconnect: {
        if (packet.Nsp != "/") return;
        std::shared_ptr<SioPeer> peer;
        {
            std::lock_guard lk(m);
            peer = std::move(mainSocket);
        }
        if (peer) srv.handler.OnDisconnect(peer, "client namespace disconnect");
        return;
    }
    case SioType::Event:
    case SioType::BinaryEvent: {
        std::shared_ptr<SioPeer> peer;
        {
            std::lock_guard lk(m);
            peer = mainSocket;
        }
        if (packet.Nsp != "/" || !peer || !(*packet.Data)[0].is_string()) {
            srv.metrics.EventsRefused.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        Json args = std::move(*packet.Data);
        std::string name = args[0].get<std::string>();
        args.erase(args.begin());
        srv.handler.OnEvent(peer, name, std::move(args), packet.Id);
        return;
    }
    case SioType::Ack:
    case SioType::BinaryAck: return;   // the server asks for no acknowledgements
    case SioType::ConnectError: return Invalid("CONNECT_ERROR from client");
    }
}

net::awaitable<void> EngineSession::PingLoop(std::shared_ptr<EngineSession> self) {
    beast::error_code ec;
    for (;;) {
        self->pingTimer.expires_after(self->srv.opt.PingInterval);
        co_await self->pingTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
        if (self->IsClosed()) co_return;
        self->awaitingPong = true;
        self->Push({EioType::Ping, ""});
        self->pingTimer.expires_after(self->srv.opt.PingTimeout);
        co_await self->pingTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
        if (self->IsClosed()) co_return;
        if (self->awaitingPong) {
            self->Close("ping timeout", true);
            co_return;
        }
    }
}

net::awaitable<void> EngineSession::ConnectDeadline(std::shared_ptr<EngineSession> self) {
    beast::error_code ec;
    self->connectTimer.expires_after(self->srv.opt.ConnectTimeout);
    co_await self->connectTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
    bool late = false;
    {
        std::lock_guard lk(self->m);
        late = !self->closed && !self->everConnected;
    }
    if (late) {
        spdlog::info("session {}: no Socket.IO connect in time; closing it", self->Sid);
        self->Close("connect timeout", true);
    }
}

} // namespace capsa::server
