/*
 * Carries one Engine.IO session: it queues outgoing packets for the transport, decodes incoming
 * ones into Socket.IO packets and hands events to the handler. Input enters through OnPacket or
 * OnMessageText, one packet at a time under inMutex; output goes through Queue and WakeTransport
 * to whoever calls TakeAll. The mutex m guards the queue, the sockets and the state flags, and is
 * released before calls into the server, the handler or a peer. Timers are touched on the
 * session's executor. Close ends the session once and detaches its sockets, while Recover moves an
 * existing socket onto a new session.
 */
#include "server/transport/EngineSession.h"

#include "engine/net/sio/PlainEvent.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <random>

namespace capsa::server {

using sio::EioPacket;
using sio::EioType;

// Makes 20 characters of 6 random bits each, 120 bits in all. The alphabet has exactly 64
// characters, so v & 63 picks each evenly, and all of them can stand in a URL unescaped.
std::string RandomId() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    thread_local std::random_device rd;
    std::string id(20, 'A');
    for (size_t i = 0; i < id.size(); i += 5) {
        // One 32-bit draw serves five characters, which use 30 bits; the two left over are
        // dropped, and four draws fill the id.
        uint32_t v = rd();
        for (size_t j = 0; j < 5 && i + j < id.size(); ++j, v >>= 6) id[i + j] = alphabet[v & 63];
    }
    return id;
}

// Posted so that the timers are set on the session's executor, where they are also cancelled.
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

// Both flags change under one lock, so OnPolling cannot see a half-ended upgrade.
void EngineSession::EndUpgrade() {
    std::lock_guard lk(m);
    upgrading = false;
    probed = false;
}

void EngineSession::Push(EioPacket p) {
    if (!Queue(std::move(p))) Overflow();
}

// Returns false only when the packet does not fit, and leaves the closing to the caller: Close
// must not run under a lock the caller may hold, such as a peer's. A packet for a closed session
// is dropped and reported as true, since that is no overflow.
bool EngineSession::Queue(EioPacket p) {
    {
        std::lock_guard lk(m);
        if (closed) return true;
        // The extra byte is the packet's type character. With a limit of 1048576 and 1048570 bytes
        // queued, 5 bytes of data just fit and 6 do not.
        const size_t bytes = p.Data.size() + 1;
        if (outBytes + bytes > srv.opt.MaxOutboundBytes) return false;
        outBytes += bytes;
        out.push_back(std::move(p));
    }
    WakeTransport();
    return true;
}

// Joins the wakes of one turn of an I/O thread: three packets queued in a turn wake the writer
// once, and it takes them together. A thread outside the pool has no turn to end, so it notifies
// at once.
void EngineSession::WakeTransport() {
    IoThread* here = IoThread::Current();
    if (!here) return outSignal.Notify();
    if (wakeDue.exchange(true)) return;   // due at the end of this turn or of another thread's
    // The pointer names the TurnEnd base but shares ownership of the session, which therefore
    // lives until the turn ends.
    here->AtTurnEnd(std::shared_ptr<TurnEnd>(shared_from_this(), static_cast<TurnEnd*>(this)));
}

void EngineSession::AtTurnEnd() {
    wakeDue = false;   // before the wake: a packet queued after it asks for a wake of its own
    outSignal.NotifyNow();
}

void EngineSession::Overflow() {
    spdlog::warn("session {}: client does not read, outbound queue full; dropping it", Sid);
    Close("outbound queue full", true);
}

void EngineSession::PushAll(std::vector<EioPacket> packets) {
    if (!QueueAll(std::move(packets))) Overflow();
}

// All or nothing: the sizes are summed first, so a batch that does not fit leaves the queue
// untouched, and one that does stays together in order.
bool EngineSession::QueueAll(std::vector<EioPacket> packets) {
    {
        std::lock_guard lk(m);
        if (closed) return true;
        size_t bytes = 0;
        for (const auto& p : packets) bytes += p.Data.size() + 1;
        if (outBytes + bytes > srv.opt.MaxOutboundBytes) return false;
        outBytes += bytes;
        for (auto& p : packets) out.push_back(std::move(p));
    }
    WakeTransport();
    return true;
}

void EngineSession::TakeAll(std::vector<EioPacket>& into) {
    into.clear();
    std::lock_guard lk(m);
    into.swap(out);   // `out` keeps the emptied vector's room for the next packets
    // The limit covers what is queued, not what the transport has taken and is still writing.
    outBytes = 0;
}

std::vector<EioPacket> EngineSession::TakeAll() {
    std::vector<EioPacket> batch;
    TakeAll(batch);
    return batch;
}

// Safe to call from several threads: the first caller sets `closed` and the rest return. `hard`
// also cuts the transport instead of leaving it to flush, and `recoverable` is passed on to
// DetachSocket for each socket.
void EngineSession::Close(std::string_view reason, bool hard, bool recoverable) {
    std::map<std::string, std::shared_ptr<SioPeer>, std::less<>> peers;
    std::function<void()> abort;
    bool pending = false;
    {
        std::lock_guard lk(m);
        if (closed) return;
        closed = true;
        pending = !everConnected;
        // Taken out under the lock and detached after it, so that no peer or handler is called
        // with m held.
        peers.swap(sockets);
        if (hard) abort = abortTransport;
    }
    // This drops the map's reference to the session, so the caller must hold one of its own, as
    // the timer and posted callbacks do with `self`.
    srv.RemoveSession(*this, pending);
    srv.metrics.Connections.fetch_sub(1, std::memory_order_relaxed);
    // Notified directly rather than at the end of the turn, so a waiting transport learns of the
    // close.
    outSignal.Notify();
    auto self = shared_from_this();
    net::post(executor, [self] {
        self->pingTimer.cancel();
        self->EndConnectTimer();
    });
    if (abort) abort();
    for (auto& [nsp, peer] : peers) srv.DetachSocket(peer, *this, recoverable, reason);
    spdlog::debug("session {} closed: {}", Sid, reason);
}

// Lets go of a socket that has moved to another session, so that closing this one does not detach
// it. The pointer is compared because the namespace may by now hold a different socket.
bool EngineSession::Release(const SioPeer& peer) {
    std::lock_guard lk(m);
    auto it = sockets.find(peer.Nsp());
    if (it == sockets.end() || it->second.get() != &peer) return false;
    sockets.erase(it);
    return true;
}

void EngineSession::Invalid(std::string_view why, bool hard, uint16_t wsCode) {
    srv.metrics.PacketsInvalid.fetch_add(1, std::memory_order_relaxed);
    spdlog::warn("session {}: {}; closing it", Sid, why);
    uint16_t none = 0;
    // Only the first fault sets the code, because the exchange succeeds only while it is still 0.
    faultCode.compare_exchange_strong(none, wsCode);
    {
        // A WebSocket is not cut: the client hears why in the close frame the writer sends.
        std::lock_guard lk(m);
        if (isWebSocket) hard = false;
    }
    Close(why, hard);
}

void EngineSession::OnPacket(const EioPacket& p) {
    // Held through the whole handling, so packets are processed in order and the decoder needs no
    // lock of its own.
    std::lock_guard in(inMutex);
    if (IsClosed()) return;
    Handle(p);
}

void EngineSession::OnMessageText(std::string_view text) {
    std::lock_guard in(inMutex);
    if (IsClosed()) return;
    MessageText(text);
}

// Needs inMutex held; both callers take it.
void EngineSession::MessageText(std::string_view text) {
    // An event of the main namespace with no acknowledgement id ("2[...") may be one the
    // game forwards as it stands; everything else goes through the decoder.
    if (auto args = decoder ? std::nullopt : sio::PlainEventArgs(text)) {
        std::shared_ptr<SioPeer> peer;
        {
            std::lock_guard lk(m);
            if (auto it = sockets.find(std::string_view("/")); it != sockets.end()) peer = it->second;
        }
        // If the handler declines the raw text, the same event goes on through the decoder below.
        if (peer && srv.handler.OnEventText(peer, *args)) return;
    }
    sio::SioPacket packet;
    if (!decoder) decoder = std::make_unique<sio::SioDecoder>();
    auto r = decoder->FeedText(text, packet);
    // Freed unless attachments are still due, so an idle session keeps no decoder.
    if (!decoder->AwaitingAttachments()) decoder.reset();
    if (r == sio::SioDecoder::Result::Error) return Invalid("invalid Socket.IO packet", true, 1007);
    if (r == sio::SioDecoder::Result::Packet) OnSioPacket(std::move(packet));
}

void EngineSession::Handle(const EioPacket& p) {
    switch (p.Type) {
    case EioType::Pong:
        // A pong nobody asked for finds the flag false and is ignored.
        if (awaitingPong.exchange(false)) {
            auto self = shared_from_this();
            // The cancel does not end the heartbeat: it makes the timeout callback in AwaitPingDue
            // run early, find awaitingPong false and start the next interval.
            net::post(executor, [self] { self->pingTimer.cancel(); });
            for (auto& peer : Carried()) peer->PongCame(*this);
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
    // A client leaving on purpose disconnects its sockets first; a bare close is its
    // transport giving up (a network error), from which it comes back.
    case EioType::Close: {
        std::lock_guard lk(m);
        // Set before Close, so the transport that Close wakes already sees it.
        clientClosed = true;
    }
        Close("client close", false, true);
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
            // A refused namespace leaves the session open and everConnected false, so the connect
            // deadline still runs.
            Push({EioType::Message, "4" + packet.Nsp + "," + err.dump()});
            return;
        }
        static const Json noAuth = Json::object();
        const Json& auth = packet.Data ? *packet.Data : noAuth;
        // True from Recover means the CONNECT has been dealt with; false means the client gets a
        // new socket, as if it had sent no pid.
        if (srv.opt.RecoveryWindow.count() > 0 && auth.is_object() && auth.contains("pid") && Recover(packet.Nsp, auth))
            return;
        // This session was let in past the cap to take back a held socket, and failing that it may
        // not open a new one. The close is not hard, which leaves the refusal a chance to be sent.
        if (mustRecover) {
            Push({EioType::Message, "4" + (packet.Nsp == "/" ? std::string() : packet.Nsp + ",") +
                                        Json{{"message", "server full"}}.dump()});
            Close("server full", false);
            return;
        }
        std::shared_ptr<SioPeer> peer;
        bool first = false;
        {
            std::lock_guard lk(m);
            if (closed) return;
            // Looked up and filled under one lock, so of two CONNECTs for one namespace the second
            // finds the slot taken and changes nothing.
            auto& slot = sockets[packet.Nsp];
            if (slot) return;   // already connected
            // The private id stays empty when recovery is off, and the code below takes an empty
            // one to mean just that.
            slot = std::make_shared<SioPeer>(srv, RandomId(), packet.Nsp, weak_from_this(),
                                             srv.opt.RecoveryWindow.count() > 0 ? RandomId() : std::string());
            first = !everConnected;
            everConnected = true;
            peer = slot;
        }
        if (!peer->Pid().empty()) {
            std::lock_guard lk(srv.sessionsMutex);
            srv.byPid.emplace(peer->Pid(), peer);
        }
        if (first) srv.SessionConnected(*this, false);
        auto self = shared_from_this();
        net::post(executor, [self] { self->EndConnectTimer(); });
        Json answer{{"sid", peer->Id()}};
        if (!peer->Pid().empty()) answer["pid"] = peer->Pid();
        Json extra = srv.handler.Admit(peer, auth);
        if (extra.is_object()) answer.update(extra);
        // Queued before OnConnect, so events the handler sends from there follow the answer. For
        // "/" the text begins 0{, for "/chat" it begins 0/chat, with the comma.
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
        // Leaving a namespace is deliberate, so the socket is not kept for recovery; the session
        // and its other sockets go on.
        if (peer) srv.DetachSocket(peer, *this, false, "client namespace disconnect");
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
        // A repeated event with id 7 on "/" is answered 37[], an acknowledgement with no
        // arguments. Without a private id the check is skipped.
        if (packet.Id && !peer->Pid().empty() && !peer->FirstTime(*packet.Id)) {
            // Already handled before the client lost its answer: answered, not run again.
            Push({EioType::Message, "3" + (packet.Nsp == "/" ? std::string() : packet.Nsp + ",") +
                                        std::to_string(*packet.Id) + "[]"});
            return;
        }
        Json args = std::move(*packet.Data);
        // The name is copied out before the erase: ["move",3] becomes the name move and the
        // arguments [3].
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

// Moves the socket named by the private id onto this session and returns true, also when the
// session has closed or the namespace is already connected. It returns false when the request is
// malformed, the socket is unknown or it cannot be resumed.
bool EngineSession::Recover(const std::string& nsp, const Json& auth) {
    const Json& pid = auth["pid"];
    if (!pid.is_string()) return false;
    // The offset of the last event the client got; none: it got none yet.
    uint64_t offset = 0;
    if (auto it = auth.find("offset"); it != auth.end() && !it->is_null()) {
        if (!it->is_string()) return false;
        const std::string& text = it->get_ref<const std::string&>();
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), offset);
        // The whole text must be a number that fits: "12" passes, while "12a", "-1" and an empty
        // string do not.
        if (ec != std::errc() || end != text.data() + text.size()) return false;
    }
    auto peer = srv.FindByPid(pid.get<std::string>());
    if (!peer || peer->Nsp() != nsp) return false;   // unknown here or past its window: a new socket
    bool first = false;
    {
        std::lock_guard lk(m);
        if (closed) return true;
        auto& slot = sockets[nsp];
        if (slot) return true;   // already connected
        // The slot is filled before Resume so that the peer can already be found here; if Resume
        // fails, the slot and everConnected are put back.
        slot = peer;
        first = !everConnected;
        everConnected = true;
    }
    Json answer{{"sid", peer->Id()}, {"pid", peer->Pid()}, {"recovered", true}};
    std::shared_ptr<EngineSession> previous;
    if (!peer->Resume(shared_from_this(), offset, "0" + (nsp == "/" ? std::string() : nsp + ",") + answer.dump(),
                      previous)) {
        {
            std::lock_guard lk(m);
            sockets.erase(nsp);
            if (first) everConnected = false;
        }
        spdlog::info("session {}: socket {} cannot be recovered from offset {}; a new one", Sid, peer->Id(), offset);
        // Held, it would only wait for a client that cannot have it back.
        if (peer->EndHold(peer->HoldGeneration())) srv.SocketGone(peer, "missed events no longer kept");
        return false;
    }
    // Called only after Resume succeeded. It also clears mustRecover, so the session counts
    // against the cap like any other.
    if (first) srv.SessionConnected(*this, true);
    auto self = shared_from_this();
    net::post(executor, [self] { self->EndConnectTimer(); });
    // A connection its client lost without the server noticing yet: this one replaces it.
    if (previous && previous.get() != this) {
        // Released first, or the Close below would detach the socket that has just moved here.
        previous->Release(*peer);
        previous->Close("replaced by its client's new connection", true);
    }
    srv.metrics.SocketsRecovered.fetch_add(1, std::memory_order_relaxed);
    spdlog::debug("session {}: socket {} recovered from offset {}", Sid, peer->Id(), offset);
    srv.handler.OnRecovered(peer);
    return true;
}

std::vector<std::shared_ptr<SioPeer>> EngineSession::Carried() {
    std::vector<std::shared_ptr<SioPeer>> all;
    std::lock_guard lk(m);   // not while a peer's lock is wanted: a peer queues with its own held
    for (auto& [nsp, peer] : sockets)
        if (peer) all.push_back(peer);
    return all;
}

// Plain timer callbacks, not coroutines: an idle connection then holds two pending
// waits rather than two coroutine frames.
void EngineSession::AwaitPingDue() {
    // One timer serves both waits in turn. With the defaults a ping goes out after 25 s of waiting
    // and has 20 s to be answered, so a dead client is noticed within about 45 s.
    pingTimer.expires_after(srv.opt.PingInterval);
    pingTimer.async_wait([self = shared_from_this()](beast::error_code) {
        if (self->IsClosed()) return;
        for (auto& peer : self->Carried()) peer->MarkPing(*self);
        // Set before the ping is queued; a quick pong on another thread would otherwise find it
        // false and be ignored.
        self->awaitingPong = true;
        self->Push({EioType::Ping, ""});
        self->pingTimer.expires_after(self->srv.opt.PingTimeout);
        self->pingTimer.async_wait([self](beast::error_code) {   // cut short by the pong
            if (self->IsClosed()) return;
            // The error code is not looked at, since a pong arrives here as a cancelled wait; the
            // flag tells the two cases apart.
            if (self->awaitingPong) {
                // Nothing is likely to be read by a silent client, so the transport is cut, but
                // the sockets may be held for its return.
                self->Close("ping timeout", true, true);
                return;
            }
            self->AwaitPingDue();
        });
    });
}

void EngineSession::EndConnectTimer() {
    // Both a successful connect and Close post this, so it can run twice.
    if (!connectTimer) return;
    connectTimer->cancel();
    connectTimer.reset();   // its handler, if still queued, holds the session, not the timer
}

void EngineSession::AwaitConnectDeadline() {
    // Already gone if the session closed or connected before the task posted by Start ran.
    if (!connectTimer) return;
    connectTimer->expires_after(srv.opt.ConnectTimeout);
    connectTimer->async_wait([self = shared_from_this()](beast::error_code) {
        bool late = false;
        {
            std::lock_guard lk(self->m);
            // A cancelled wait ends up here too, and finds the session closed or connected. The
            // test is made under m, but Close is called after it, because Close takes m itself.
            late = !self->closed && !self->everConnected;
        }
        if (late) {
            spdlog::info("session {}: no Socket.IO connect in time; closing it", self->Sid);
            self->Close("connect timeout", true);
        }
    });
}

} // namespace capsa::server
