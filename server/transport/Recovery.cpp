// Connection state recovery: a socket outlives a lost connection for a while, numbering and
// keeping what it is sent, and a client that presents its private id and the offset of the
// last event it got takes it back with the events it missed.
#include "server/transport/EngineSession.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace capsa::server {

namespace {

// A main-namespace or namespaced event without acknowledgement id, ending its array:
// `2[...]` or `2/nsp,[...]`. Those are numbered; answers and acknowledgements are not.
bool NumberedEvent(std::string_view text) {
    return text.size() >= 3 && text[0] == '2' && (text[1] == '[' || text[1] == '/') && text.back() == ']';
}

// The offset goes last in the array, as a string: clients take an event's last string
// argument as the offset they present when they come back.
std::string WithOffset(std::string text, uint64_t offset) {
    text.pop_back();
    text += ",\"";
    text += std::to_string(offset);
    text += "\"]";
    return text;
}

} // namespace

void SioPeer::SendPacket(std::string sioText) {
    bool overflow = false;
    std::shared_ptr<EngineSession> s;
    {
        std::lock_guard lk(pm);
        if (gone) return;
        if (!pid.empty() && NumberedEvent(sioText)) {
            const uint64_t offset = nextOffset++;
            sioText = WithOffset(std::move(sioText), offset);
            Keep(offset, sioText);
        }
        s = session.lock();
        // Queued under pm: the client gets the events in the order of their offsets.
        if (s) overflow = !s->Queue({sio::EioType::Message, std::move(sioText)});
    }
    if (overflow) s->Overflow();
}

void SioPeer::SendBinaryPacket(std::string sioText, std::vector<std::string> attachments) {
    std::shared_ptr<EngineSession> s;
    {
        std::lock_guard lk(pm);
        s = session.lock();
    }
    if (!s) return;   // not kept: the game sends no binary events
    std::vector<sio::EioPacket> packets;
    packets.reserve(attachments.size() + 1);
    packets.push_back({sio::EioType::Message, std::move(sioText)});
    for (auto& a : attachments) packets.push_back({sio::EioType::Message, std::move(a), true});
    s->PushAll(std::move(packets));
}

void SioPeer::Disconnect() {
    std::shared_ptr<EngineSession> s;
    {
        std::lock_guard lk(pm);
        s = session.lock();
    }
    if (s) {
        s->Push({sio::EioType::Message, Nsp() == "/" ? std::string("1") : "1" + Nsp() + ","});
        s->Close("server namespace disconnect");
        return;
    }
    auto self = std::static_pointer_cast<SioPeer>(shared_from_this());
    if (EndHold(HoldGeneration())) core.SocketGone(self, "server namespace disconnect");
}

const void* SioPeer::Home() const {
    std::shared_ptr<EngineSession> s;
    {
        std::lock_guard lk(pm);
        s = session.lock();
    }
    return s ? s->transportThread.load(std::memory_order_relaxed) : nullptr;
}

void SioPeer::MoveNear(const Peer& other) {
    const void* there = other.Home();
    std::shared_ptr<EngineSession> s;
    {
        std::lock_guard lk(pm);
        s = session.lock();
    }
    if (s && there && there != s->transportThread.load(std::memory_order_relaxed)) s->moveTo = there;
}

void SioPeer::Keep(uint64_t offset, const std::string& text) {
    if (keptEnds.empty()) keptBase = offset;
    keptTexts += text;
    keptEnds.push_back(static_cast<uint32_t>(keptTexts.size()));
    keptBytes += text.size();
    bool over = false;
    while (KeptCount() > core.opt.RecoveryMaxPackets || keptBytes > core.opt.RecoveryMaxBytes) {
        const uint64_t oldest = keptBase + keptHead;
        if (oldest >= heldFrom) over = true;
        DropKeptBefore(oldest + 1);
    }
    if (over && held) {
        // Its client could no longer get all it missed: no use holding it.
        spdlog::warn("socket {}: missed more than the {} events kept for it; not recoverable", Id(), core.opt.RecoveryMaxPackets);
        net::post(core.ioc, [self = std::static_pointer_cast<SioPeer>(shared_from_this()), gen = holdGeneration] {
            if (self->EndHold(gen)) self->core.SocketGone(self, "missed events over the recovery cap");
        });
    }
}

void SioPeer::DropKeptBefore(uint64_t offset) {
    while (keptHead < keptEnds.size() && keptBase + keptHead < offset) {
        keptBytes -= KeptText(keptHead).size();
        ++keptHead;
    }
    if (keptHead == keptEnds.size()) {
        keptBase += keptHead;
        keptTexts.clear();
        keptEnds.clear();
        keptHead = 0;
        // Emptied at every pong: what a burst grew must not stay with the socket.
        if (keptTexts.capacity() > 4096) std::string().swap(keptTexts);
        if (keptEnds.capacity() > 64) std::vector<uint32_t>().swap(keptEnds);
    } else if (keptHead > 0 && ((keptHead > 16 && keptHead * 2 > keptEnds.size()) || keptEnds[keptHead - 1] > keptBytes)) {
        // Once the dropped outnumber the live, or outweigh them: a few large events gone
        // must not stay in memory behind a small one.
        const uint32_t cut = keptEnds[keptHead - 1];
        keptTexts.erase(0, cut);
        keptEnds.erase(keptEnds.begin(), keptEnds.begin() + static_cast<std::ptrdiff_t>(keptHead));
        for (auto& e : keptEnds) e -= cut;
        keptBase += keptHead;
        keptHead = 0;
    }
    firstKept = keptHead < keptEnds.size() ? keptBase + keptHead : nextOffset;
}

void SioPeer::MarkPing(const EngineSession& from) {
    std::lock_guard lk(pm);
    if (held || gone || session.lock().get() != &from) return;
    pingMark = nextOffset;
}

void SioPeer::PongCame(const EngineSession& from) {
    std::lock_guard lk(pm);
    const uint64_t mark = std::exchange(pingMark, 0);
    // Only the session that carried the ping: a client that came back on another one
    // proves nothing by the old one's pong.
    if (mark == 0 || held || gone || session.lock().get() != &from) return;
    DropKeptBefore(mark);
}

SioPeer::Detached SioPeer::Detach(const EngineSession& from, bool hold, uint64_t& generation) {
    std::lock_guard lk(pm);
    auto s = session.lock();
    if (gone || !s || s.get() != &from) return Detached::NotCarried;
    session.reset();
    if (!hold || pid.empty()) {
        gone = true;
        return Detached::Ended;
    }
    held = true;
    heldFrom = nextOffset;
    pingMark = 0;
    generation = ++holdGeneration;
    core.held.fetch_add(1);
    core.metrics.SocketsHeld.fetch_add(1, std::memory_order_relaxed);
    return Detached::Held;
}

uint64_t SioPeer::HoldGeneration() {
    std::lock_guard lk(pm);
    return holdGeneration;
}

void SioPeer::StartHoldTimer(std::chrono::milliseconds d, uint64_t generation) {
    // Its timer lives on the first I/O thread: every wait and cancel of it runs there.
    net::post(core.ioc, [self = std::static_pointer_cast<SioPeer>(shared_from_this()), d, generation] {
        std::lock_guard lk(self->pm);
        if (!self->held || self->holdGeneration != generation) return;
        self->holdTimer = std::make_unique<net::steady_timer>(self->core.ioc, d);
        self->holdTimer->async_wait([self, generation](beast::error_code ec) {
            if (ec) return;
            if (self->EndHold(generation)) self->core.SocketGone(self, "recovery window passed");
        });
    });
}

bool SioPeer::EndHold(uint64_t generation) {
    std::unique_ptr<net::steady_timer> timer;
    {
        std::lock_guard lk(pm);
        if (!held || gone || holdGeneration != generation) return false;
        held = false;
        gone = true;
        timer = std::move(holdTimer);
        // What it kept goes now: nothing of a held socket outlives its hold.
        std::string().swap(keptTexts);
        std::vector<uint32_t>().swap(keptEnds);
        keptHead = keptBytes = 0;
        core.held.fetch_sub(1);
        core.metrics.SocketsHeld.fetch_sub(1, std::memory_order_relaxed);
    }
    if (timer) net::post(core.ioc, [t = std::move(timer)] { t->cancel(); });
    return true;
}

bool SioPeer::Resume(const std::shared_ptr<EngineSession>& s, uint64_t offset, std::string answer,
                     std::shared_ptr<EngineSession>& previous) {
    std::unique_ptr<net::steady_timer> timer;
    bool overflow = false;
    {
        std::lock_guard lk(pm);
        if (gone || offset + 1 < firstKept || offset >= nextOffset) return false;
        previous = session.lock();
        session = s;
        pingMark = 0;
        if (held) {
            held = false;
            ++holdGeneration;
            timer = std::move(holdTimer);
            core.held.fetch_sub(1);
            core.metrics.SocketsHeld.fetch_sub(1, std::memory_order_relaxed);
        }
        std::vector<sio::EioPacket> packets;
        packets.push_back({sio::EioType::Message, {}});
        for (size_t i = keptHead; i < keptEnds.size(); ++i)
            if (keptBase + i > offset) packets.push_back({sio::EioType::Message, std::string(KeptText(i))});
        // The answer counts what follows it, so the client can tell what happened while it was
        // away from what happens now (standard clients ignore the field).
        if (!answer.empty() && answer.back() == '}') {
            answer.pop_back();
            answer += ",\"missed\":" + std::to_string(packets.size() - 1) + "}";
        }
        packets.front().Data = std::move(answer);
        overflow = !s->QueueAll(std::move(packets));
    }
    if (timer) net::post(core.ioc, [t = std::move(timer)] { t->cancel(); });
    if (overflow) s->Overflow();
    return true;
}

bool SioPeer::FirstTime(uint64_t id) {
    std::lock_guard lk(pm);
    if (lastAckId && id <= *lastAckId) return false;
    lastAckId = id;
    return true;
}

std::shared_ptr<SioPeer> EngineCore::FindByPid(const std::string& pid) {
    std::lock_guard lk(sessionsMutex);
    auto it = byPid.find(pid);
    return it == byPid.end() ? nullptr : it->second;
}

void EngineCore::DetachSocket(const std::shared_ptr<SioPeer>& peer, const EngineSession& from, bool recoverable,
                              std::string_view reason) {
    const bool hold = recoverable && opt.RecoveryWindow.count() > 0 && !stopping;
    uint64_t generation = 0;
    switch (peer->Detach(from, hold, generation)) {
    case SioPeer::Detached::NotCarried: return;
    case SioPeer::Detached::Ended: return SocketGone(peer, reason);
    case SioPeer::Detached::Held: break;
    }
    const auto d = std::min(handler.OnHeld(peer, opt.RecoveryWindow), opt.RecoveryWindow);
    if (d.count() <= 0) {
        if (peer->EndHold(generation)) SocketGone(peer, reason);
        return;
    }
    spdlog::debug("socket {} held for {} ms: {}", peer->Id(), d.count(), reason);
    peer->StartHoldTimer(d, generation);
}

void EngineCore::SocketGone(const std::shared_ptr<SioPeer>& peer, std::string_view reason) {
    if (!peer->Pid().empty()) {
        std::lock_guard lk(sessionsMutex);
        if (auto it = byPid.find(peer->Pid()); it != byPid.end() && it->second == peer) byPid.erase(it);
    }
    handler.OnDisconnect(peer, reason);
}

void EngineCore::EndHolds() {
    std::vector<std::shared_ptr<SioPeer>> all;
    {
        std::lock_guard lk(sessionsMutex);
        for (auto& [pid, peer] : byPid) all.push_back(peer);
    }
    for (auto& peer : all)
        if (peer->EndHold(peer->HoldGeneration())) SocketGone(peer, "server shutting down");
}

} // namespace capsa::server
