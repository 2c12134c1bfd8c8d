/*
 * Serves Engine.IO version 4 and the main Socket.IO namespace over long polling and WebSocket,
 * beside a few plain HTTP routes. Accept hands a connection to HttpConnection, which answers
 * requests through EngineRequest or turns the connection over to WebSocket. Both transports feed
 * packets to EngineSession::OnPacket, which decodes them and calls the SocketHandler; outgoing
 * packets go through Push into the session's queue, and outSignal wakes the poll or writer that
 * drains it. A session and its socket may live on different I/O threads, so mutexes and atomics
 * guard session state. Listen queues the accept loop, Run drives it and Stop winds it down.
 */
#include <utility>   // before Asio: Boost 1.74's awaitable.hpp needs std::exchange

#include "server/EngineServer.h"

// GCC 12 takes Asio's coroutine frame allocator for a mismatched new/delete pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include "engine/net/sio/EngineIoPacket.h"
#include "engine/net/sio/SocketIoPacket.h"
#include "engine/net/sio/WebSocketFrame.h"

#include <boost/asio.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <spdlog/spdlog.h>

#include <array>
#include <atomic>
#include <optional>
#include <deque>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace capsa::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using sio::EioPacket;
using sio::EioType;

namespace {

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Four 32-bit draws fill the 20 characters, five to a draw: each character takes the low 6 bits as
// an index into the 64-letter alphabet, and the top 2 bits of a draw go unused. Session ids and
// Socket.IO socket ids both come from here.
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

// Gives -1 for a character that is no hex digit; PercentDecode relies on that to leave bad escapes
// as they are.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns %XX into its byte and + into a space. An escape that is cut short or has a non-hex digit
// is copied unchanged: "%2F+a%zz" becomes "/ a%zz", where 2*16 + 15 = 47 is the slash.
std::string PercentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Target {
    std::string Path;
    std::unordered_map<std::string, std::string> Query;
};

// Splits at the first ?, then at each & and at the first = of a pair. "/socket.io/?EIO=4&x" gives
// the path "/socket.io/" and the entries EIO = "4" and x = "". A repeated key keeps its last
// value, and the path is not percent-decoded.
Target ParseTarget(std::string_view target) {
    Target t;
    size_t q = target.find('?');
    t.Path.assign(target.substr(0, q));
    if (q == std::string_view::npos) return t;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos) t.Query[PercentDecode(pair)] = "";
        else t.Query[PercentDecode(pair.substr(0, eq))] = PercentDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return t;
}

// A missing key and an empty value look the same; EngineRequest and WebSocket both take an empty
// sid as a request for a new session.
std::string QueryValue(const Target& t, const char* key) {
    auto it = t.Query.find(key);
    return it == t.Query.end() ? std::string() : it->second;
}

Response MakeResponse(const Request& req, http::status status, std::string body, const char* contentType) {
    Response res{status, req.version()};
    res.set(http::field::server, "capsa-server");
    res.set(http::field::content_type, contentType);
    res.set(http::field::cache_control, "no-store");
    // Follows the client's wish; HttpConnection ends the connection after the write when this is
    // false.
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    // Sets the content length from the body, so it must come after the body is in place.
    res.prepare_payload();
    return res;
}

// The standard Engine.IO error answers.
enum class EioError { UnknownTransport = 0, UnknownSid = 1, BadHandshakeMethod = 2, BadRequest = 3, Forbidden = 4,
                      UnsupportedProtocol = 5 };

// The enum value goes out as the code and also indexes messages, so the two lists must keep the
// same order. Forbidden answers 403, the rest 400.
Response ErrorResponse(const Request& req, EioError code) {
    static const char* messages[] = {"Transport unknown", "Session ID unknown", "Bad handshake method",
                                     "Bad request", "Forbidden", "Unsupported protocol version"};
    int c = static_cast<int>(code);
    nlohmann::json body{{"code", c}, {"message", messages[c]}};
    return MakeResponse(req, code == EioError::Forbidden ? http::status::forbidden : http::status::bad_request,
                        body.dump(), "application/json");
}

// A wake-up that any thread may give and one coroutine per turn awaits; a wake given
// while nobody waits is kept for the next wait, so none is lost.
class AsyncSignal {
    // Handler types differ from one Wait to another, so they are kept behind this small interface
    // to share one vector.
    struct Waiter {
        virtual ~Waiter() = default;
        virtual void Complete() = 0;
    };
    template <class H>
    struct WaiterOf : Waiter {
        H handler;
        explicit WaiterOf(H&& h) : handler(std::move(h)) {}
        // Posts the handler to its own executor, so a coroutine resumes on its own strand and not
        // inside Notify on the caller's thread. The handler is moved out, so a waiter can be
        // completed only once.
        void Complete() override {
            auto ex = net::get_associated_executor(handler);
            net::post(ex, [h = std::move(handler)]() mutable { h(); });
        }
    };

public:
    template <class Token>
    auto Wait(Token&& token) {
        return net::async_initiate<Token, void()>(
            [this](auto handler) {
                using H = decltype(handler);
                std::unique_lock lk(m);
                // Uses up a wake that came early. Wakes do not add up: three calls to Notify with
                // nobody waiting leave one flag, so a woken coroutine must look at the whole state
                // again.
                if (flag) {
                    flag = false;
                    lk.unlock();
                    WaiterOf<H>(std::move(handler)).Complete();
                    return;
                }
                waiters.push_back(std::make_unique<WaiterOf<H>>(std::move(handler)));
            },
            token);
    }

    void Notify() {
        std::vector<std::unique_ptr<Waiter>> woken;
        {
            std::lock_guard lk(m);
            if (waiters.empty()) {
                flag = true;
                return;
            }
            // Takes the whole list under the lock and completes it outside, so one Notify wakes
            // everybody waiting at that moment.
            woken.swap(waiters);
        }
        for (auto& w : woken) w->Complete();
    }

private:
    std::mutex m;
    bool flag = false;
    std::vector<std::unique_ptr<Waiter>> waiters;
};

} // namespace

class EngineSession;

// A WebSocket after its handshake. Reads and writes run on the socket's strand.
struct RawWebSocket {
    RawWebSocket(tcp::socket socket, size_t maxMessage) : Socket(std::move(socket)), reader(maxMessage, true) {}

    tcp::socket Socket;
    std::vector<std::string> Pongs;        // answers to the client's pings, sent first
    std::optional<uint16_t> CloseReply;    // a close frame is due with this code; nothing after it
    bool PeerClosed = false;
    uint16_t Error = 0;                    // close code of a protocol fault
    // Unset until the WebSocket is ready for its writer, so Next() tests it before calling; pongs
    // collected earlier wait for the writer's first pass.
    std::function<void()> Wake;            // wakes the writer

    // The next text or binary message; none when the connection is over.
    net::awaitable<std::optional<sio::WsMessage>> Next() {
        // Hands out parsed messages first and reads from the socket only when none are left.
        // Pings, pongs and close frames are dealt with here, so callers do not see them.
        for (;;) {
            while (!ready.empty()) {
                sio::WsMessage m = std::move(ready.front());
                ready.pop_front();
                switch (m.Type) {
                case sio::WsOpcode::Ping:
                    Pongs.push_back(std::move(m.Data));
                    if (Wake) Wake();
                    continue;
                case sio::WsOpcode::Pong: continue;
                case sio::WsOpcode::Close: {
                    PeerClosed = true;
                    // The close code is the first two bytes, high byte first: 0x03 0xE8 is 3*256 +
                    // 232 = 1000. A close frame without a code is answered with Normal.
                    uint16_t code = sio::WsClose::Normal;
                    if (m.Data.size() >= 2)
                        code = static_cast<uint16_t>((static_cast<uint8_t>(m.Data[0]) << 8) | static_cast<uint8_t>(m.Data[1]));
                    if (!CloseReply) CloseReply = code;
                    if (Wake) Wake();
                    co_return std::nullopt;
                }
                default: co_return std::optional<sio::WsMessage>(std::move(m));
                }
            }
            if (PeerClosed || Error) co_return std::nullopt;
            // Wait for data, then read it into this thread's buffer: an idle connection
            // holds no read buffer of its own.
            beast::error_code ec;
            co_await Socket.async_wait(tcp::socket::wait_read, net::redirect_error(net::use_awaitable, ec));
            if (ec) co_return std::nullopt;
            // Shared by the connections on this thread. That works because nothing suspends
            // between the read and Feed; a co_await added in between would let another connection
            // overwrite the bytes.
            thread_local std::array<char, 65536> chunk;
            Socket.non_blocking(true, ec);
            size_t n = Socket.read_some(net::buffer(chunk), ec);
            // The wait can end with nothing to read. The socket is non-blocking, so the thread
            // does not hang and the loop waits again.
            if (ec == net::error::would_block || ec == net::error::try_again) continue;
            if (ec) co_return std::nullopt;
            std::vector<sio::WsMessage> got;
            bool ok = reader.Feed(std::string_view(chunk.data(), n), got);
            for (auto& m : got) ready.push_back(std::move(m));
            if (!ok) {
                Error = reader.ErrorCode();
                if (!CloseReply) CloseReply = Error;
                if (Wake) Wake();
                // Messages completed before the fault are still handed out.
            }
        }
    }

private:
    sio::WsFrameReader reader;
    std::deque<sio::WsMessage> ready;
};

// Must be owned by a shared_ptr, because its coroutines keep it alive through shared_from_this.
// Member order matters: opt is set before pool is built from opt.Threads, and ioc, acceptor and
// signals need the pool to exist.
struct EngineServer::Impl : std::enable_shared_from_this<EngineServer::Impl> {
    Impl(EngineOptions o, SocketHandler& h, Metrics& mt, HttpRoutes r)
        : opt(std::move(o)), handler(h), metrics(mt), routes(std::move(r)), pool(MakePool(opt.Threads)),
          ioc(*pool.front()), acceptor(ioc), signals(ioc) {}

    // One single-threaded io_context per I/O thread: Asio's shared scheduler becomes the
    // bottleneck long before the cores do. A connection lives on one of them.
    struct Context : net::io_context {
        Context() : net::io_context(1) {}
        // shutdown() is protected in Asio's execution_context; this opens it to the two
        // destructors that need it.
        void Shutdown() { shutdown(); }
    };
    static std::vector<std::unique_ptr<Context>> MakePool(int threads) {
        // Zero or less means one context per hardware thread. hardware_concurrency may return 0
        // when it cannot tell, hence the floor of 1.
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
    // Round robin: four contexts are handed out as 0, 1, 2, 3, 0. Sockets and sessions draw from
    // the same counter, so a session's strand can be on another thread than its connection.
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

    // Guards sessions. It is taken with the session's own m released, so the two locks are not
    // nested.
    std::mutex sessionsMutex;
    std::unordered_map<std::string, std::shared_ptr<EngineSession>> sessions;

    std::shared_ptr<EngineSession> CreateSession(bool websocket);
    std::shared_ptr<EngineSession> FindSession(const std::string& sid);
    void RemoveSession(const std::string& sid);

    net::awaitable<void> Accept();
    net::awaitable<void> HttpConnection(tcp::socket socket);
    net::awaitable<void> WebSocket(beast::tcp_stream stream, Request req);
    net::awaitable<Response> EngineRequest(const Request& req, const Target& target);
    net::awaitable<void> StopSoon();
    // The longest quiet time between requests on a kept-alive connection: with 25 s, 20 s and 10 s
    // it is 55 s.
    std::chrono::milliseconds IdleLimit() const { return opt.PingInterval + opt.PingTimeout + opt.HandshakeTimeout; }
};

// One Socket.IO socket on the main namespace.
class SioPeer : public Peer {
public:
    SioPeer(std::string id, std::weak_ptr<EngineSession> s) : Peer(std::move(id)), session(std::move(s)) {}
    void SendPacket(std::string sioText) override;
    void Disconnect() override;

private:
    // Weak, because the session owns the peer: a handler that keeps a peer does not keep the
    // session alive, and a send after the session is gone does nothing.
    std::weak_ptr<EngineSession> session;
};

// One Engine.IO session, whichever transport carries it at the moment.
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
    // Given when a packet is queued, when the session closes or changes transport, and when the
    // WebSocket has a pong or close reply due. Awaited by the waiting poll or the WebSocket
    // writer.
    AsyncSignal outSignal;
    // True from the ping until its pong; PingLoop uses it to tell a missing answer from a
    // cancelled wait.
    std::atomic<bool> awaitingPong{false};

    std::mutex m;   // everything below
    bool isWebSocket;
    // Claimed by one WebSocket at a time while it probes; polling goes on meanwhile.
    bool upgrading = false;
    bool closed = false;
    // One GET and one POST may be in progress together; a second of the same kind closes the
    // session.
    bool pollPending = false;
    bool postPending = false;
    std::deque<EioPacket> out;
    // Data bytes in out plus one per packet. Push and TakeAll keep it in step with the queue.
    size_t outBytes = 0;
    // Empty while the session polls, set once a WebSocket carries it. It must be callable from any
    // thread.
    std::function<void()> abortTransport;
    // Null before the namespace connect and after a disconnect. Whoever moves it out under m
    // reports OnDisconnect, so a peer is reported once.
    std::shared_ptr<SioPeer> mainSocket;
    // Stays true after a namespace disconnect, so ConnectDeadline strikes only sessions that never
    // connected.
    bool everConnected = false;

    std::mutex inMutex;   // one packet at a time through the decoder and the handler
    sio::SioDecoder decoder;

    // Kept out of the constructor because shared_from_this works only once a shared_ptr owns the
    // session. Both loops hold self, so the session lives until they end.
    void Start() {
        auto self = shared_from_this();
        net::co_spawn(strand, PingLoop(self), net::detached);
        net::co_spawn(strand, ConnectDeadline(self), net::detached);
    }

    bool IsClosed() {
        std::lock_guard lk(m);
        return closed;
    }

    void Push(EioPacket p) {
        bool overflow = false;
        {
            std::lock_guard lk(m);
            if (closed) return;
            // The extra byte stands for the type character. With a limit of 100 and 90 queued, a
            // packet of 10 bytes makes 101 and overflows, while one of 9 just fits.
            if (outBytes + p.Data.size() + 1 > srv.opt.MaxOutboundBytes) {
                overflow = true;
            } else {
                outBytes += p.Data.size() + 1;
                out.push_back(std::move(p));
            }
        }
        // Close locks m itself, so it has to wait until the block above has released it.
        if (overflow) {
            spdlog::warn("session {}: client does not read, outbound queue full; dropping it", Sid);
            Close("outbound queue full", true);
            return;
        }
        outSignal.Notify();
    }

    // Empties the queue in one go. It works on a closed session too, so packets queued before the
    // close can still be picked up.
    std::vector<EioPacket> TakeAll() {
        std::lock_guard lk(m);
        std::vector<EioPacket> batch(std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
        out.clear();
        outBytes = 0;
        return batch;
    }

    // The first caller sets closed under m and does the rest; later calls return at once, so the
    // metrics change once and the first reason stands. A soft close leaves the socket to its
    // writer, which can still send what is queued; a hard one also closes it through
    // abortTransport.
    void Close(std::string_view reason, bool hard = false) {
        std::shared_ptr<SioPeer> peer;
        std::function<void()> abort;
        {
            std::lock_guard lk(m);
            if (closed) return;
            closed = true;
            peer = std::move(mainSocket);
            if (hard) abort = abortTransport;
        }
        // From here on m is free: RemoveSession takes another lock, and a handler that answers
        // OnDisconnect with SendPacket would lock m again. The table gives up its reference here,
        // so the caller must hold one of its own.
        srv.RemoveSession(Sid);
        srv.metrics.Connections.fetch_sub(1, std::memory_order_relaxed);
        outSignal.Notify();
        auto self = shared_from_this();
        // The timers belong to the strand while Close may run on any thread, so the cancelling is
        // posted. The woken loops see closed and end.
        net::post(strand, [self] {
            self->pingTimer.cancel();
            self->connectTimer.cancel();
        });
        if (abort) abort();
        if (peer) srv.handler.OnDisconnect(peer, reason);
        spdlog::debug("session {} closed: {}", Sid, reason);
    }

    // Counts a protocol fault and closes hard, without waiting for queued packets to go out.
    void Invalid(std::string_view why) {
        srv.metrics.PacketsInvalid.fetch_add(1, std::memory_order_relaxed);
        spdlog::warn("session {}: {}; closing it", Sid, why);
        Close(why, true);
    }

    // Input from whichever transport; packets of one session are handled in order.
    void OnPacket(const EioPacket& p) {
        // Held while the handler runs, so OnConnect and OnEvent of one session do not overlap.
        // Close does not take it, so OnDisconnect after a ping timeout or a failed write can
        // arrive on another thread during OnEvent.
        std::lock_guard in(inMutex);
        if (IsClosed()) return;
        switch (p.Type) {
        case EioType::Pong:
            // Only an awaited pong cancels the timer; an unasked one would otherwise cut short the
            // interval before the next ping.
            if (awaitingPong.exchange(false)) {
                auto self = shared_from_this();
                net::post(strand, [self] { self->pingTimer.cancel(); });
            }
            return;
        case EioType::Message: {
            sio::SioPacket packet;
            auto r = p.Binary ? decoder.FeedBinary(p.Data, packet) : decoder.FeedText(p.Data, packet);
            if (r == sio::SioDecoder::Result::Error) return Invalid("invalid Socket.IO packet");
            // A result that is neither Error nor Packet needs no action: the packet is not
            // complete yet, as when a binary event still waits for its attachments.
            if (r == sio::SioDecoder::Result::Packet) OnSioPacket(std::move(packet));
            return;
        }
        case EioType::Close: Close("client close"); return;
        case EioType::Noop: return;
        case EioType::Ping: return Invalid("ping from client");   // v4: the server pings
        default: return Invalid("unexpected Engine.IO packet");
        }
    }

    void OnSioPacket(sio::SioPacket packet) {
        using sio::SioType;
        switch (packet.Type) {
        case SioType::Connect: {
            if (packet.Nsp != "/") {
                // Only the main namespace is served.
                Json err{{"message", "Invalid namespace"}};
                // This is Socket.IO's CONNECT_ERROR: for "/admin" the text is
                // 4/admin,{"message":"Invalid namespace"}. The session stays open, so the client
                // can still connect to "/".
                Push({EioType::Message, "4" + packet.Nsp + "," + err.dump()});
                return;
            }
            std::shared_ptr<SioPeer> peer;
            {
                std::lock_guard lk(m);
                if (mainSocket) return;   // already connected
                // The peer gets an id of its own, separate from Sid. After a namespace disconnect
                // mainSocket is null again, so a client may connect once more in the same session
                // and gets a fresh peer.
                mainSocket = std::make_shared<SioPeer>(RandomId(), weak_from_this());
                everConnected = true;
                peer = mainSocket;
            }
            auto self = shared_from_this();
            net::post(strand, [self] { self->connectTimer.cancel(); });
            // Queued before OnConnect runs, so the client sees its connect answered ahead of
            // whatever the handler sends from there.
            Push({EioType::Message, "0" + Json{{"sid", peer->Id()}}.dump()});
            srv.handler.OnConnect(peer);
            return;
        }
        case SioType::Disconnect: {
            if (packet.Nsp != "/") return;
            std::shared_ptr<SioPeer> peer;
            {
                std::lock_guard lk(m);
                // Taking the peer out makes later events count as refused and leaves Close nothing
                // to report again. The session itself stays open.
                peer = std::move(mainSocket);
            }
            if (peer) srv.handler.OnDisconnect(peer, "client namespace disconnect");
            return;
        }
        case SioType::Event:
        case SioType::BinaryEvent: {
            std::shared_ptr<SioPeer> peer;
            {
                std::lock_guard lk(m);
                peer = mainSocket;
            }
            // An event needs the main namespace, a connected peer and a string as its first
            // element. Others are counted and dropped without closing the session.
            if (packet.Nsp != "/" || !peer || !(*packet.Data)[0].is_string()) {
                srv.metrics.EventsRefused.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            Json args = std::move(*packet.Data);
            std::string name = args[0].get<std::string>();
            // The name is split off after it was copied: ["move",3] reaches the handler as "move"
            // and [3].
            args.erase(args.begin());
            srv.handler.OnEvent(peer, name, std::move(args), packet.Id);
            return;
        }
        case SioType::Ack:
        case SioType::BinaryAck: return;   // the server asks for no acknowledgements
        case SioType::ConnectError: return Invalid("CONNECT_ERROR from client");
        }
    }

    // Alternates between waiting PingInterval and waiting up to PingTimeout for the pong. The
    // timer's result is ignored, as it may end by expiry or by cancel; closed and awaitingPong
    // decide. The next interval starts when the pong arrives, so pings are PingInterval plus the
    // reply time apart.
    static net::awaitable<void> PingLoop(std::shared_ptr<EngineSession> self) {
        beast::error_code ec;
        for (;;) {
            self->pingTimer.expires_after(self->srv.opt.PingInterval);
            co_await self->pingTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
            if (self->IsClosed()) co_return;
            // Set before the ping is queued. A quick pong handled on another thread would
            // otherwise be ignored, and the session would time out.
            self->awaitingPong = true;
            self->Push({EioType::Ping, ""});
            self->pingTimer.expires_after(self->srv.opt.PingTimeout);
            co_await self->pingTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
            if (self->IsClosed()) co_return;
            if (self->awaitingPong) {
                self->Close("ping timeout", true);
                co_return;
            }
        }
    }

    // The wait ends early when a connect or Close cancels the timer, so the fields under m, not
    // the timer's result, decide whether the client was late.
    static net::awaitable<void> ConnectDeadline(std::shared_ptr<EngineSession> self) {
        beast::error_code ec;
        self->connectTimer.expires_after(self->srv.opt.ConnectTimeout);
        co_await self->connectTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
        bool late = false;
        {
            std::lock_guard lk(self->m);
            late = !self->closed && !self->everConnected;
        }
        if (late) {
            spdlog::info("session {}: no Socket.IO connect in time; closing it", self->Sid);
            self->Close("connect timeout", true);
        }
    }
};

void SioPeer::SendPacket(std::string sioText) {
    if (auto s = session.lock()) s->Push({EioType::Message, std::move(sioText)});
}

// Queues the Socket.IO disconnect packet, then closes softly, so the socket is not cut off under
// the writer that has to send it. The handler gets its OnDisconnect from Close.
void SioPeer::Disconnect() {
    if (auto s = session.lock()) {
        s->Push({EioType::Message, "1"});
        s->Close("server namespace disconnect");
    }
}

std::shared_ptr<EngineSession> EngineServer::Impl::CreateSession(bool websocket) {
    auto s = std::make_shared<EngineSession>(*this, RandomId(), websocket);
    {
        std::lock_guard lk(sessionsMutex);
        // Stop sets stopping first and then copies the table under this same lock, so a new
        // session is either refused here or found and closed by Stop. The size check and the
        // insert share the lock, so the limit cannot be overrun.
        if (stopping || sessions.size() >= opt.MaxConnections) return nullptr;
        sessions.emplace(s->Sid, s);
    }
    metrics.Connections.fetch_add(1, std::memory_order_relaxed);
    metrics.ConnectionsTotal.fetch_add(1, std::memory_order_relaxed);
    s->Start();
    return s;
}

std::shared_ptr<EngineSession> EngineServer::Impl::FindSession(const std::string& sid) {
    std::lock_guard lk(sessionsMutex);
    auto it = sessions.find(sid);
    return it == sessions.end() ? nullptr : it->second;
}

void EngineServer::Impl::RemoveSession(const std::string& sid) {
    std::lock_guard lk(sessionsMutex);
    sessions.erase(sid);
}

net::awaitable<void> EngineServer::Impl::Accept() {
    auto self = shared_from_this();
    for (;;) {
        // An accepted socket gets its own strand on the next context. The coroutines serving it
        // run there, so data used by one connection alone needs no lock.
        tcp::socket socket(net::make_strand(NextContext()));
        beast::error_code ec;
        co_await acceptor.async_accept(socket, net::redirect_error(net::use_awaitable, ec));
        if (stopping) co_return;
        // Closing the acceptor in Stop ends the loop; other errors are logged and accepting goes
        // on.
        if (ec) {
            if (ec == net::error::operation_aborted) co_return;
            spdlog::warn("accept: {}", ec.message());
            continue;
        }
        // Polling clients hold two connections per session.
        if (tcpConnections.load() >= 2 * opt.MaxConnections + 16) {
            // With MaxConnections at 100 the limit is 216. The count goes up when HttpConnection
            // starts, not here.
            socket.close(ec);
            continue;
        }
        // Lets small frames go out at once instead of being held back by Nagle's algorithm.
        socket.set_option(tcp::no_delay(true), ec);
        auto ex = socket.get_executor();
        net::co_spawn(ex, HttpConnection(std::move(socket)), net::detached);
    }
}

net::awaitable<void> EngineServer::Impl::HttpConnection(tcp::socket socket) {
    auto self = shared_from_this();
    tcpConnections.fetch_add(1);
    // Lowers the count however the coroutine ends, also when its frame is destroyed at shutdown. A
    // WebSocket is awaited from this frame, so it counts for as long as it is read, and StopSoon
    // watches the count.
    struct Count {
        std::atomic<size_t>& n;
        ~Count() { n.fetch_sub(1); }
    } count{tcpConnections};

    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    bool first = true;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(opt.MaxPayload);
        parser.header_limit(16 * 1024);
        // The first request is a handshake; a kept-alive connection may idle between polls.
        stream.expires_after(first ? opt.HandshakeTimeout : IdleLimit());
        first = false;
        beast::error_code ec;
        co_await http::async_read(stream, buffer, parser, net::redirect_error(net::use_awaitable, ec));
        // The headers are parsed by now, so the sid in the target still tells which session to
        // close. The rest of the body stays unread, so this connection cannot carry another
        // request.
        if (ec == http::error::body_limit) {
            auto& req = parser.get();
            auto target = ParseTarget(std::string_view(req.target().data(), req.target().size()));
            if (auto s = FindSession(QueryValue(target, "sid"))) s->Invalid("polling body over maxPayload");
            auto res = MakeResponse(req, http::status::payload_too_large, "", "text/plain");
            res.keep_alive(false);
            stream.expires_after(opt.HandshakeTimeout);
            co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, ec));
            break;
        }
        if (ec) break;
        Request req = parser.release();
        if (websocket::is_upgrade(req)) {
            // This frame stays for as long as the WebSocket is read, so the HTTP buffer's memory
            // is given back first.
            buffer.clear();
            buffer.shrink_to_fit();
            co_await WebSocket(std::move(stream), std::move(req));
            co_return;
        }
        auto target = ParseTarget(std::string_view(req.target().data(), req.target().size()));
        Response res;
        if (target.Path == "/socket.io/" || target.Path == "/socket.io") {
            res = co_await EngineRequest(req, target);
        } else if (req.method() != http::verb::get && req.method() != http::verb::head) {
            res = MakeResponse(req, http::status::method_not_allowed, "method not allowed\n", "text/plain");
        } else if (target.Path == "/healthz") {
            res = MakeResponse(req, http::status::ok, "ok\n", "text/plain");
        } else if (target.Path == "/metrics") {
            res = MakeResponse(req, http::status::ok, routes.Metrics ? routes.Metrics() : std::string(),
                               "text/plain; version=0.0.4; charset=utf-8");
        } else if (target.Path == "/config.json") {
            res = MakeResponse(req, http::status::ok, routes.ConfigDocument, "application/json");
        } else {
            res = MakeResponse(req, http::status::not_found, "not found\n", "text/plain");
        }
        // Ends the connection after this answer while the server stops, so StopSoon has fewer to
        // wait for.
        if (stopping) res.keep_alive(false);
        stream.expires_after(opt.HandshakeTimeout);
        co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, ec));
        if (ec || !res.keep_alive()) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

net::awaitable<Response> EngineServer::Impl::EngineRequest(const Request& req, const Target& target) {
    const std::string transport = QueryValue(target, "transport");
    if (transport != "polling" && transport != "websocket") co_return ErrorResponse(req, EioError::UnknownTransport);
    if (QueryValue(target, "EIO") != "4") co_return ErrorResponse(req, EioError::UnsupportedProtocol);
    const std::string sid = QueryValue(target, "sid");

    // No sid means a handshake. Here it must be a polling GET, since a WebSocket handshake arrives
    // as an upgrade and goes to WebSocket() instead.
    if (sid.empty()) {
        if (req.method() != http::verb::get) co_return ErrorResponse(req, EioError::BadHandshakeMethod);
        if (transport != "polling") co_return ErrorResponse(req, EioError::BadRequest);
        auto s = CreateSession(false);
        if (!s) co_return MakeResponse(req, http::status::service_unavailable, "server full\n", "text/plain");
        sio::EioHandshake h{s->Sid, {"websocket"}, opt.PingInterval.count(), opt.PingTimeout.count(),
                            static_cast<int64_t>(opt.MaxPayload)};
        co_return MakeResponse(req, http::status::ok, sio::EncodePollingPayload({{EioType::Open, EncodeHandshake(h)}}),
                               "text/plain; charset=UTF-8");
    }

    auto s = FindSession(sid);
    if (!s) co_return ErrorResponse(req, EioError::UnknownSid);
    if (transport != "polling") co_return ErrorResponse(req, EioError::BadRequest);
    {
        std::lock_guard lk(s->m);
        // After the switch the queue belongs to the WebSocket writer, and a late poll would take
        // packets from it.
        if (s->isWebSocket) co_return ErrorResponse(req, EioError::BadRequest);
    }

    if (req.method() == http::verb::get) {
        bool overlap = false;
        {
            std::lock_guard lk(s->m);
            // Test and set share one lock, so of two polls arriving together just one sees false.
            // The overlap path leaves the flag set because it closes the session.
            overlap = s->pollPending;
            s->pollPending = true;
        }
        if (overlap) {
            s->Invalid("overlapping polls");
            co_return ErrorResponse(req, EioError::BadRequest);
        }
        std::vector<EioPacket> batch;
        // Holds the request open until there is something to answer. Queued packets go out first;
        // a closed session adds a Close packet, and one that has moved to a WebSocket releases an
        // otherwise empty poll with Noop. Failing all that, the loop waits for outSignal and looks
        // again.
        for (;;) {
            batch = s->TakeAll();
            bool closedNow = false, upgraded = false;
            {
                std::lock_guard lk(s->m);
                closedNow = s->closed;
                upgraded = s->isWebSocket;
            }
            if (closedNow) {
                batch.push_back({EioType::Close, ""});
                break;
            }
            if (!batch.empty()) break;
            if (upgraded) {
                batch.push_back({EioType::Noop, ""});
                break;
            }
            co_await s->outSignal.Wait(net::use_awaitable);
        }
        {
            std::lock_guard lk(s->m);
            s->pollPending = false;
        }
        co_return MakeResponse(req, http::status::ok, sio::EncodePollingPayload(batch), "text/plain; charset=UTF-8");
    }

    if (req.method() == http::verb::post) {
        bool overlap = false;
        {
            std::lock_guard lk(s->m);
            overlap = s->postPending;
            s->postPending = true;
        }
        if (overlap) {
            s->Invalid("overlapping posts");
            co_return ErrorResponse(req, EioError::BadRequest);
        }
        auto packets = sio::DecodePollingPayload(req.body());
        if (!packets) {
            s->Invalid("invalid polling payload");
            co_return ErrorResponse(req, EioError::BadRequest);
        }
        // Handled in body order before the answer goes out. If one packet closes the session,
        // OnPacket ignores the rest.
        for (const auto& p : *packets) s->OnPacket(p);
        {
            std::lock_guard lk(s->m);
            s->postPending = false;
        }
        co_return MakeResponse(req, http::status::ok, "ok", "text/html");
    }
    co_return ErrorResponse(req, EioError::BadRequest);
}

// Checks the request, lets Beast answer the handshake, then opens a new session or upgrades a
// polling one. After that a spawned writer sends, and this coroutine reads until the connection
// ends.
net::awaitable<void> EngineServer::Impl::WebSocket(beast::tcp_stream stream, Request req) {
    auto target = ParseTarget(std::string_view(req.target().data(), req.target().size()));
    beast::error_code ec;
    // Answers in plain HTTP, so it can be used only until the stream is moved into Beast below.
    auto refuse = [&](Response res) -> net::awaitable<void> {
        res.keep_alive(false);
        stream.expires_after(opt.HandshakeTimeout);
        beast::error_code wec;
        co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, wec));
    };
    if (target.Path != "/socket.io/" && target.Path != "/socket.io") {
        co_await refuse(MakeResponse(req, http::status::not_found, "not found\n", "text/plain"));
        co_return;
    }
    const std::string transport = QueryValue(target, "transport");
    if (transport != "polling" && transport != "websocket") {
        co_await refuse(ErrorResponse(req, EioError::UnknownTransport));
        co_return;
    }
    if (QueryValue(target, "EIO") != "4") {
        co_await refuse(ErrorResponse(req, EioError::UnsupportedProtocol));
        co_return;
    }
    if (transport != "websocket") {
        co_await refuse(ErrorResponse(req, EioError::BadRequest));
        co_return;
    }
    const std::string sid = QueryValue(target, "sid");
    std::shared_ptr<EngineSession> s;
    if (!sid.empty()) {
        s = FindSession(sid);
        if (!s) {
            co_await refuse(ErrorResponse(req, EioError::UnknownSid));
            co_return;
        }
        bool bad = false;
        {
            std::lock_guard lk(s->m);
            // Claims the upgrade for this connection and turns away a second one. A failure from
            // here on has to clear upgrading again, or the session could not leave polling any
            // more.
            bad = s->isWebSocket || s->upgrading;
            if (!bad) s->upgrading = true;
        }
        if (bad) {
            co_await refuse(ErrorResponse(req, EioError::BadRequest));
            co_return;
        }
    } else {
        std::lock_guard lk(sessionsMutex);
        if (sessions.size() >= opt.MaxConnections) {
            co_await refuse(MakeResponse(req, http::status::service_unavailable, "server full\n", "text/plain"));
            co_return;
        }
    }

    // Beast answers the handshake; the frames after it are ours, so that one write can
    // carry every packet queued for the client.
    stream.expires_never();
    std::shared_ptr<RawWebSocket> conn;
    {
        // Beast's part ends with this block: the bare socket is taken out and the Beast stream is
        // destroyed. Only the handshake timeout matters, since later silence is caught by
        // PingLoop.
        websocket::stream<beast::tcp_stream> ws(std::move(stream));
        ws.read_message_max(opt.MaxPayload);   // not Beast's 16 MB default; our frame reader holds the same limit
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = opt.HandshakeTimeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws.set_option(timeouts);
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "capsa-server"); }));
        co_await ws.async_accept(req, net::redirect_error(net::use_awaitable, ec));
        if (ec) {
            if (s) {
                std::lock_guard lk(s->m);
                s->upgrading = false;
            }
            co_return;
        }
        conn = std::make_shared<RawWebSocket>(beast::get_lowest_layer(ws).release_socket(), opt.MaxPayload);
    }
    req = {};   // this frame lives as long as the connection
    target = {};
    // Leaves the session on polling and open to another try; does nothing when there is no session
    // yet.
    auto endUpgrade = [&] {
        if (s) {
            std::lock_guard lk(s->m);
            s->upgrading = false;
        }
    };

    if (!s) {
        // The server may have filled up or begun to stop during the handshake, so CreateSession
        // checks again. HTTP is over by now, so a refusal goes out as a close frame.
        s = CreateSession(true);
        if (!s) {
            std::string f;
            sio::AppendWsFrame(f, sio::WsOpcode::Close, sio::WsClosePayload(1013, "server full"));
            co_await net::async_write(conn->Socket, net::buffer(f), net::redirect_error(net::use_awaitable, ec));
            co_return;
        }
        // The upgrade list is empty because the session is already on a WebSocket. The Open packet
        // is queued before the writer starts, so it leads the first write.
        sio::EioHandshake h{s->Sid, {}, opt.PingInterval.count(), opt.PingTimeout.count(),
                            static_cast<int64_t>(opt.MaxPayload)};
        s->Push({EioType::Open, EncodeHandshake(h)});
    } else {
        // Upgrade from polling: "2probe" -> "3probe", then "5"; bounded in time.
        auto deadline = std::make_shared<net::steady_timer>(conn->Socket.get_executor());
        deadline->expires_after(opt.HandshakeTimeout);
        // Closing the socket makes the pending read or write fail, which then takes the ordinary
        // failure path. Testing upgrading covers a timer that had already fired when it was
        // cancelled.
        deadline->async_wait([conn, weak = std::weak_ptr<EngineSession>(s)](beast::error_code e) {
            if (e) return;
            auto sess = weak.lock();
            bool still = false;
            if (sess) {
                std::lock_guard lk(sess->m);
                still = sess->upgrading;
            }
            if (still) conn->Socket.close(e);
        });
        auto probe = co_await conn->Next();
        if (!probe || probe->Type != sio::WsOpcode::Text || probe->Data != "2probe") {
            endUpgrade();
            deadline->cancel();
            co_return;
        }
        std::string f;
        sio::AppendWsFrame(f, sio::WsOpcode::Text, "3probe");
        co_await net::async_write(conn->Socket, net::buffer(f), net::redirect_error(net::use_awaitable, ec));
        if (ec) {
            endUpgrade();
            deadline->cancel();
            co_return;
        }
        s->Push({EioType::Noop, ""});   // lets a waiting poll return so the client can pause it
        auto upgrade = co_await conn->Next();
        deadline->cancel();
        if (!upgrade || upgrade->Type != sio::WsOpcode::Text || upgrade->Data != "5") {
            endUpgrade();
            co_return;
        }
        {
            // The switch: new polls and posts are refused from now on, and the writer started
            // below drains the queue. The Notify must follow it, so that a poll still waiting
            // finds isWebSocket set and returns.
            std::lock_guard lk(s->m);
            s->upgrading = false;
            s->isWebSocket = true;
        }
        s->outSignal.Notify();
    }

    {
        std::lock_guard lk(s->m);
        // Close may call this from any thread, so the socket is closed on its own strand. The
        // session holds conn here, while conn->Wake holds the session weakly; two strong
        // references would keep both alive.
        s->abortTransport = [conn] {
            net::post(conn->Socket.get_executor(), [conn] {
                beast::error_code e;
                conn->Socket.close(e);
            });
        };
    }
    conn->Wake = [weak = std::weak_ptr<EngineSession>(s)] {
        if (auto sess = weak.lock()) sess->outSignal.Notify();
    };

    // Writer: everything queued goes out in one write, pongs first, a close frame last.
    auto self = shared_from_this();
    // Runs on the reader's strand, so Pongs, CloseReply and PeerClosed need no lock. The captures
    // keep the connection, session and server alive, since the writer can outlast the reader.
    net::co_spawn(
        conn->Socket.get_executor(),
        [conn, s, self]() -> net::awaitable<void> {
            beast::error_code wec;
            std::string batch;
            for (;;) {
                batch.clear();
                for (auto& pong : conn->Pongs) sio::AppendWsFrame(batch, sio::WsOpcode::Pong, pong);
                conn->Pongs.clear();
                if (!conn->CloseReply) {
                    for (auto& p : s->TakeAll()) {
                        if (p.Binary) {
                            sio::AppendWsFrameHeader(batch, sio::WsOpcode::Binary, p.Data.size());
                        } else {
                            // A text frame starts with the packet's type character, hence one more
                            // than the data: an empty ping makes a frame of length 1. Binary
                            // frames carry the data alone.
                            sio::AppendWsFrameHeader(batch, sio::WsOpcode::Text, p.Data.size() + 1);
                            batch += static_cast<char>(p.Type);
                        }
                        batch += p.Data;
                    }
                }
                // The loop ends only on a pass with nothing to send. A wake given between TakeAll
                // and this Wait is kept by the signal, so the writer does not sleep through it.
                if (batch.empty()) {
                    if (s->IsClosed() || conn->CloseReply) break;
                    co_await s->outSignal.Wait(net::use_awaitable);
                    continue;
                }
                co_await net::async_write(conn->Socket, net::buffer(batch), net::redirect_error(net::use_awaitable, wec));
                if (wec) {
                    s->Close("write error");
                    co_return;
                }
                if (batch.capacity() > 65536) std::string().swap(batch);   // a burst must not pin memory
            }
            // Close frame (ours, or the answer to the client's), then a bounded wait for the client.
            std::string frame;
            // A close code received from the client or set by a frame fault goes back as it is;
            // otherwise the code tells whether the server is stopping.
            uint16_t code = conn->CloseReply ? *conn->CloseReply
                                             : (self->stopping ? sio::WsClose::GoingAway : sio::WsClose::Normal);
            sio::AppendWsFrame(frame, sio::WsOpcode::Close, sio::WsClosePayload(code));
            // Started before the write, so the two seconds also cover a client that does not read.
            // Closing the socket ends both the write and the wait below.
            net::steady_timer linger(conn->Socket.get_executor());
            linger.expires_after(std::chrono::seconds(2));
            linger.async_wait([conn](beast::error_code e) {
                if (!e) conn->Socket.close(e);
            });
            co_await net::async_write(conn->Socket, net::buffer(frame), net::redirect_error(net::use_awaitable, wec));
            // Ends only the sending side, so the client's close frame can still come in.
            conn->Socket.shutdown(tcp::socket::shutdown_send, wec);
            if (conn->CloseReply) {
                linger.cancel();
                conn->Socket.close(wec);
            } else {
                // Wait for the client's close frame or the linger timer, whichever first.
                while (conn->Socket.is_open() && !conn->PeerClosed) {
                    net::steady_timer t(conn->Socket.get_executor());
                    t.expires_after(std::chrono::milliseconds(20));
                    co_await t.async_wait(net::redirect_error(net::use_awaitable, wec));
                }
                linger.cancel();
                conn->Socket.close(wec);
            }
        },
        net::detached);

    // Reader
    for (;;) {
        auto m = co_await conn->Next();
        if (!m) break;
        if (m->Type == sio::WsOpcode::Text) {
            auto p = sio::DecodeEioText(m->Data);
            if (!p) {
                s->Invalid("invalid Engine.IO packet");
                break;
            }
            s->OnPacket(*p);
        } else {
            s->OnPacket(sio::DecodeEioBinaryFrame(m->Data));
        }
        if (s->IsClosed()) break;
    }
    // On a session that is already closed the close itself does nothing, so the earlier reason
    // stands.
    if (conn->Error == sio::WsClose::TooBig) s->Invalid("WebSocket message over maxPayload");
    else if (conn->Error) s->Invalid("invalid WebSocket frame");
    else s->Close(conn->PeerClosed ? "transport close" : "transport error");
    // A client's close frame must be answered even when the session had already ended.
    if (conn->CloseReply) s->outSignal.Notify();
}

// Gives connections up to 100 rounds of 20 ms, two seconds in all, to finish, then stops the
// contexts, which makes Run return.
net::awaitable<void> EngineServer::Impl::StopSoon() {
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
    : impl(std::make_shared<Impl>(std::move(options), handler, metrics, std::move(routes))) {}

EngineServer::~EngineServer() {
    // Run must have returned by now: Shutdown destroys queued handlers, which must not be running
    // on another thread.
    for (auto& c : impl->pool) c->stop();
    // Pending handlers (and the coroutines in them) hold sessions and the server itself:
    // end them all, then drop the sessions, before the contexts go.
    for (auto& c : impl->pool) c->Shutdown();
    // Swapped out so that sessions are destroyed without the lock held, and while the contexts
    // their timers use still exist.
    std::unordered_map<std::string, std::shared_ptr<EngineSession>> left;
    {
        std::lock_guard lk(impl->sessionsMutex);
        left.swap(impl->sessions);
    }
    left.clear();
}

// Binds and queues the accept loop, which does nothing until Run drives it. With port 0 the system
// picks a free port, and the return value tells which. Throws when the address is bad or a step
// fails.
uint16_t EngineServer::Listen() {
    beast::error_code ec;
    auto address = net::ip::make_address(impl->opt.Bind, ec);
    if (ec) throw std::runtime_error("bad --bind address " + impl->opt.Bind + ": " + ec.message());
    tcp::endpoint endpoint(address, impl->opt.Port);
    auto& a = impl->acceptor;
    a.open(endpoint.protocol(), ec);
    // Lets a restarted server bind while old connections are in TIME_WAIT, and must come before
    // bind. Each step runs only if the last one succeeded, so ec keeps the first error.
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + impl->opt.Bind + ":" + std::to_string(impl->opt.Port) + ": " +
                                 ec.message());
    net::co_spawn(impl->ioc, impl->Accept(), net::detached);
    return a.local_endpoint().port();
}

void EngineServer::StopOnSignals() {
    impl->signals.add(SIGTERM);
    impl->signals.add(SIGINT);
    // Runs as an ordinary handler on an I/O thread, not in signal context, so it may log and lock.
    // It captures this, so the EngineServer must outlive the wait; Stop cancels it, which comes
    // back here as an error.
    impl->signals.async_wait([this](beast::error_code ec, int sig) {
        if (ec) return;
        spdlog::info("signal {}: shutting down", sig);
        Stop();
    });
}

void EngineServer::Run() {
    // run() returns when a context has no work left; the guards keep idle ones going until
    // StopSoon stops them.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    for (auto& c : impl->pool) work.push_back(net::make_work_guard(*c));
    std::vector<std::thread> threads;
    // The calling thread runs the first context, so four contexts need three more threads.
    for (size_t i = 1; i < impl->pool.size(); ++i) threads.emplace_back([c = impl->pool[i].get()] { c->run(); });
    impl->ioc.run();
    work.clear();
    // Stops the remaining contexts before the join, which would otherwise wait on a thread whose
    // context still has work.
    for (auto& c : impl->pool) c->stop();
    for (auto& t : threads) t.join();
}

void EngineServer::Stop() {
    auto i = impl;
    // Posted to the first context, where the acceptor and signals live, so Stop may be called from
    // any thread. The exchange lets only the first call through.
    net::post(i->ioc, [i] {
        if (i->stopping.exchange(true)) return;
        beast::error_code ec;
        i->acceptor.close(ec);
        i->signals.cancel(ec);
        std::vector<std::shared_ptr<EngineSession>> all;
        {
            std::lock_guard lk(i->sessionsMutex);
            // Close removes the session from this table and takes this lock, so the sessions are
            // copied here and closed once it is released.
            for (auto& [sid, s] : i->sessions) all.push_back(s);
        }
        for (auto& s : all) s->Close("server shutting down");
        net::co_spawn(i->ioc, i->StopSoon(), net::detached);
    });
}

} // namespace capsa::server
