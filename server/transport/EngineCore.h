// What the transport files share: the server's state behind EngineServer. One
// io_context per I/O thread; sessions in one table.
#pragma once

#include "server/transport/Asio.h"
#include "server/transport/EngineOptions.h"
#include "server/transport/HttpRoutes.h"
#include "server/game/Metrics.h"
#include "server/game/Peer.h"
#include "server/transport/HttpResponse.h"
#include "server/transport/HttpTarget.h"
#include "server/transport/IoThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace capsa::server {

class EngineSession;
class SioPeer;
struct EngineCore;
struct RawWebSocket;

// One open TCP connection, counted in the total and under its address while the coroutine
// that owns this lives (also when it is destroyed without ever running).
class ConnectionCount {
public:
    // `slotTaken`: the accept loop already counted the address's slot.
    ConnectionCount(EngineCore& server, std::string address, bool slotTaken);
    ConnectionCount(ConnectionCount&& o) noexcept : srv(std::exchange(o.srv, nullptr)), address(std::move(o.address)) {}
    ConnectionCount& operator=(ConnectionCount&&) = delete;
    ~ConnectionCount();

private:
    EngineCore* srv;
    std::string address;
};

struct EngineCore : std::enable_shared_from_this<EngineCore> {
    EngineCore(EngineOptions o, SocketHandler& h, Metrics& mt, HttpRoutes r)
        : opt(std::move(o)), handler(h), metrics(mt), routes(std::move(r)), pool(MakePool(opt.Threads)),
          ioc(*pool.front()), acceptor(ioc), signals(ioc) {}

    // One single-threaded io_context per I/O thread: Asio's shared scheduler becomes the
    // bottleneck long before the cores do. A connection lives wholly on one of them: its
    // socket, its session's timers and its writer; no strands.
    static std::vector<std::unique_ptr<IoThread>> MakePool(int threads) {
        int n = threads > 0 ? threads : DefaultThreads;
        std::vector<std::unique_ptr<IoThread>> v;
        for (int i = 0; i < n; ++i) v.push_back(std::make_unique<IoThread>());
        return v;
    }
    // The I/O thread that runs `ex`'s handlers: every executor here is one of the pool's.
    static IoThread& ThreadOf(const net::any_io_executor& ex) {
        return static_cast<IoThread&>(net::query(ex, net::execution::context));
    }
    // Handlers left in one context may own sockets of another: shut every context's
    // services down before any of them is destroyed.
    ~EngineCore() {
        for (auto& c : pool) c->Shutdown();
    }
    net::io_context& NextContext() { return *pool[nextContext.fetch_add(1, std::memory_order_relaxed) % pool.size()]; }

    EngineOptions opt;
    SocketHandler& handler;
    Metrics& metrics;
    HttpRoutes routes;
    std::vector<std::unique_ptr<IoThread>> pool;
    std::atomic<size_t> nextContext{0};
    net::io_context& ioc;   // the first of the pool: listener, signals, shutdown
    tcp::acceptor acceptor;
    net::signal_set signals;
    std::unique_ptr<ssl::context> tls;   // with --tls-cert: loaded by Listen()
    std::atomic<bool> stopping{false};
    std::atomic<size_t> tcpConnections{0};
    std::atomic<size_t> overCap{0};         // connections past the caps, being answered
    std::atomic<size_t> healthReserved{0};  // of the health reserve, in use

    std::mutex sessionsMutex;   // never held across a suspension; guards the three below
    std::unordered_map<std::string, std::shared_ptr<EngineSession>> sessions;
    struct AddressUse {
        size_t Sessions = 0;
        size_t Pending = 0;   // no Socket.IO CONNECT yet
    };
    std::unordered_map<std::string, AddressUse> byAddress;
    std::unordered_map<std::string, size_t> tcpByAddress;
    // Sockets a client may come back to, by private id: carried or held.
    std::unordered_map<std::string, std::shared_ptr<SioPeer>> byPid;
    std::atomic<size_t> held{0};   // sockets held for their client; they count as connections

    std::shared_ptr<SioPeer> FindByPid(const std::string& pid);
    // `from` no longer carries `peer`: held for its client (`recoverable`) or gone.
    void DetachSocket(const std::shared_ptr<SioPeer>& peer, const EngineSession& from, bool recoverable,
                      std::string_view reason);
    // The socket ended for good: forgotten here and the handler told, once.
    void SocketGone(const std::shared_ptr<SioPeer>& peer, std::string_view reason);
    // At shutdown: no client comes back to a stopped server.
    void EndHolds();

    size_t mustRecover = 0;   // sessions let in past the cap that have not taken a socket back yet
    enum class Admission { Ok, Full, AddressLimit, OnlyToRecover };
    // Checked in this order: the address's own limits, then the server's cap.
    Admission Admit(const std::string& address);   // call with sessionsMutex held
    // Null (with the reason in `refused`) when the server is full or stopping.
    // The session lives on `home`, the thread of the connection that opened it.
    std::shared_ptr<EngineSession> CreateSession(bool websocket, net::io_context& home, const std::string& address,
                                                 Admission& refused);
    std::shared_ptr<EngineSession> FindSession(const std::string& sid);
    void RemoveSession(const EngineSession& s, bool wasPending);
    // `recovered`: it took a held socket back.
    void SessionConnected(const EngineSession& s, bool recovered);
    // TCP connections of one address (two per polling session, and some slack).
    bool TakeTcpSlot(const std::string& address);
    void AddTcpSlot(const std::string& address);   // past the limit: a connection changing hands
    void ReleaseTcpSlot(const std::string& address);
    // The answer to a handshake that Admit refused.
    static Response Refusal(const Request& req, Admission why);

    // The client's address for limits and routes: the peer's, or the one a trusted balancer
    // forwards.
    std::string ClientOf(const Request& req, const std::string& peer) const;
    net::awaitable<void> Accept();
    net::awaitable<void> HttpConnection(tcp::socket socket, std::string remote);   // Accept took remote's slot
    // What comes before HTTP: a trusted balancer's PROXY header (read into `buffer` and taken
    // out, `remote` then names its client). False: the connection is to be closed.
    net::awaitable<bool> ReadProxyHeader(beast::tcp_stream& stream, beast::flat_buffer& buffer, std::string& remote,
                                         std::chrono::milliseconds timeout);
    // The server's side of the TLS handshake, with what was read ahead in `buffer`; false:
    // the connection is to be closed.
    net::awaitable<bool> TlsHandshake(TlsStream& stream, beast::flat_buffer& buffer, const std::string& remote,
                                      std::chrono::milliseconds timeout);
    // Requests in turn, over TCP or TLS; `remote` is the client (or its trusted balancer).
    template <class Stream>
    net::awaitable<void> ServeHttp(Stream& stream, beast::flat_buffer& buffer, const std::string& remote);
    // A connection past the TCP caps: one request, answered 503 (429 when `addressFull`), or
    // /healthz and /metrics when `health`; then closed. Holds a count in `held`.
    net::awaitable<void> OverCapConnection(tcp::socket socket, std::string remote, bool addressFull, bool health,
                                           std::atomic<size_t>& held);
    template <class Stream>
    net::awaitable<void> AnswerOverCap(Stream& stream, beast::flat_buffer& buffer, const std::string& remote,
                                       bool addressFull, bool health);
    // May see /healthz and /metrics past the caps: the configured addresses, else loopback.
    bool HealthChecker(const std::string& address) const;
    Response PlainRoute(const Request& req, const Target& target, const std::string& remote);
    // Both belong to the awaiting HttpConnection, which outlives the call; by reference
    // so that setting up the coroutine cannot throw (GCC 12 then sees a false new/delete
    // mismatch in it).
    template <class Stream>
    net::awaitable<void> WebSocket(Stream& stream, Request& req, const std::string& remote);
    // The HTTP answer that refuses a WebSocket handshake, if any; sets `s` (marked as
    // upgrading) when the request upgrades a polling session.
    // `refuseAfterAccept`: the handshake is answered and the WebSocket then closed.
    std::optional<Response> CheckWebSocketRequest(const Request& req, const std::string& address,
                                                  std::shared_ptr<EngineSession>& s, bool& refuseAfterAccept);
    net::awaitable<bool> UpgradeFromPolling(std::shared_ptr<RawWebSocket> conn, std::shared_ptr<EngineSession> s);
    net::awaitable<void> ServeWebSocket(std::shared_ptr<RawWebSocket> conn, std::shared_ptr<EngineSession> s,
                                        ConnectionCount count);
    // Carries the connection on from the thread `there` (asked for by the game, see
    // Peer::MoveNear): the writer stops after what it is writing, the socket changes hands
    // with what was read and not handled yet, and a reader and a writer go on there. False
    // when it stays where it is.
    net::awaitable<bool> MoveConnection(std::shared_ptr<RawWebSocket> conn, std::shared_ptr<EngineSession> s,
                                        const void* there, ConnectionCount& count);
    // Started once per connection (and again after a move); runs until the connection ends.
    void WebSocketWriter(std::shared_ptr<RawWebSocket> conn, std::shared_ptr<EngineSession> s);
    net::awaitable<void> WebSocketClose(std::shared_ptr<RawWebSocket> conn);
    // `socket` carries the request; a pending poll watches it. `remote` as for ServeHttp.
    net::awaitable<Response> EngineRequest(const Request& req, const Target& target, tcp::socket& socket,
                                           const std::string& remote);
    net::awaitable<void> StopSoon();
    std::chrono::milliseconds IdleLimit() const { return opt.PingInterval + opt.PingTimeout + opt.HandshakeTimeout; }
};

} // namespace capsa::server
