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

// One Socket.IO socket: one namespace of a session.
class SioPeer : public Peer {
public:
    SioPeer(std::string id, std::string nsp, std::weak_ptr<EngineSession> s)
        : Peer(std::move(id), std::move(nsp)), session(std::move(s)) {}
    void SendPacket(std::string sioText) override;
    void SendBinaryPacket(std::string sioText, std::vector<std::string> attachments) override;
    void Disconnect() override;
    const void* Home() const override;
    void MoveNear(const Peer& other) override;

private:
    std::weak_ptr<EngineSession> session;
};

class EngineSession : public std::enable_shared_from_this<EngineSession> {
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
    std::atomic<uint16_t> faultCode{0};   // the WebSocket close code of a protocol fault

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
    std::vector<sio::EioPacket> TakeAll();
    // The same into `into` (emptied first), which lends its room to the next packets.
    void TakeAll(std::vector<sio::EioPacket>& into);
    // `hard` also aborts the transport at once instead of letting it flush.
    void Close(std::string_view reason, bool hard = false);
    // A protocol fault: counted, logged and closed (`hard` as for Close). A WebSocket gets
    // its close frame with `wsCode` first (1002 protocol error, 1007 invalid data, 1008 policy).
    void Invalid(std::string_view why, bool hard = true, uint16_t wsCode = 1002);
    // Input from whichever transport; packets of one session are handled in order.
    void OnPacket(const sio::EioPacket& p);
    // The same for a Message packet's text (what follows its type), unwrapped.
    void OnMessageText(std::string_view text);

private:
    void Handle(const sio::EioPacket& p);   // with inMutex held, as the two below
    void MessageText(std::string_view text);
    void OnSioPacket(sio::SioPacket packet);
    void Overflow();
    // On the home thread: the heartbeat (ping, then the pong due) and the CONNECT deadline.
    void AwaitPingDue();
    void AwaitConnectDeadline();
    void EndConnectTimer();
};

} // namespace capsa::server
