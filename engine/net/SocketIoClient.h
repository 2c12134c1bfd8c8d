// A socket.io client (Socket.IO v5 over Engine.IO v4, WebSocket transport only) on the shared
// codec. It connects and reads on a network thread of its own and reconnects by itself with
// the backoff of standard clients, presenting the private id and last offset a recovering
// server gave it, so that it gets its socket back with the events it missed. Server events and acknowledgements are queued under a lock
// and handed to their handlers by Dispatch(), which the game calls once per frame on the main
// thread, in arrival order. Only the open and close callbacks run on the network thread.
// Beast stays inside the .cpp: this header is included widely.
#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Net {

using Json = nlohmann::ordered_json;

struct SocketIoClientOptions {
    // "host" or "host:port" (port 80 when absent), "ws://" or "http://" before it the same;
    // "wss://host[:port]" or "https://host[:port]" over TLS (port 443 when absent), the server's
    // certificate checked against the system's store or CaFile().
    std::string Address;
    std::string Path = "/socket.io/?EIO=4&transport=websocket";
    std::string LocalAddress;                              // an IP to connect from; empty: any
    double ReconnectDelay = 1.0;                           // seconds, doubled per failed attempt
    double ReconnectDelayMax = 5.0;
    // While eager (SetEager): the first retry after a loss at once, then from this delay up
    // to EagerDelayMax.
    double EagerDelay = 0.25;
    double EagerDelayMax = 2.0;
    size_t MaxKept = 256;                                  // EmitQueued events held until answered
    double RandomizationFactor = 0.5;                      // +-50 % jitter
    double ConnectTimeout = 20.0;                          // TCP, WebSocket and socket.io handshakes
    bool Reconnect = true;
    size_t MaxMessage = 1 << 20;                           // bytes of one received frame
    // Bounds on what a server can make the client hold: events received and not yet
    // dispatched, and acknowledgements awaited. Past them the oldest goes, with a log line.
    size_t MaxQueued = 4096;
    size_t MaxPendingAcks = 256;
};

// The wait before reconnection attempt `attempt` (0 for the first after a loss): the delay
// doubled per attempt, moved by up to +-factor of itself, capped at the maximum. `random01`
// and `randomSide` are uniform in [0, 1).
double ReconnectBackoff(int attempt, double delay, double delayMax, double factor, double random01, double randomSide);

// The node a cluster's session id names ("n1" of "n1.abc"): sent back as `node=` when the client
// returns for its held socket, so a balancer brings it to that node. Empty when the id names
// none or the name is not plain letters, digits, '-' and '_' (at most 32).
std::string NodeKey(std::string_view engineSid);

// Host and port of the address, or empty when it has no host or a bad port.
struct WsAddress {
    std::string Host;
    std::string Port;
    bool Tls = false;
};
std::optional<WsAddress> ParseServerAddress(std::string_view address);

// What the game needs of a socket.io client; tests put a scripted one in its place.
class ISocketIo {
public:
    using Handler = std::function<void(const Json& body)>;
    virtual ~ISocketIo() = default;
    // Network thread (or the test's): the namespace was joined with this sid / the link was lost.
    std::function<void(const std::string& sid)> OnOpen;
    std::function<void()> OnClose;

    virtual void Connect() = 0;
    virtual void On(const std::string& event, Handler handler) = 0;
    virtual void Emit(std::string_view event) = 0;
    virtual void Emit(std::string_view event, const Json& body) = 0;
    virtual void Dispatch() = 0;
    virtual bool IsConnected() const = 0;
    virtual std::string Sid() const = 0;
    virtual void SetAuth(Json auth) = 0;
    // Drops the open connection so the next one presents the current auth; a no-op by default.
    virtual void Reconnect() {}
    // Emits with an acknowledgement id; `callback` gets the server's answer. Without an open
    // connection (or a client that cannot acknowledge) it is dropped and never called.
    virtual void EmitWithAck(std::string_view event, const Json& body, std::function<void(const Json& args)> callback) {
        (void)callback;
        Emit(event, body);
    }
    // Sent now, or, while the connection is down, once it is back with the same socket
    // (recovered), in order; kept until the server answers it and sent again after a
    // recovery until then (the server drops what it already took); dropped when the server
    // gave a new socket instead. `answered`, when given, gets the server's answer on the main
    // thread (never called when the event is dropped).
    virtual void EmitQueued(std::string_view event, const Json& body,
                            std::function<void(const Json& args)> answered = {}) {
        (void)answered;
        Emit(event, body);
    }
    // True when the last connection took the earlier socket back (same sid, rooms and the
    // events missed meanwhile).
    virtual bool Recovered() const { return false; }
    // True while Dispatch runs the handlers of an event the server kept for this socket while
    // its connection was down and sent at its recovery.
    virtual bool Missed() const { return false; }
    // Eager: a lost connection is retried at once, then on a short backoff (during a match).
    virtual void SetEager(bool /*eager*/) {}
};

class SocketIoClient : public ISocketIo {
public:
    // Handed to handlers of events that the server sent with an acknowledgement id.
    using AckReply = std::function<void(const Json& args)>;
    using AckHandler = std::function<void(const Json& body, const AckReply& reply)>;
    using AckCallback = std::function<void(const Json& args)>;

    explicit SocketIoClient(SocketIoClientOptions options);
    ~SocketIoClient();  // closes the connection and joins the network thread
    SocketIoClient(const SocketIoClient&) = delete;
    SocketIoClient& operator=(const SocketIoClient&) = delete;

    // Starts the network thread; it connects at once. Call once.
    void Connect() override;
    // Stops reconnecting, closes the connection and joins the thread (Close() again is a no-op).
    void Close();

    // The CONNECT packet's auth payload, read at every (re)connection; null: none sent.
    void SetAuth(Json auth) override;
    void Reconnect() override;

    // Main thread only. Handlers stay for the life of the client; several per event run in
    // registration order. The body is the event's first argument (null when it has none).
    // "connect" handlers receive the data of each CONNECT answer ({"sid": ..., and what the
    // server adds}), before the events that follow it.
    void On(const std::string& event, Handler handler) override;
    void OnWithAck(const std::string& event, AckHandler handler);

    // Main thread. Dropped while not connected (nothing is buffered).
    void Emit(std::string_view event) override;
    void Emit(std::string_view event, const Json& body) override;
    void EmitWithAck(std::string_view event, const Json& body, AckCallback callback) override;
    void EmitQueued(std::string_view event, const Json& body, AckCallback answered = {}) override;
    bool Recovered() const override { return recovered.load(); }
    bool Missed() const override { return dispatchingMissed; }
    void SetEager(bool on) override { eager = on; }

    // Main thread: runs the handlers of everything received since the last call. Awaited
    // acknowledgements of a connection that is gone are dropped here (never called).
    void Dispatch() override;

    bool IsConnected() const override { return connected.load(); }
    std::string Sid() const override;
    // Successful namespace connections so far (1 after the first open).
    int OpenCount() const { return opens.load(); }
    // Why the last connection attempt failed, when it says more than a lost link (a refused
    // certificate); empty once a connection opens.
    std::string LastError() const;

private:
    struct Incoming {
        bool IsAck = false;
        std::string Event;
        Json Args = Json::array();     // every argument after the event name
        std::optional<uint64_t> AckId;
        bool Missed = false;           // kept by the server while we were away
    };
    struct PendingAck {
        int Session = 0;               // OpenCount when it was sent: its connection
        AckCallback Callback;
    };
    class Network;

    void emitText(std::string text);
    // Network thread, under `lock`: queued for Dispatch within the bound.
    void queue(Incoming in);

    SocketIoClientOptions options;
    std::unique_ptr<Network> network;

    mutable std::mutex lock;           // guards inbox, sid, auth and lastError
    std::vector<Incoming> inbox;
    size_t droppedIncoming = 0;        // since the last Dispatch, for its log line
    std::string sid;
    Json auth;
    std::string lastError;
    std::atomic<bool> connected{false};
    std::atomic<bool> recovered{false};
    std::atomic<bool> eager{false};
    std::atomic<int> opens{0};

    std::map<std::string, std::vector<AckHandler>, std::less<>> handlers;  // main thread
    std::map<uint64_t, PendingAck> pendingAcks;                              // main thread
    std::map<uint64_t, AckCallback> keptAcks;   // main thread: EmitQueued answers awaited
    bool dispatchingMissed = false;                                          // main thread
    uint64_t nextAckId = 0;
};

}  // namespace Engine::Net
