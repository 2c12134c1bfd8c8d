// What the transport files share: the server's state behind EngineServer. One
// io_context per I/O thread; sessions in one table.
#pragma once

#include "server/Asio.h"
#include "server/EngineServer.h"
#include "server/HttpResponse.h"
#include "server/HttpTarget.h"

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
struct RawWebSocket;

struct EngineServer::Impl : std::enable_shared_from_this<EngineServer::Impl> {
    Impl(EngineOptions o, SocketHandler& h, Metrics& mt, HttpRoutes r)
        : opt(std::move(o)), handler(h), metrics(mt), routes(std::move(r)), pool(MakePool(opt.Threads)),
          ioc(*pool.front()), acceptor(ioc), signals(ioc) {}

    // One single-threaded io_context per I/O thread: Asio's shared scheduler becomes the
    // bottleneck long before the cores do. A connection lives on one of them.
    struct Context : net::io_context {
        Context() : net::io_context(1) {}
        void Shutdown() { shutdown(); }
    };
    static std::vector<std::unique_ptr<Context>> MakePool(int threads) {
        int n = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        std::vector<std::unique_ptr<Context>> v;
        for (int i = 0; i < n; ++i) v.push_back(std::make_unique<Context>());
        return v;
    }
    // Handlers left in one context may own sockets of another: shut every context's
    // services down before any of them is destroyed.
    ~Impl() {
        for (auto& c : pool) c->Shutdown();
    }
    net::io_context& NextContext() { return *pool[nextContext.fetch_add(1, std::memory_order_relaxed) % pool.size()]; }

    EngineOptions opt;
    SocketHandler& handler;
    Metrics& metrics;
    HttpRoutes routes;
    std::vector<std::unique_ptr<Context>> pool;
    std::atomic<size_t> nextContext{0};
    net::io_context& ioc;   // the first of the pool: listener, signals, shutdown
    tcp::acceptor acceptor;
    net::signal_set signals;
    std::atomic<bool> stopping{false};
    std::atomic<size_t> tcpConnections{0};

    std::mutex sessionsMutex;   // never held across a suspension
    std::unordered_map<std::string, std::shared_ptr<EngineSession>> sessions;

    // Null when the server is full or stopping.
    std::shared_ptr<EngineSession> CreateSession(bool websocket);
    std::shared_ptr<EngineSession> FindSession(const std::string& sid);
    void RemoveSession(const std::string& sid);

    net::awaitable<void> Accept();
    net::awaitable<void> HttpConnection(tcp::socket socket);
    Response PlainRoute(const Request& req, const Target& target, const std::string& remote);
    // Both belong to the awaiting HttpConnection, which outlives the call; by reference
    // so that setting up the coroutine cannot throw (GCC 12 then sees a false new/delete
    // mismatch in it).
    net::awaitable<void> WebSocket(beast::tcp_stream& stream, Request& req);
    // The HTTP answer that refuses a WebSocket handshake, if any; sets `s` (marked as
    // upgrading) when the request upgrades a polling session.
    std::optional<Response> CheckWebSocketRequest(const Request& req, std::shared_ptr<EngineSession>& s);
    net::awaitable<bool> UpgradeFromPolling(std::shared_ptr<RawWebSocket> conn, std::shared_ptr<EngineSession> s);
    net::awaitable<void> ServeWebSocket(std::shared_ptr<RawWebSocket> conn, std::shared_ptr<EngineSession> s);
    net::awaitable<void> WebSocketWriter(std::shared_ptr<RawWebSocket> conn, std::shared_ptr<EngineSession> s);
    // `socket` carries the request; a pending poll watches it.
    net::awaitable<Response> EngineRequest(const Request& req, const Target& target, tcp::socket& socket);
    net::awaitable<void> StopSoon();
    std::chrono::milliseconds IdleLimit() const { return opt.PingInterval + opt.PingTimeout + opt.HandshakeTimeout; }
};

} // namespace capsa::server
