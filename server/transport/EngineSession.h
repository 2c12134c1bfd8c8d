// One Engine.IO session, whichever transport carries it at the moment: the outbound
// queue, the heartbeat, the CONNECT deadline and the Socket.IO main namespace.
#pragma once

#include "server/transport/AsyncSignal.h"
#include "server/transport/EngineCore.h"

#include "engine/net/sio/EngineIoPacket.h"
#include "engine/net/sio/SocketIoPacket.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace capsa::server {

// 20 characters of the URL-safe base64 alphabet from the system's random source.
std::string RandomId();

// One Socket.IO socket: one namespace of a session. With recovery on it numbers the
// events it sends and keeps the latest of them, so that a client whose connection dropped
// can come back to it: while held (no session carries it) it keeps what it is sent.
class SioPeer : public Peer, public std::enable_shared_from_this<SioPeer> {
public:
    SioPeer(EngineCore& c, std::string id, std::string nsp, std::weak_ptr<EngineSession> s, std::string privateId)
        : Peer(std::move(id), std::move(nsp)), core(c), pid(std::move(privateId)), session(std::move(s)) {}
    void SendPacket(std::string sioText) override;
    void SendBinaryPacket(std::string sioText, std::vector<std::string> attachments) override;
    void Disconnect() override;
    const void* Home() const override;
    void MoveNear(const Peer& other) override;

    // The private id a client presents to come back; empty with recovery off.
    const std::string& Pid() const { return pid; }

    enum class Detached { NotCarried, Held, Ended };
    // `from` ends: Held when the socket now waits for its client (`hold`, a pid and the
    // handler's say), Ended when it is gone, NotCarried when another session took it over.
    Detached Detach(const EngineSession& from, bool hold, uint64_t& generation);
    // Sets the hold's end; a late timer of an earlier hold finds another generation.
    void StartHoldTimer(std::chrono::milliseconds d, uint64_t generation);
    // Ends the hold `generation` if it still runs; true when the socket is now gone.
    bool EndHold(uint64_t generation);
    uint64_t HoldGeneration();
    // Carried by `s` from now on: queues `answer` and every kept event after `offset`, and
    // hands back the session that carried it (if any). False, with nothing changed, when
    // those events are no longer all kept.
    bool Resume(const std::shared_ptr<EngineSession>& s, uint64_t offset, std::string answer,
                std::shared_ptr<EngineSession>& previous);
    // An event with acknowledgement id `id` from the client: false when the socket handled
    // it already (sent again by a client that came back without its answer). Ids of one
    // socket only grow.
    bool FirstTime(uint64_t id);
    // The heartbeat of `from`, the session carrying it: a ping is about to be queued behind
    // every event sent so far, and its pong has come back. A pong proves the client read all
    // that was queued before the ping, so those events need no keeping for a recovery.
    void MarkPing(const EngineSession& from);
    void PongCame(const EngineSession& from);

private:
    void Keep(uint64_t offset, const std::string& text);   // with pm held
    void DropKeptBefore(uint64_t offset);                  // with pm held

    EngineCore& core;
    const std::string pid;
    mutable std::mutex pm;   // everything below
    std::weak_ptr<EngineSession> session;
    bool held = false;
    bool gone = false;
    uint64_t holdGeneration = 0;
    std::unique_ptr<net::steady_timer> holdTimer;
    uint64_t nextOffset = 1;
    uint64_t firstKept = 1;   // the oldest offset still kept (nextOffset when none)
    uint64_t heldFrom = 0;    // the first offset sent while held: its client surely missed it
    uint64_t pingMark = 0;    // events before this offset went out ahead of the unanswered ping (0: none)
    // The kept events back to back in one string (a held text each would cost its own
    // allocation): entry i, offset keptBase + i, ends at keptEnds[i]. Live from keptHead on.
    std::string keptTexts;
    std::vector<uint32_t> keptEnds;
    uint64_t keptBase = 1;
    size_t keptHead = 0;
    size_t keptBytes = 0;
    size_t KeptCount() const { return keptEnds.size() - keptHead; }
    std::string_view KeptText(size_t i) const {
        const size_t from = i == 0 ? 0 : keptEnds[i - 1];
        return std::string_view(keptTexts).substr(from, keptEnds[i] - from);
    }
    std::optional<uint64_t> lastAckId;   // of the client's events
};

class EngineSession : public std::enable_shared_from_this<EngineSession>, private IoThread::TurnEnd {
public:
    EngineSession(EngineCore& s, std::string id, bool websocket, net::io_context& home, std::string address)
        : srv(s), Sid(std::move(id)), Address(std::move(address)), executor(home.get_executor()), pingTimer(executor),
          connectTimer(std::make_unique<net::steady_timer>(executor)), transportThread(&home), isWebSocket(websocket) {}

    EngineCore& srv;
    const std::string Sid;
    const std::string Address;   // of the client that opened it
    net::io_context::executor_type executor;   // the home thread: the timers below, the WebSocket
    // Bound to the home context's own executor type: a smaller timer than one holding any executor.
    net::basic_waitable_timer<std::chrono::steady_clock, net::wait_traits<std::chrono::steady_clock>,
                              net::io_context::executor_type>
        pingTimer;
    std::unique_ptr<net::steady_timer> connectTimer;   // until the CONNECT (home thread only)
    AsyncSignal outSignal;
    std::atomic<const void*> transportThread;   // the thread of the transport carrying it now
    std::atomic<const void*> moveTo{nullptr};    // asked for: the WebSocket reader moves there
    std::atomic<bool> awaitingPong{false};
    std::atomic<bool> wakeDue{false};   // a turn's end will wake the transport's writer or poll
    std::atomic<uint16_t> faultCode{0};   // the WebSocket close code of a protocol fault
    mutable std::atomic<bool> mustRecover{false};   // let in past the cap: its CONNECT must take a socket back

    std::mutex m;   // everything below
    bool isWebSocket;
    bool upgrading = false;
    // The probe was answered: every poll until the upgrade ends is answered at once with a
    // noop, so the client can pause polling whichever poll it is waiting on.
    bool probed = false;
    bool closed = false;
    bool clientClosed = false;   // by the client's close packet
    bool pollPending = false;
    bool postPending = false;
    std::vector<sio::EioPacket> out;   // a vector: an empty deque still holds half a kilobyte
    size_t outBytes = 0;
    std::function<void()> abortTransport;
    std::map<std::string, std::shared_ptr<SioPeer>, std::less<>> sockets;   // by namespace
    bool everConnected = false;

    std::mutex inMutex;   // one packet at a time through the decoder and the handler
    std::unique_ptr<sio::SioDecoder> decoder;   // while a packet is being decoded: idle sessions hold none

    void Start();
    bool IsClosed();
    // Carried by polling, with no upgrade to WebSocket under way.
    bool OnPolling();
    // An upgrade to WebSocket that did not finish: the session stays on polling.
    void EndUpgrade();
    // Queues a packet for the client; a client whose queue overflows is dropped.
    void Push(sio::EioPacket p);
    // Queues packets back to back, nothing of another sender between them.
    void PushAll(std::vector<sio::EioPacket> packets);
    // The same without the drop: false when the queue is full (the caller then calls
    // Overflow, with none of its own locks held).
    bool Queue(sio::EioPacket p);
    bool QueueAll(std::vector<sio::EioPacket> packets);
    void Overflow();
    std::vector<sio::EioPacket> TakeAll();
    // The same into `into` (emptied first), which lends its room to the next packets.
    void TakeAll(std::vector<sio::EioPacket>& into);
    // `hard` also aborts the transport at once instead of letting it flush. `recoverable`:
    // the connection was lost rather than ended, its sockets are held for their client.
    void Close(std::string_view reason, bool hard = false, bool recoverable = false);
    // Gives up `peer` to a session that took it over; false when it no longer carried it.
    bool Release(const SioPeer& peer);
    // A protocol fault: counted, logged and closed (`hard` as for Close). A WebSocket gets
    // its close frame with `wsCode` first (1002 protocol error, 1007 invalid data, 1008 policy).
    void Invalid(std::string_view why, bool hard = true, uint16_t wsCode = 1002);
    // Input from whichever transport; packets of one session are handled in order.
    void OnPacket(const sio::EioPacket& p);
    // The same for a Message packet's text (what follows its type), unwrapped.
    void OnMessageText(std::string_view text);

private:
    // After a packet is queued. On an I/O thread the wake waits for the end of its turn:
    // everything the turn queues for this client then leaves in one write or one poll
    // answer, and another thread is woken once for it, not once per packet.
    void WakeTransport();
    void AtTurnEnd() override;
    void Handle(const sio::EioPacket& p);   // with inMutex held, as the two below
    void MessageText(std::string_view text);
    void OnSioPacket(sio::SioPacket packet);
    // A CONNECT that presents `pid`: true when the socket came back with what it missed.
    bool Recover(const std::string& nsp, const Json& auth);
    // On the home thread: the heartbeat (ping, then the pong due) and the CONNECT deadline.
    void AwaitPingDue();
    std::vector<std::shared_ptr<SioPeer>> Carried();   // its sockets, copied out of `m`
    void AwaitConnectDeadline();
    void EndConnectTimer();
};

} // namespace capsa::server
