#include <utility>  // before Asio: Boost 1.74's awaitable.hpp needs std::exchange

#include "engine/net/SocketIoClient.h"

#include "engine/core/Log.h"
#include "engine/net/ServerAddress.h"
#include "engine/net/sio/EngineIoPacket.h"
#include "engine/net/sio/SocketIoPacket.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <deque>
#include <random>
#include <thread>

#include <unistd.h>

namespace Engine::Net {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
namespace sio = capsa::sio;

namespace {

// The client side of TLS: TLS 1.2 or later, the peer checked against `caFile`'s authorities
// or the system's. Empty with `error` set when the file cannot be used.
std::unique_ptr<ssl::context> ClientTls(const std::string& caFile, std::string& error) {
    auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
    ctx->set_verify_mode(ssl::verify_peer);
    beast::error_code ec;
    if (caFile.empty()) ctx->set_default_verify_paths(ec);
    else if (::access(caFile.c_str(), R_OK) != 0) ec.assign(errno, boost::system::system_category());
    else ctx->load_verify_file(caFile, ec);
    if (ec) {
        error = caFile.empty() ? "the system's certificate store cannot be read: " + ec.message()
                               : "the CA file " + caFile + " cannot be used: " + ec.message();
        return nullptr;
    }
    return ctx;
}

}  // namespace

// Doubles the delay per attempt, shifts it by a random share and caps it, in the unit of the given
// delays; Run passes seconds. With delay 1, attempt 3, factor 0.5 and random01 0.5, the base is 8
// and the shift 2, giving 6 or 10. A delayMax of 5 turns both into 5.
double ReconnectBackoff(int attempt, double delay, double delayMax, double factor, double random01, double randomSide) {
    double ms = delay * std::pow(2.0, std::clamp(attempt, 0, 30));
    if (factor > 0) {
        const double deviation = random01 * factor * ms;
        ms = randomSide < 0.5 ? ms - deviation : ms + deviation;
    }
    return std::clamp(ms, 0.0, delayMax);
}

std::string NodeKey(std::string_view engineSid) {
    const auto dot = engineSid.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 32) return {};
    const std::string_view key = engineSid.substr(0, dot);
    const bool plain = std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    return plain ? std::string(key) : std::string();
}

std::optional<WsAddress> ParseServerAddress(std::string_view address) {
    WsAddress out;
    const auto parts = SplitServerAddress(address);
    out.Tls = parts.Tls;
    address = parts.HostPort;
    const auto colon = address.rfind(':');
    const auto bracket = address.rfind(']');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) {
        out.Host = std::string(address);
        out.Port = out.Tls ? "443" : "80";
    } else {
        out.Host = std::string(address.substr(0, colon));
        out.Port = std::string(address.substr(colon + 1));
        if (out.Port.empty() || out.Port.size() > 5 ||
            !std::all_of(out.Port.begin(), out.Port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(out.Port) == 0 || std::stoi(out.Port) > 65535)
            return std::nullopt;
    }
    if (out.Host.empty() || out.Host.find_first_of("/?# ") != std::string::npos) return std::nullopt;
    // Brackets belong to the address's text, not to the name that is resolved and checked.
    if (out.Host.size() > 2 && out.Host.front() == '[' && out.Host.back() == ']') out.Host = out.Host.substr(1, out.Host.size() - 2);
    return out;
}

// Everything that runs on the network thread. One session at a time; a generation number
// tells callbacks of an earlier session to stand down.
class SocketIoClient::Network {
public:
    using Ws = websocket::stream<beast::tcp_stream>;
    using Wss = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    Network(SocketIoClient& owner, WsAddress address)
        : owner(owner), address(std::move(address)), retryTimer(ioc), watchdog(ioc) {}

    // The thread lives as long as Run does. An exception that leaves Run is logged and ends
    // networking for this object, with no further retries.
    void Start() {
        thread = std::thread([this] {
            net::co_spawn(ioc, Run(), [this](std::exception_ptr e) {
                if (e) {
                    try {
                        std::rethrow_exception(e);
                    } catch (const std::exception& ex) {
                        Log::Error(std::string("[Socket] network thread stopped: ") + ex.what());
                    }
                }
                // Ends ioc.run() even if a timer or write handler is still outstanding, so that
                // Stop's join can return.
                ioc.stop();
            });
            ioc.run();
        });
    }

    // The flag and the socket belong to the network thread, so the change is posted there.
    // Cancelling the timer wakes a waiting Run, and closing the socket fails a pending read. Must
    // be called from another thread, as a thread cannot join itself.
    void Stop() {
        if (!thread.joinable()) return;
        net::post(ioc, [this] {
            stopping = true;
            retryTimer.cancel();
            closeSocket();
        });
        thread.join();
    }

    // From the main thread: ends the open session; the run loop connects again.
    void Drop() {
        net::post(ioc, [this] { closeSocket(); });
    }
    // A new session on purpose (the player's identity changed): nothing of the old socket is
    // asked back, or the server would restore it under the identity it had.
    void DropFresh() {
        net::post(ioc, [this] {
            pid.clear();
            lastOffset.clear();
            closeSocket();
        });
    }

    // From the main thread: sent only while the namespace is connected.
    void Send(std::string text) {
        net::post(ioc, [this, t = std::move(text)]() mutable {
            // Tested on the network thread, because the session may have ended since the caller
            // looked. Text that comes too late is dropped, not kept for the next session.
            if (namespaceOpen) push(std::move(t));
        });
    }

    // From the main thread: an event with acknowledgement id `id`, sent now or once the
    // socket is back, and kept until the server answered it: a connection lost under it
    // may have lost it too, and the server drops what it already took.
    void SendReliably(uint64_t id, std::string text) {
        net::post(ioc, [this, id, t = std::move(text)]() mutable {
            if (unanswered.size() >= owner.options.MaxKept) {
                Log::Warning("[Socket] too much unanswered while reconnecting; an event is dropped");
                return;
            }
            if (namespaceOpen) push(t);
            unanswered.emplace_back(id, std::move(t));
        });
    }

private:
    net::awaitable<void> Run() {
        std::mt19937_64 rng(std::random_device{}());
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        const auto& o = owner.options;
        int attempts = 0;
        while (!stopping) {
            const bool opened = co_await Session();
            if (stopping || !o.Reconnect) break;
            if (opened) attempts = 0;
            const int attempt = attempts++;
            double wait = 0;
            if (!owner.eager) {
                wait = ReconnectBackoff(attempt, o.ReconnectDelay, o.ReconnectDelayMax, o.RandomizationFactor, uniform(rng),
                                        uniform(rng));
            } else if (attempt > 0) {   // the first retry at once: a drop in a match costs the least
                wait = ReconnectBackoff(attempt - 1, o.EagerDelay, o.EagerDelayMax, o.RandomizationFactor, uniform(rng),
                                        uniform(rng));
            }
            retryTimer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(wait)));
            beast::error_code ec;
            co_await retryTimer.async_wait(net::redirect_error(net::use_awaitable, ec));
        }
        watchdog.cancel();
    }

    // One connection from TCP connect to loss; true when the namespace was joined.
    net::awaitable<bool> Session() {
        const auto& o = owner.options;
        beast::error_code ec;
        ++generation;
        outbox.clear();
        writing = false;
        ws.reset();
        wss.reset();
        if (address.Tls && !tlsContext) {
            std::string error;
            tlsContext = ClientTls(CaFile(), error);
            if (!tlsContext) {
                report(error);
                co_return finish(false);
            }
        }
        if (address.Tls) wss = std::make_shared<Wss>(ioc, *tlsContext);
        else ws = std::make_shared<Ws>(ioc);
        arm(o.ConnectTimeout);

        tcp::resolver resolver(ioc);
        auto endpoints = co_await resolver.async_resolve(address.Host, address.Port, net::redirect_error(net::use_awaitable, ec));
        auto& tcpStream = wss ? beast::get_lowest_layer(*wss) : beast::get_lowest_layer(*ws);
        if (!ec && !stopping && !o.LocalAddress.empty()) {
            // From the address asked for: to the first endpoint of its family, the socket bound.
            auto& socket = tcpStream.socket();
            const auto local = net::ip::make_address(o.LocalAddress, ec);
            auto it = endpoints.begin();
            while (!ec && it != endpoints.end() && it->endpoint().protocol() != tcp::endpoint(local, 0).protocol()) ++it;
            if (!ec && it == endpoints.end()) ec = net::error::address_family_not_supported;
            if (!ec) socket.open(it->endpoint().protocol(), ec);
            if (!ec) socket.bind(tcp::endpoint(local, 0), ec);
            if (ec) Log::Warning("[Socket] cannot connect from " + o.LocalAddress + ": " + ec.message());
            else co_await tcpStream.async_connect(it->endpoint(), net::redirect_error(net::use_awaitable, ec));
        } else if (!ec && !stopping) {
            co_await tcpStream.async_connect(endpoints, net::redirect_error(net::use_awaitable, ec));
        }
        if (ec || stopping) co_return finish(false);
        tcpStream.expires_never();  // our watchdog keeps time
        tcpStream.socket().set_option(tcp::no_delay(true), ec);
        if (wss && !co_await secure()) co_return finish(false);

        // Coming back for a held socket: the node that holds it, for a balancer to route by.
        const std::string path = !pid.empty() && !nodeKey.empty() ? o.Path + "&node=" + nodeKey : o.Path;
        const bool upgraded = wss ? co_await webSocketHandshake(*wss, path) : co_await webSocketHandshake(*ws, path);
        if (!upgraded || stopping) co_return finish(false);

        // Engine.IO open packet, then the main namespace's CONNECT.
        std::string frame;
        bool binary = false;
        if (!co_await read(frame, binary) || binary) co_return finish(false);
        auto open = sio::DecodeEioText(frame);
        std::optional<sio::EioHandshake> handshake;
        if (open && open->Type == sio::EioType::Open) handshake = sio::DecodeHandshake(open->Data);
        if (!handshake) {
            Log::Warning("[Socket] not an Engine.IO handshake");
            co_return finish(false);
        }
        const double pingWindow = static_cast<double>(handshake->PingInterval + handshake->PingTimeout) / 1000.0;

        Json auth;
        {
            std::lock_guard lk(owner.lock);
            auth = owner.auth;
        }
        if (!pid.empty()) {
            // Back to the socket the server holds for us, from the last event we got.
            if (!auth.is_object()) auth = Json::object();
            auth["pid"] = pid;
            if (!lastOffset.empty()) auth["offset"] = lastOffset;
        }
        push(auth.is_object() && !auth.empty() ? "40" + auth.dump() : std::string("40"));

        sio::SioDecoder decoder;
        bool opened = false;
        std::vector<sio::SioPacket> early;   // events ahead of the CONNECT answer
        for (;;) {
            if (!co_await read(frame, binary)) break;
            if (opened) arm(pingWindow);
            if (binary) {
                sio::SioPacket packet;
                if (decoder.AwaitingAttachments() && decoder.FeedBinary(sio::DecodeEioBinaryFrame(frame).Data, packet) ==
                                                           sio::SioDecoder::Result::Packet)
                    deliver(packet);
                continue;
            }
            if (decoder.AwaitingAttachments() && frame.starts_with("4")) {
                // Attachments follow their packet at once: a message in between means they
                // never come. That packet is lost, the session is not.
                Log::Warning("[Socket] a binary packet's attachments never came: the packet is dropped");
                decoder = sio::SioDecoder{};
            }
            auto eio = sio::DecodeEioText(frame);
            if (!eio) continue;
            if (eio->Type == sio::EioType::Ping) {
                push("3" + eio->Data);
                continue;
            }
            if (eio->Type == sio::EioType::Close) break;
            if (eio->Type != sio::EioType::Message) continue;
            sio::SioPacket packet;
            if (decoder.FeedText(eio->Data, packet) != sio::SioDecoder::Result::Packet) continue;
            if (packet.Nsp != "/" && !packet.Nsp.empty()) continue;
            if (!opened) {
                if (packet.Type == sio::SioType::ConnectError) {
                    Log::Warning("[Socket] connection refused: " + (packet.Data ? packet.Data->dump() : std::string()));
                    break;
                }
                // A recovering server may send the missed events ahead of its answer.
                if (packet.Type == sio::SioType::Event && early.size() < owner.options.MaxQueued)
                    early.push_back(std::move(packet));
                if (packet.Type != sio::SioType::Connect) continue;
                std::string newSid, newPid;
                if (packet.Data && packet.Data->is_object() && (*packet.Data)["sid"].is_string())
                    newSid = (*packet.Data)["sid"].get<std::string>();
                if (packet.Data && packet.Data->is_object() && (*packet.Data)["pid"].is_string())
                    newPid = (*packet.Data)["pid"].get<std::string>();
                const bool back = !pid.empty() && newPid == pid;
                if (!back) lastOffset.clear();
                nodeKey = NodeKey(handshake->Sid);
                // How many of the events that follow the server kept for us while we were away.
                missedLeft = 0;
                if (back && packet.Data && packet.Data->is_object()) {
                    const Json& missed = (*packet.Data)["missed"];
                    if (missed.is_number_unsigned())
                        missedLeft = static_cast<size_t>(std::min<uint64_t>(missed.get<uint64_t>(), owner.options.MaxQueued));
                }
                pid = newPid;
                owner.recovered = back;
                {
                    std::lock_guard lk(owner.lock);
                    owner.sid = newSid;
                }
                {
                    // The CONNECT answer's data reaches "connect" handlers on the main thread.
                    Incoming answer;
                    answer.Event = "connect";
                    answer.Args.push_back(packet.Data ? *packet.Data : Json::object());
                    if (back && answer.Args[0].is_object()) answer.Args[0]["recovered"] = true;
                    std::lock_guard lk(owner.lock);
                    owner.queue(std::move(answer));
                }
                opened = true;
                namespaceOpen = true;
                {
                    std::lock_guard lk(owner.lock);
                    owner.lastError.clear();
                }
                owner.connected = true;
                ++owner.opens;
                arm(pingWindow);
                if (owner.OnOpen) owner.OnOpen(newSid);
                // What the game sent while down goes now, in order, only to the same socket:
                // a new one has no match for it.
                if (!back && !unanswered.empty())
                    Log::Info("[Socket] a new socket: " + std::to_string(unanswered.size()) + " queued events dropped");
                if (back)
                    for (auto& [id, t] : unanswered) push(t);
                else unanswered.clear();
                // Sent ahead of the answer: kept for us, whether or not the answer counted them.
                for (auto& e : early) deliver(e, back);
                early.clear();
                continue;
            }
            if (packet.Type == sio::SioType::Disconnect) break;
            deliver(packet);
        }
        co_return finish(opened);
    }

    // The TLS handshake, the server's certificate checked for the name dialled; a refusal is
    // told with its reason. No clear-text try follows a failure.
    net::awaitable<bool> secure() {
        SSL* handle = wss->next_layer().native_handle();
        beast::error_code ec;
        net::ip::make_address(address.Host, ec);   // a name, unless it parses as an address
        if (ec) {
            SSL_set_tlsext_host_name(handle, address.Host.c_str());
            SSL_set1_host(handle, address.Host.c_str());
        } else {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), address.Host.c_str());
        }
        ec = {};
        co_await wss->next_layer().async_handshake(ssl::stream_base::client, net::redirect_error(net::use_awaitable, ec));
        if (!ec) co_return true;
        if (stopping) co_return false;
        const long verify = SSL_get_verify_result(handle);
        const std::string where = address.Host + ":" + address.Port;
        if (verify != X509_V_OK)
            report("TLS to " + where + ": the server's certificate is refused: " + X509_verify_cert_error_string(verify) +
                   (CaFile().empty() ? " (checked against the system's store)" : " (checked against " + CaFile() + ")"));
        else if (ec != net::error::operation_aborted && ec != net::error::eof)
            report("TLS to " + where + " failed: " + ec.message() + " (does the server speak TLS there?)");
        co_return false;
    }

    template <class Stream>
    net::awaitable<bool> webSocketHandshake(Stream& s, const std::string& path) {
        const auto& o = owner.options;
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(o.ConnectTimeout));
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        s.set_option(timeouts);
        s.read_message_max(o.MaxMessage);
        s.text(true);
        const std::string host = address.Host.find(':') != std::string::npos ? "[" + address.Host + "]" : address.Host;
        beast::error_code ec;
        co_await s.async_handshake(host + ":" + address.Port, path, net::redirect_error(net::use_awaitable, ec));
        co_return !ec;
    }

    // A failure worth the player's reading: logged once until it changes, and kept.
    void report(const std::string& error) {
        {
            std::lock_guard lk(owner.lock);
            if (owner.lastError == error) return;
            owner.lastError = error;
        }
        Log::Error("[Socket] " + error);
    }

    // Common end of every session. Unsent text is discarded, and OnClose runs, on the network
    // thread, only for a session that was joined.
    bool finish(bool opened) {
        namespaceOpen = false;
        closeSocket();
        outbox.clear();
        writing = false;
        if (opened) {
            owner.connected = false;
            if (owner.OnClose) owner.OnClose();
        }
        return opened;
    }

    void deliver(sio::SioPacket& packet, bool missed = false) {
        Incoming in;
        if (packet.Type == sio::SioType::Event || packet.Type == sio::SioType::BinaryEvent) {
            if (!packet.Data || !packet.Data->is_array() || packet.Data->empty() || !(*packet.Data)[0].is_string()) return;
            in.Event = (*packet.Data)[0].get<std::string>();
            for (size_t i = 1; i < packet.Data->size(); ++i) in.Args.push_back(std::move((*packet.Data)[i]));
            in.AckId = packet.Id;
            if (missedLeft > 0) {
                missed = true;
                --missedLeft;
            }
            in.Missed = missed;
            // A recovering server ends each event with its offset.
            if (!pid.empty() && !in.Args.empty() && in.Args.back().is_string())
                lastOffset = in.Args.back().get<std::string>();
        } else if (packet.Type == sio::SioType::Ack || packet.Type == sio::SioType::BinaryAck) {
            if (!packet.Id) return;
            auto mine = std::find_if(unanswered.begin(), unanswered.end(), [&](const auto& u) { return u.first == *packet.Id; });
            if (mine != unanswered.end()) unanswered.erase(mine);   // a kept event's answer: the game may await it
            in.IsAck = true;
            in.AckId = packet.Id;
            if (packet.Data && packet.Data->is_array()) in.Args = std::move(*packet.Data);
        } else {
            return;
        }
        std::lock_guard lk(owner.lock);
        owner.queue(std::move(in));
    }

    net::awaitable<bool> read(std::string& out, bool& binary) {
        if (wss) co_return co_await readFrom(wss, out, binary);
        co_return co_await readFrom(ws, out, binary);
    }
    template <class Stream>
    net::awaitable<bool> readFrom(std::shared_ptr<Stream> s, std::string& out, bool& binary) {
        beast::flat_buffer buffer;
        beast::error_code ec;
        co_await s->async_read(buffer, net::redirect_error(net::use_awaitable, ec));
        if (ec || stopping) co_return false;
        binary = s->got_binary();
        out = beast::buffers_to_string(buffer.data());
        co_return true;
    }

    // Text frames are written one at a time, in order.
    void push(std::string text) {
        outbox.push_back(std::move(text));
        if (!writing) writeNext();
    }
    void writeNext() {
        if (wss) return writeTo(wss);
        writeTo(ws);
    }
    template <class Stream>
    void writeTo(std::shared_ptr<Stream> s) {
        if (outbox.empty() || !s) {
            writing = false;
            return;
        }
        writing = true;
        auto message = std::make_shared<std::string>(std::move(outbox.front()));
        outbox.pop_front();
        s->async_write(net::buffer(*message), [this, s, message, gen = generation](beast::error_code ec, size_t) {
            if (gen != generation) return;
            if (ec) {
                writing = false;
                outbox.clear();
                closeSocket();
                return;
            }
            writeNext();
        });
    }

    // Closes the session's socket after `seconds` without traffic (or without a handshake).
    void arm(double seconds) {
        // Setting a new expiry cancels the earlier wait, whose handler then gets an error and
        // returns. Each call therefore restarts the countdown.
        watchdog.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds)));
        watchdog.async_wait([this, gen = generation](beast::error_code ec) {
            if (ec || gen != generation) return;
            closeSocket();
        });
    }

    void closeSocket() {
        if (!ws && !wss) return;
        auto& socket = wss ? beast::get_lowest_layer(*wss).socket() : beast::get_lowest_layer(*ws).socket();
        beast::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    SocketIoClient& owner;
    WsAddress address;
    net::io_context ioc{1};
    net::steady_timer retryTimer;
    net::steady_timer watchdog;
    std::thread thread;
    std::shared_ptr<Ws> ws;     // one of the two while a session runs: in clear, or over TLS
    std::shared_ptr<Wss> wss;
    std::unique_ptr<ssl::context> tlsContext;
    std::deque<std::string> outbox;
    std::deque<std::pair<uint64_t, std::string>> unanswered;   // EmitQueued, by ack id, until answered
    std::string pid;                  // the server's private id for our socket, if it recovers
    std::string lastOffset;           // of the last event received on it
    size_t missedLeft = 0;            // events still to come that were kept while we were away
    std::string nodeKey;              // the node that holds our socket, from its session id
    bool writing = false;
    bool stopping = false;
    bool namespaceOpen = false;
    uint64_t generation = 0;
};

SocketIoClient::SocketIoClient(SocketIoClientOptions opts) : options(std::move(opts)) {}

SocketIoClient::~SocketIoClient() { Close(); }

// Does nothing once a Network exists. A bad address leaves none, so the call can be repeated.
void SocketIoClient::Connect() {
    if (network) return;
    auto address = ParseServerAddress(options.Address);
    if (!address) {
        Log::Error("[Socket] bad server address \"" + options.Address + "\"");
        return;
    }
    network = std::make_unique<Network>(*this, std::move(*address));
    network->Start();
}

// Returns after the network thread has ended, so neither OnOpen nor OnClose can run afterwards.
void SocketIoClient::Close() {
    if (network) network->Stop();
}

// Does not affect a session that has already sent its CONNECT; Reconnect makes a new one that uses
// the value.
void SocketIoClient::SetAuth(Json value) {
    std::lock_guard lk(lock);
    auth = std::move(value);
}

void SocketIoClient::Reconnect() {
    if (network) network->DropFresh();
}

std::string SocketIoClient::LastError() const {
    std::lock_guard lk(lock);
    return lastError;
}

// Returns a copy, since the network thread replaces the string. After a loss it still gives the
// last session's id.
std::string SocketIoClient::Sid() const {
    std::lock_guard lk(lock);
    return sid;
}

// Wraps the handler in the two-argument form so that both kinds share one list and run in order of
// registration.
void SocketIoClient::On(const std::string& event, Handler handler) {
    handlers[event].push_back([h = std::move(handler)](const Json& body, const AckReply&) { h(body); });
}

void SocketIoClient::OnWithAck(const std::string& event, AckHandler handler) { handlers[event].push_back(std::move(handler)); }

void SocketIoClient::queue(Incoming in) {
    if (options.MaxQueued > 0 && inbox.size() >= options.MaxQueued) {
        inbox.erase(inbox.begin());
        ++droppedIncoming;
    }
    inbox.push_back(std::move(in));
}

void SocketIoClient::emitText(std::string text) {
    // An early exit for the caller's thread; Network::Send tests again on its own.
    if (!network || !connected) return;
    network->Send("4" + std::move(text));
}

void SocketIoClient::Emit(std::string_view event) {
    sio::SioPacket p;
    p.Data = Json::array({std::string(event)});
    emitText(sio::EncodeSio(p).Text);
}

void SocketIoClient::Emit(std::string_view event, const Json& body) { emitText(sio::EncodeEventText(event, body)); }

void SocketIoClient::EmitQueued(std::string_view event, const Json& body, AckCallback answered) {
    if (!network) return;
    sio::SioPacket p;
    p.Id = nextAckId++;
    if (answered) {
        // Not tied to one connection (the event is sent again after a recovery); a new socket
        // drops the event unanswered, so the oldest awaited go first past the bound.
        while (keptAcks.size() >= std::max<size_t>(options.MaxKept, 1)) keptAcks.erase(keptAcks.begin());
        keptAcks[*p.Id] = std::move(answered);
    }
    p.Data = Json::array({std::string(event), body});
    network->SendReliably(*p.Id, "4" + sio::EncodeSio(p).Text);
}

void SocketIoClient::EmitWithAck(std::string_view event, const Json& body, AckCallback callback) {
    if (!network || !connected) return;
    sio::SioPacket p;
    p.Id = nextAckId++;
    p.Data = Json::array({std::string(event), body});
    if (options.MaxPendingAcks > 0 && pendingAcks.size() >= options.MaxPendingAcks) {
        Log::Warning("[Socket] " + std::to_string(pendingAcks.size()) +
                     " acknowledgements awaited: the oldest is dropped unanswered");
        pendingAcks.erase(pendingAcks.begin());
    }
    pendingAcks[*p.Id] = PendingAck{opens.load(), std::move(callback)};
    emitText(sio::EncodeSio(p).Text);
}

void SocketIoClient::Dispatch() {
    std::vector<Incoming> batch;
    size_t dropped = 0;
    {
        std::lock_guard lk(lock);
        batch.swap(inbox);
        dropped = std::exchange(droppedIncoming, 0);
    }
    if (dropped > 0)
        Log::Warning("[Socket] " + std::to_string(dropped) + " received events dropped unhandled: more than " +
                     std::to_string(options.MaxQueued) + " waited for one frame");
    // An acknowledgement can only come on the connection its event went out on.
    const int session = connected ? opens.load() : -1;
    size_t orphaned = 0;
    for (auto it = pendingAcks.begin(); it != pendingAcks.end();) {
        if (it->second.Session == session) {
            ++it;
        } else {
            it = pendingAcks.erase(it);
            ++orphaned;
        }
    }
    if (orphaned > 0)
        Log::Info("[Socket] " + std::to_string(orphaned) + " acknowledgements of a closed connection dropped");
    for (auto& in : batch) {
        if (in.IsAck) {
            auto it = pendingAcks.find(*in.AckId);
            if (it == pendingAcks.end()) {
                if (auto kept = keptAcks.find(*in.AckId); kept != keptAcks.end()) {
                    auto callback = std::move(kept->second);
                    keptAcks.erase(kept);
                    callback(in.Args);
                }
                continue;
            }
            auto callback = std::move(it->second.Callback);
            pendingAcks.erase(it);
            if (callback) callback(in.Args);
            continue;
        }
        auto it = handlers.find(in.Event);
        if (it == handlers.end()) continue;
        const Json body = in.Args.empty() ? Json() : in.Args[0];
        AckReply reply;
        if (in.AckId)
            reply = [this, id = *in.AckId](const Json& args) {
                sio::SioPacket p;
                p.Type = sio::SioType::Ack;
                p.Id = id;
                p.Data = args.is_array() ? args : Json::array({args});
                emitText(sio::EncodeSio(p).Text);
            };
        const auto list = it->second;  // a handler may register more
        dispatchingMissed = in.Missed;
        for (const auto& h : list) h(body, reply);
        dispatchingMissed = false;
    }
}

}  // namespace Engine::Net
