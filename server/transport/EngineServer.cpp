/*
 * Accepts TCP connections, applies the caps on connections and sessions, and starts and stops the
 * I/O threads. Accept charges a connection to its address and to the server, then spawns
 * HttpConnection, or OverCapConnection for a short refusal when a cap is reached. Sessions are
 * admitted separately by CreateSession, and their counts are given back through SessionConnected
 * and RemoveSession. The session map and the per-address counts share sessionsMutex, while the
 * totals are atomics. Listen must come before Run, which blocks until the contexts are stopped;
 * Stop closes the listener and the sessions, and StopSoon then ends the contexts.
 */
#include "server/transport/EngineServer.h"

#include "server/transport/EngineCore.h"
#include "server/transport/EngineSession.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <unistd.h>

namespace capsa::server {

// Needs sessionsMutex held, because it reads the maps and CreateSession acts on the verdict under
// the same lock. The address check comes first, so a client over its own limit hears 429 even when
// the server is full.
EngineCore::Admission EngineCore::Admit(const std::string& address) {
    if (auto it = byAddress.find(address); it != byAddress.end()) {
        if (it->second.Sessions >= opt.MaxPerAddress || it->second.Pending >= opt.MaxPendingPerAddress)
            return Admission::AddressLimit;
    }
    // Read under the lock: Stop sets the flag before it locks to copy the sessions, so a new
    // session is either in that copy or refused here.
    if (stopping) return Admission::Full;
    // Held sockets count as connections; past the cap only as many as are held may come in,
    // each to take one back (EngineSession::mustRecover).
    if (sessions.size() - mustRecover + held.load() < opt.MaxConnections) return Admission::Ok;
    // With MaxConnections 10000, 9990 sessions and 10 held sockets, the sum is 10000 and a
    // newcomer may come in just to recover. It then counts in both sessions.size() and
    // mustRecover, so the sum stays at 10000 until ten such sessions are waiting and the answer
    // becomes Full.
    return mustRecover < held.load() ? Admission::OnlyToRecover : Admission::Full;
}

Response EngineCore::Refusal(const Request& req, Admission why) {
    if (why == Admission::AddressLimit)
        return MakeResponse(req, http::status::too_many_requests, "too many connections from this address\n", "text/plain");
    return MakeResponse(req, http::status::service_unavailable, "server full\n", "text/plain");
}

// Returns null with the reason in `refused`; on success `refused` is Ok, also for a session let in
// only to recover, which carries that condition in its own mustRecover flag.
std::shared_ptr<EngineSession> EngineCore::CreateSession(bool websocket, net::io_context& home,
                                                                 const std::string& address, Admission& refused) {
    auto s = std::make_shared<EngineSession>(*this, opt.SidPrefix + RandomId(), websocket, home, address);
    {
        // The check and the insertion are one step under the lock; apart, two handshakes could
        // both take the last place.
        std::lock_guard lk(sessionsMutex);
        refused = Admit(address);
        if (refused == Admission::OnlyToRecover) {
            s->mustRecover = true;
            ++mustRecover;
            refused = Admission::Ok;
        }
        if (refused != Admission::Ok) return nullptr;
        sessions.emplace(s->Sid, s);
        // A session counts as pending from its creation until SessionConnected, or until
        // RemoveSession if it never got that far.
        auto& use = byAddress[address];
        ++use.Sessions;
        ++use.Pending;
    }
    metrics.Connections.fetch_add(1, std::memory_order_relaxed);
    metrics.ConnectionsTotal.fetch_add(1, std::memory_order_relaxed);
    // Started after the lock is released and once a shared_ptr owns the session, which Start needs
    // for shared_from_this.
    s->Start();
    return s;
}

std::shared_ptr<EngineSession> EngineCore::FindSession(const std::string& sid) {
    std::lock_guard lk(sessionsMutex);
    auto it = sessions.find(sid);
    return it == sessions.end() ? nullptr : it->second;
}

// Runs once per session, since EngineSession::Close calls it behind its closed flag. wasPending
// tells whether the session still has its Pending count; a connected one gives that back in
// SessionConnected.
void EngineCore::RemoveSession(const EngineSession& s, bool wasPending) {
    std::lock_guard lk(sessionsMutex);
    sessions.erase(s.Sid);
    // The exchange lets either this or SessionConnected take the session out of mustRecover, but
    // not both, so the unsigned subtraction in Admit cannot go below zero.
    if (s.mustRecover.exchange(false)) --mustRecover;
    auto it = byAddress.find(s.Address);
    if (it == byAddress.end()) return;
    --it->second.Sessions;
    if (wasPending) --it->second.Pending;
    // Dropping the entry at zero keeps the map no larger than the number of addresses with
    // sessions.
    if (it->second.Sessions == 0) byAddress.erase(it);
}

void EngineCore::SessionConnected(const EngineSession& s, bool recovered) {
    std::lock_guard lk(sessionsMutex);
    if (recovered && s.mustRecover.exchange(false)) --mustRecover;
    // The session may have been closed and removed just before this call, so the address entry may
    // be gone already.
    if (auto it = byAddress.find(s.Address); it != byAddress.end() && it->second.Pending > 0) --it->second.Pending;
}

// Counts the connection when it returns true; the count must then be given back through
// ReleaseTcpSlot. With MaxPerAddress 256 the limit is 528 connections, two for each session and 16
// to spare.
bool EngineCore::TakeTcpSlot(const std::string& address) {
    std::lock_guard lk(sessionsMutex);
    auto& n = tcpByAddress[address];
    // A trusted balancer carries everyone's connections; its clients are counted by session.
    if (n >= 2 * opt.MaxPerAddress + 16 && !opt.Proxies.Trusts(address)) return false;
    ++n;
    return true;
}

void EngineCore::AddTcpSlot(const std::string& address) {
    std::lock_guard lk(sessionsMutex);
    ++tcpByAddress[address];
}

// slotTaken says that the address was already counted, as Accept does through TakeTcpSlot;
// otherwise the slot is added here without a limit check. Either way the destructor gives back one
// slot and one from the total.
ConnectionCount::ConnectionCount(EngineCore& server, std::string a, bool slotTaken)
    : srv(&server), address(std::move(a)) {
    srv->tcpConnections.fetch_add(1);
    if (!slotTaken) srv->AddTcpSlot(address);
}

ConnectionCount::~ConnectionCount() {
    if (!srv) return;
    srv->tcpConnections.fetch_sub(1);
    srv->ReleaseTcpSlot(address);
}

void EngineCore::ReleaseTcpSlot(const std::string& address) {
    std::lock_guard lk(sessionsMutex);
    auto it = tcpByAddress.find(address);
    if (it != tcpByAddress.end() && --it->second == 0) tcpByAddress.erase(it);
}

// One coroutine accepts for the whole server. Holding `self` keeps the core alive across every
// suspension.
net::awaitable<void> EngineCore::Accept() {
    auto self = shared_from_this();
    for (;;) {
        // The socket is tied to its I/O context before the accept, so everything later spawned on
        // its executor runs there.
        tcp::socket socket(NextContext());
        beast::error_code ec;
        co_await acceptor.async_accept(socket, net::redirect_error(net::use_awaitable, ec));
        if (stopping) co_return;
        if (ec) {
            if (ec == net::error::operation_aborted) co_return;
            spdlog::warn("accept: {}", ec.message());
            continue;
        }
        // Polling clients hold two connections per session. One address first, then everyone.
        std::string address = socket.remote_endpoint(ec).address().to_string();
        // The peer may have gone between the accept and this query; without an address there is
        // nothing to count it under, so it is dropped before a slot is taken.
        if (ec) {
            socket.close(ec);
            continue;
        }
        const bool addressFull = !TakeTcpSlot(address);
        // Looked at only when the address slot was granted, so the release below always matches a
        // slot taken above. With MaxConnections 10000 the limit is 20016.
        const bool serverFull = !addressFull && tcpConnections.load() >= 2 * opt.MaxConnections + 16;
        if (serverFull) ReleaseTcpSlot(address);
        if (addressFull || serverFull) {
            // Answered while there is room to; past that, closed. The reserve is for health checks.
            std::atomic<size_t>* held = nullptr;
            bool health = false;
            // fetch_add returns the count before this connection: with OverCapAnswers 64, values 0
            // to 63 are let in, and the next sees 64 and gives its count back. Adding first keeps
            // the check and the claim one step.
            if (overCap.fetch_add(1) < opt.OverCapAnswers) {
                held = &overCap;
            } else {
                overCap.fetch_sub(1);
                if (HealthChecker(address) && healthReserved.fetch_add(1) < opt.HealthReserve) held = &healthReserved;
                else if (HealthChecker(address)) healthReserved.fetch_sub(1);
                health = held != nullptr;
            }
            if (!held) {
                socket.close(ec);
                continue;
            }
            // A health checker that found room in the ordinary share may use the health routes as
            // well.
            health = health || HealthChecker(address);
            auto ex = socket.get_executor();
            // The counter goes along by reference, and the coroutine gives its place back when it
            // ends.
            net::co_spawn(ex, OverCapConnection(std::move(socket), std::move(address), addressFull, health, *held),
                          net::detached);
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        auto ex = socket.get_executor();
        net::co_spawn(ex, HttpConnection(std::move(socket), std::move(address)), net::detached);
    }
}

bool EngineCore::HealthChecker(const std::string& address) const {
    // Named checkers only, when given: a flood from loopback then cannot take their reserve.
    if (!opt.HealthAddresses.empty())
        return std::find(opt.HealthAddresses.begin(), opt.HealthAddresses.end(), address) != opt.HealthAddresses.end();
    beast::error_code ec;
    auto a = net::ip::make_address(address, ec);
    if (ec) return false;
    return a.is_loopback() || (a.is_v6() && a.to_v6().is_v4_mapped() &&
                               net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).is_loopback());
}

net::awaitable<void> EngineCore::OverCapConnection(tcp::socket socket, std::string remote, bool addressFull,
                                                   bool health, std::atomic<size_t>& held) {
    auto self = shared_from_this();
    // Gives the place back on every way out, including the early returns. Declared after `self`,
    // it is destroyed first, while the core that owns the counter still exists.
    struct Held {
        std::atomic<size_t>& n;
        ~Held() { n.fetch_sub(1); }
    } release{held};
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    // Through the same edge as any connection, on the shorter clock.
    if (!opt.Proxies.Empty() && !co_await ReadProxyHeader(stream, buffer, remote, opt.OverCapTimeout)) co_return;
    if (!tls) {
        co_await AnswerOverCap(stream, buffer, remote, addressFull, health);
        co_return;
    }
    TlsStream secure(std::move(stream), *tls);
    if (!co_await TlsHandshake(secure, buffer, remote, opt.OverCapTimeout)) co_return;
    co_await AnswerOverCap(secure, buffer, remote, addressFull, health);
}

// GCC 12 takes the TLS instance's coroutine frame for a mismatched new/delete pair, as in Asio.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
template <class Stream>
net::awaitable<void> EngineCore::AnswerOverCap(Stream& stream, beast::flat_buffer& buffer, const std::string& remote,
                                               bool addressFull, bool health) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(opt.MaxPayload);
    parser.header_limit(16 * 1024);
    // One deadline for both the read and the write, as it is not set again before the answer: a
    // client that sends or reads slowly gets OverCapTimeout in all.
    beast::get_lowest_layer(stream).expires_after(opt.OverCapTimeout);
    beast::error_code ec;
    co_await http::async_read(stream, buffer, parser, net::redirect_error(net::use_awaitable, ec));
    if (ec) co_return;
    Request req = parser.release();
    auto target = ParseTarget(std::string_view(req.target().data(), req.target().size()));
    Response res;
    if (health && req.method() == http::verb::get && (target.Path == "/healthz" || target.Path == "/metrics"))
        res = PlainRoute(req, target, remote);
    else if (addressFull)
        res = MakeResponse(req, http::status::too_many_requests, "too many connections from this address\n", "text/plain");
    else
        res = MakeResponse(req, http::status::service_unavailable, "server full\n", "text/plain");
    res.keep_alive(false);
    co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, ec));
    // Sends the end of the stream after the answer; keep_alive(false) has already told the client
    // not to reuse the connection.
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_send, ec);
}
template net::awaitable<void> EngineCore::AnswerOverCap(beast::tcp_stream&, beast::flat_buffer&, const std::string&,
                                                        bool, bool);
template net::awaitable<void> EngineCore::AnswerOverCap(TlsStream&, beast::flat_buffer&, const std::string&, bool, bool);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Polls up to 100 times at 20 ms, so it waits at most about 2 s for the connections to finish,
// then stops every context, which lets Run return.
net::awaitable<void> EngineCore::StopSoon() {
    auto self = shared_from_this();
    net::steady_timer t(ioc);
    for (int i = 0; i < 100 && tcpConnections.load() > 0; ++i) {
        t.expires_after(std::chrono::milliseconds(20));
        beast::error_code ec;
        co_await t.async_wait(net::redirect_error(net::use_awaitable, ec));
    }
    for (auto& c : pool) c->stop();
}

EngineServer::EngineServer(EngineOptions options, SocketHandler& handler, Metrics& metrics, HttpRoutes routes)
    : impl(std::make_shared<EngineCore>(std::move(options), handler, metrics, std::move(routes))) {}

EngineServer::~EngineServer() {
    for (auto& c : impl->pool) c->stop();
    // Pending handlers (and the coroutines in them) hold sessions and the server itself:
    // end them all, then drop the sessions, before the contexts go.
    for (auto& c : impl->pool) c->Shutdown();
    std::unordered_map<std::string, std::shared_ptr<EngineSession>> left;
    {
        // Swapped out under the lock and destroyed after it. The sessions refer to the core, so
        // they have to go while impl is still alive.
        std::lock_guard lk(impl->sessionsMutex);
        left.swap(impl->sessions);
    }
    left.clear();
}

namespace {

std::unique_ptr<ssl::context> LoadTls(const std::string& cert, const std::string& key) {
    auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
    ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    // Checked ahead of OpenSSL so that a missing or unreadable file is reported with its option,
    // path and system error.
    for (const auto& [option, file] : {std::pair{"--tls-cert", &cert}, std::pair{"--tls-key", &key}})
        if (::access(file->c_str(), R_OK) != 0)
            throw std::runtime_error(std::string("cannot read ") + option + " " + *file + ": " + std::strerror(errno));
    beast::error_code ec;
    ctx->use_certificate_chain_file(cert, ec);
    if (ec) throw std::runtime_error("--tls-cert " + cert + " is not a PEM certificate: " + ec.message());
    ctx->use_private_key_file(key, ssl::context::pem, ec);
    // OpenSSL checks here that the key is the certificate's ("key values mismatch").
    if (ec) throw std::runtime_error("--tls-key " + key + " cannot be used with " + cert + ": " + ec.message());
    if (SSL_CTX_check_private_key(ctx->native_handle()) != 1)
        throw std::runtime_error("--tls-key " + key + " does not belong to the certificate in " + cert);
    return ctx;
}

} // namespace

// The certificate is loaded first, so a bad one fails before the port is taken. Each step below
// runs only if the last one succeeded, which leaves the first error in ec for the message.
uint16_t EngineServer::Listen() {
    if (!impl->opt.TlsCert.empty()) impl->tls = LoadTls(impl->opt.TlsCert, impl->opt.TlsKey);
    beast::error_code ec;
    auto address = net::ip::make_address(impl->opt.Bind, ec);
    if (ec) throw std::runtime_error("bad --bind address " + impl->opt.Bind + ": " + ec.message());
    tcp::endpoint endpoint(address, impl->opt.Port);
    auto& a = impl->acceptor;
    a.open(endpoint.protocol(), ec);
    // Has to be set before bind to have an effect: it lets a restarted server take the port while
    // old connections linger in TIME_WAIT.
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + impl->opt.Bind + ":" + std::to_string(impl->opt.Port) + ": " +
                                 ec.message());
    net::co_spawn(impl->ioc, impl->Accept(), net::detached);
    // Asked of the socket rather than the options, so that Port 0 returns the port the system
    // chose.
    return a.local_endpoint().port();
}

void EngineServer::StopOnSignals() {
    impl->signals.add(SIGTERM);
    impl->signals.add(SIGINT);
    impl->signals.async_wait([this](beast::error_code ec, int sig) {
        // Stop cancels this wait when it was called by other means, and the handler then arrives
        // with an error.
        if (ec) return;
        spdlog::info("signal {}: shutting down", sig);
        Stop();
    });
}

void EngineServer::Run() {
    // A context with nothing pending would return from its run at once; the guards keep all of
    // them going until they are stopped.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    for (auto& c : impl->pool) work.push_back(net::make_work_guard(*c));
    std::vector<std::thread> threads;
    // The calling thread serves the first context, so a pool of four starts three threads.
    for (size_t i = 1; i < impl->pool.size(); ++i) threads.emplace_back([c = impl->pool[i].get()] { c->Run(); });
    impl->pool.front()->Run();
    work.clear();
    for (auto& c : impl->pool) c->stop();
    for (auto& t : threads) t.join();
}

void EngineServer::Stop() {
    auto i = impl;
    net::post(i->ioc, [i] {
        // Stop may be called several times, by a signal and by the owner; the first call does the
        // work.
        if (i->stopping.exchange(true)) return;
        beast::error_code ec;
        i->acceptor.close(ec);
        i->signals.cancel(ec);
        std::vector<std::shared_ptr<EngineSession>> all;
        {
            // Copied because Close takes sessionsMutex itself and erases the session from this
            // map.
            std::lock_guard lk(i->sessionsMutex);
            for (auto& [sid, s] : i->sessions) all.push_back(s);
        }
        i->handler.OnShutdown();
        for (auto& s : all) s->Close("server shutting down");
        // Comes after the closes, so a socket that was already held for recovery is ended too.
        i->EndHolds();
        net::co_spawn(i->ioc, i->StopSoon(), net::detached);
    });
}

} // namespace capsa::server
