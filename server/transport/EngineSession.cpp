#include "server/transport/EngineSession.h"

#include "engine/net/sio/PlainEvent.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <random>

namespace capsa::server {

using sio::EioPacket;
using sio::EioType;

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

void SioPeer::SendPacket(std::string sioText) {
    if (auto s = session.lock()) s->Push({EioType::Message, std::move(sioText)});
}

void SioPeer::SendBinaryPacket(std::string sioText, std::vector<std::string> attachments) {
    auto s = session.lock();
    if (!s) return;
    std::vector<EioPacket> packets;
    packets.reserve(attachments.size() + 1);
    packets.push_back({EioType::Message, std::move(sioText)});
    for (auto& a : attachments) packets.push_back({EioType::Message, std::move(a), true});
    s->PushAll(std::move(packets));
}

void SioPeer::Disconnect() {
    if (auto s = session.lock()) {
        s->Push({EioType::Message, Nsp() == "/" ? std::string("1") : "1" + Nsp() + ","});
        s->Close("server namespace disconnect");
    }
}

const void* SioPeer::Home() const {
    auto s = session.lock();
    return s ? s->transportThread.load(std::memory_order_relaxed) : nullptr;
}

void SioPeer::MoveNear(const Peer& other) {
    const void* there = other.Home();
    auto s = session.lock();
    if (s && there && there != s->transportThread.load(std::memory_order_relaxed)) s->moveTo = there;
}

void EngineSession::Start() {
    net::post(executor, [self = shared_from_this()] {
        self->AwaitPingDue();
        self->AwaitConnectDeadline();
    });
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
    probed = false;
}

void EngineSession::Push(EioPacket p) {
    bool overflow = false;
    {
        std::lock_guard lk(m);
        if (closed) return;
        const size_t bytes = p.Data.size() + 1;
        overflow = outBytes + bytes > srv.opt.MaxOutboundBytes;
        if (!overflow) {
            outBytes += bytes;
            out.push_back(std::move(p));
        }
    }
    if (overflow) return Overflow();
    outSignal.Notify();
}

void EngineSession::Overflow() {
    spdlog::warn("session {}: client does not read, outbound queue full; dropping it", Sid);
    Close("outbound queue full", true);
}

void EngineSession::PushAll(std::vector<EioPacket> packets) {
    bool overflow = false;
    {
        std::lock_guard lk(m);
        if (closed) return;
        size_t bytes = 0;
        for (const auto& p : packets) bytes += p.Data.size() + 1;
        if (outBytes + bytes > srv.opt.MaxOutboundBytes) {
            overflow = true;
        } else {
            outBytes += bytes;
            for (auto& p : packets) out.push_back(std::move(p));
        }
    }
    if (overflow) return Overflow();
    outSignal.Notify();
}

void EngineSession::TakeAll(std::vector<EioPacket>& into) {
    into.clear();
    std::lock_guard lk(m);
    into.swap(out);   // `out` keeps the emptied vector's room for the next packets
    outBytes = 0;
}

std::vector<EioPacket> EngineSession::TakeAll() {
    std::vector<EioPacket> batch;
    TakeAll(batch);
    return batch;
}

void EngineSession::Close(std::string_view reason, bool hard) {
    std::map<std::string, std::shared_ptr<SioPeer>, std::less<>> peers;
    std::function<void()> abort;
    bool pending = false;
    {
        std::lock_guard lk(m);
        if (closed) return;
        closed = true;
        pending = !everConnected;
        peers.swap(sockets);
        if (hard) abort = abortTransport;
    }
    srv.RemoveSession(*this, pending);
    srv.metrics.Connections.fetch_sub(1, std::memory_order_relaxed);
    outSignal.Notify();
    auto self = shared_from_this();
    net::post(executor, [self] {
        self->pingTimer.cancel();
        self->EndConnectTimer();
    });
    if (abort) abort();
    for (auto& [nsp, peer] : peers) srv.handler.OnDisconnect(peer, reason);
    spdlog::debug("session {} closed: {}", Sid, reason);
}

void EngineSession::Invalid(std::string_view why, bool hard, uint16_t wsCode) {
    srv.metrics.PacketsInvalid.fetch_add(1, std::memory_order_relaxed);
    spdlog::warn("session {}: {}; closing it", Sid, why);
    uint16_t none = 0;
    faultCode.compare_exchange_strong(none, wsCode);
    {
        // A WebSocket is not cut: the client hears why in the close frame the writer sends.
        std::lock_guard lk(m);
        if (isWebSocket) hard = false;
    }
    Close(why, hard);
}

void EngineSession::OnPacket(const EioPacket& p) {
    std::lock_guard in(inMutex);
    if (IsClosed()) return;
    Handle(p);
}

void EngineSession::OnMessageText(std::string_view text) {
    std::lock_guard in(inMutex);
    if (IsClosed()) return;
    MessageText(text);
}

void EngineSession::MessageText(std::string_view text) {
    // An event of the main namespace with no acknowledgement id ("2[...") may be one the
    // game forwards as it stands; everything else goes through the decoder.
    if (auto args = decoder ? std::nullopt : sio::PlainEventArgs(text)) {
        std::shared_ptr<SioPeer> peer;
        {
            std::lock_guard lk(m);
            if (auto it = sockets.find(std::string_view("/")); it != sockets.end()) peer = it->second;
        }
        if (peer && srv.handler.OnEventText(peer, *args)) return;
    }
    sio::SioPacket packet;
    if (!decoder) decoder = std::make_unique<sio::SioDecoder>();
    auto r = decoder->FeedText(text, packet);
    if (!decoder->AwaitingAttachments()) decoder.reset();
    if (r == sio::SioDecoder::Result::Error) return Invalid("invalid Socket.IO packet", true, 1007);
    if (r == sio::SioDecoder::Result::Packet) OnSioPacket(std::move(packet));
}

void EngineSession::Handle(const EioPacket& p) {
    switch (p.Type) {
    case EioType::Pong:
        if (awaitingPong.exchange(false)) {
            auto self = shared_from_this();
            net::post(executor, [self] { self->pingTimer.cancel(); });
        }
        return;
    case EioType::Message: {
        if (!p.Binary) return MessageText(p.Data);
        sio::SioPacket packet;
        if (!decoder) decoder = std::make_unique<sio::SioDecoder>();
        auto r = decoder->FeedBinary(p.Data, packet);
        if (!decoder->AwaitingAttachments()) decoder.reset();
        if (r == sio::SioDecoder::Result::Error) return Invalid("invalid Socket.IO packet", true, 1007);
        if (r == sio::SioDecoder::Result::Packet) OnSioPacket(std::move(packet));
        return;
    }
    case EioType::Close: {
        std::lock_guard lk(m);
        clientClosed = true;
    }
        Close("client close");
        return;
    case EioType::Noop: return;
    case EioType::Ping: return Invalid("ping from client");   // v4: the server pings
    default: return Invalid("unexpected Engine.IO packet");
    }
}

void EngineSession::OnSioPacket(sio::SioPacket packet) {
    using sio::SioType;
    switch (packet.Type) {
    case SioType::Connect: {
        const auto& served = srv.opt.Namespaces;
        if (std::find(served.begin(), served.end(), packet.Nsp) == served.end()) {
            Json err{{"message", "Invalid namespace"}};
            Push({EioType::Message, "4" + packet.Nsp + "," + err.dump()});
            return;
        }
        std::shared_ptr<SioPeer> peer;
        bool first = false;
        {
            std::lock_guard lk(m);
            if (closed) return;
            auto& slot = sockets[packet.Nsp];
            if (slot) return;   // already connected
            slot = std::make_shared<SioPeer>(RandomId(), packet.Nsp, weak_from_this());
            first = !everConnected;
            everConnected = true;
            peer = slot;
        }
        if (first) srv.SessionConnected(*this);
        auto self = shared_from_this();
        net::post(executor, [self] { self->EndConnectTimer(); });
        Json answer{{"sid", peer->Id()}};
        static const Json noAuth = Json::object();
        Json extra = srv.handler.Admit(peer, packet.Data ? *packet.Data : noAuth);
        if (extra.is_object()) answer.update(extra);
        Push({EioType::Message, "0" + (packet.Nsp == "/" ? std::string() : packet.Nsp + ",") + answer.dump()});
        srv.handler.OnConnect(peer);
        return;
    }
    case SioType::Disconnect: {
        std::shared_ptr<SioPeer> peer;
        {
            std::lock_guard lk(m);
            if (auto it = sockets.find(packet.Nsp); it != sockets.end()) {
                peer = std::move(it->second);
                sockets.erase(it);
            }
        }
        if (peer) srv.handler.OnDisconnect(peer, "client namespace disconnect");
        return;
    }
    case SioType::Event:
    case SioType::BinaryEvent: {
        std::shared_ptr<SioPeer> peer;
        {
            std::lock_guard lk(m);
            if (auto it = sockets.find(packet.Nsp); it != sockets.end()) peer = it->second;
        }
        if (!peer || !(*packet.Data)[0].is_string()) {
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

// Plain timer callbacks, not coroutines: an idle connection then holds two pending
// waits rather than two coroutine frames.
void EngineSession::AwaitPingDue() {
    pingTimer.expires_after(srv.opt.PingInterval);
    pingTimer.async_wait([self = shared_from_this()](beast::error_code) {
        if (self->IsClosed()) return;
        self->awaitingPong = true;
        self->Push({EioType::Ping, ""});
        self->pingTimer.expires_after(self->srv.opt.PingTimeout);
        self->pingTimer.async_wait([self](beast::error_code) {   // cut short by the pong
            if (self->IsClosed()) return;
            if (self->awaitingPong) {
                self->Close("ping timeout", true);
                return;
            }
            self->AwaitPingDue();
        });
    });
}

void EngineSession::EndConnectTimer() {
    if (!connectTimer) return;
    connectTimer->cancel();
    connectTimer.reset();   // its handler, if still queued, holds the session, not the timer
}

void EngineSession::AwaitConnectDeadline() {
    if (!connectTimer) return;
    connectTimer->expires_after(srv.opt.ConnectTimeout);
    connectTimer->async_wait([self = shared_from_this()](beast::error_code) {
        bool late = false;
        {
            std::lock_guard lk(self->m);
            late = !self->closed && !self->everConnected;
        }
        if (late) {
            spdlog::info("session {}: no Socket.IO connect in time; closing it", self->Sid);
            self->Close("connect timeout", true);
        }
    });
}

} // namespace capsa::server
