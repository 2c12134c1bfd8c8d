// One Engine.IO session, whichever transport carries it at the moment: the outbound
// queue, the heartbeat, the CONNECT deadline and the Socket.IO main namespace.
#pragma once

#include "server/AsyncSignal.h"
#include "server/EngineImpl.h"

#include "engine/net/sio/EngineIoPacket.h"
#include "engine/net/sio/SocketIoPacket.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace capsa::server {

// 20 characters of the URL-safe base64 alphabet from the system's random source.
std::string RandomId();

// One Socket.IO socket on the main namespace.
class SioPeer : public Peer {
public:
    SioPeer(std::string id, std::weak_ptr<EngineSession> s) : Peer(std::move(id)), session(std::move(s)) {}
    void SendPacket(std::string sioText) override;
    void Disconnect() override;

private:
    std::weak_ptr<EngineSession> session;
};

class EngineSession : public std::enable_shared_from_this<EngineSession> {
public:
    EngineSession(EngineServer::Impl& s, std::string id, bool websocket)
        : srv(s), Sid(std::move(id)), strand(net::make_strand(s.NextContext())), pingTimer(strand), connectTimer(strand),
          isWebSocket(websocket) {}

    EngineServer::Impl& srv;
    const std::string Sid;
    net::strand<net::io_context::executor_type> strand;   // the timers below
    net::steady_timer pingTimer;
    net::steady_timer connectTimer;
    AsyncSignal outSignal;
    std::atomic<bool> awaitingPong{false};

    std::mutex m;   // everything below
    bool isWebSocket;
    bool upgrading = false;
    bool closed = false;
    bool pollPending = false;
    bool postPending = false;
    std::deque<sio::EioPacket> out;
    size_t outBytes = 0;
    std::function<void()> abortTransport;
    std::shared_ptr<SioPeer> mainSocket;
    bool everConnected = false;

    std::mutex inMutex;   // one packet at a time through the decoder and the handler
    sio::SioDecoder decoder;

    void Start();
    bool IsClosed();
    // Carried by polling, with no upgrade to WebSocket under way.
    bool OnPolling();
    // An upgrade to WebSocket that did not finish: the session stays on polling.
    void EndUpgrade();
    // Queues a packet for the client; a client whose queue overflows is dropped.
    void Push(sio::EioPacket p);
    std::vector<sio::EioPacket> TakeAll();
    // `hard` also aborts the transport at once instead of letting it flush.
    void Close(std::string_view reason, bool hard = false);
    void Invalid(std::string_view why);
    // Input from whichever transport; packets of one session are handled in order.
    void OnPacket(const sio::EioPacket& p);

private:
    void OnSioPacket(sio::SioPacket packet);
    static net::awaitable<void> PingLoop(std::shared_ptr<EngineSession> self);
    static net::awaitable<void> ConnectDeadline(std::shared_ptr<EngineSession> self);
};

} // namespace capsa::server
