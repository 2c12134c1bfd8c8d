// capsa-load: a load client on the shared Socket.IO codec. Opens N players over
// WebSocket, pairs them with quick join, then each relays M "eat.monster.games" events
// to its rival; measures connections per second, relayed events per second, relay
// latency (send to arrival at the rival), and, when it knows the server's process, its
// CPU time per relayed event and its peak RSS. By default each player sends as a
// standard socket.io client does: one event per WebSocket frame, one write per emit,
// the next event once the previous one is written. --batched packs every queued event
// into one write instead, which flatters a server (it reads many frames per call).
// --idle only connects the players and reports the server's memory per connection.
// --targets spreads the players over several nodes of a cluster; --pairing cross / same
// pairs them by create + join by code with the two players of each match on different
// nodes / on one node, and cross-node and same-node relays are reported apart. --sources
// opens the connections from several loopback addresses (127.0.0.2, 127.0.0.3, ...), each
// with its own ephemeral ports, to hold more players than one address has ports.
#include <utility>   // before Asio: Boost 1.74's awaitable.hpp needs std::exchange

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
#include <boost/beast/websocket.hpp>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <netinet/in.h>
#include <sys/resource.h>
#include <mutex>
#include <optional>
#include <random>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// Handed to posix_spawn, so the started server inherits this process's environment.
extern char** environ;

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using capsa::sio::Json;

namespace {

struct Target {
    std::string Host;
    uint16_t Port = 0;
};

// Quick leaves the choice of rival to the server. Cross and Same fix the matches in advance as
// players 2k and 2k+1, and main places the two on different nodes or on one.
enum class Pairing { Quick, Cross, Same };

struct Settings {
    std::string Host = "127.0.0.1";
    uint16_t Port = 3000;
    std::vector<Target> Targets;   // --targets, else Host:Port
    std::vector<int> ServerPids;   // one per target when known
    Pairing Pair = Pairing::Quick;
    int Players = 1000;
    int Events = 500;
    double Rate = 0;   // total events per second over all players; 0: as fast as possible
    int Threads = 4;
    std::string Spawn;
    int ServerThreads = 0;
    int ServerPid = 0;
    double TimeoutSeconds = 60;
    bool Batched = false;
    bool Idle = false;
    double IdleSettleSeconds = 2;
    int Sources = 0;   // loopback source addresses; 0: the system's choice
};

// The one object that main and all client threads share. Counters are atomic because connections
// on different threads update them while main polls them; indexOfSid is a plain map and needs
// idsMutex.
struct Shared {
    Settings cfg;
    std::atomic<int> connected{0};
    std::atomic<int> paired{0};
    std::atomic<int> failed{0};
    std::atomic<int> opening{0};   // connections between TCP connect and the Socket.IO CONNECT answer
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> receivedCross{0};   // of them, between players on different nodes
    std::atomic<int64_t> writes{0};   // socket writes of events, pongs and the rest
    // Set once by main when the relay phase begins. Scripts wait for it so that the players start
    // sending together, after pairing is over.
    std::atomic<bool> go{false};
    // Arrival time of the latest relayed event from any player. It marks the end of the relay
    // time, so main's polling delay does not count.
    std::atomic<int64_t> lastReceiveNs{0};
    Clock::time_point relayStart;
    std::mutex idsMutex;
    std::unordered_map<std::string, int> indexOfSid;
};

// Nanoseconds on the steady clock. Sender and receiver live in this one process, so their stamps
// can be subtracted directly, and main can compare them with its own time points.
int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// The results of one player, kept apart from its Connection so that main can read them after the
// threads have ended. The player's own connection writes them; the rival's connection reads SendNs
// and Got, possibly from another thread.
struct Player {
    int Index = 0;
    int Node = 0;                  // index into Settings::Targets
    std::string FbId;
    std::string Sid;
    std::string Room;
    // Index of the rival in the players vector, or -1 until pairing is known. A player that still
    // has -1 when the relay starts sends nothing.
    int Partner = -1;
    std::vector<int64_t> SendNs;   // per event index, written before the send
    std::vector<int64_t> Latencies;   // of events received, ns
    std::atomic<bool> matched{false};
    std::atomic<int64_t> Got{0};   // events received from the rival
};

// How many events an unpaced player may be ahead of what its rival has received. Set by --window,
// whose minimum of 2 keeps the Window / 2 in OnPacket from being zero.
int64_t Window = 32;
// Limit on connections that hold an opening slot, from before the TCP connect until the CONNECT
// answer or a failure.
constexpr int MaxOpening = 256;   // unpaced: events on the way from one player to its rival at most

class Connection {
public:
    Connection(net::any_io_executor ex, Shared& s, std::vector<std::unique_ptr<Player>>& all, int index)
        : ws(ex), wake(ex), gate(ex), shared(s), players(all), me(*all[index]) {}

    std::vector<std::unique_ptr<Connection>>* Peers = nullptr;   // to wake a waiting rival
    net::any_io_executor Executor() { return ws.get_executor(); }

    // Wakes this connection's script when a phase changed or its rival caught up.
    void Kick() {
        // Posted because callers are on other threads and a timer may not be used from two threads
        // at once. Cancelling ends the current wait; the waiting code then checks its condition
        // again.
        net::post(ws.get_executor(), [this] { gate.cancel(); });
    }

    net::awaitable<void> Run() {
        beast::error_code ec;
        // A copy: GCC 12 mishandles a reference local that lives across co_await.
        const Target target = shared.cfg.Targets[static_cast<size_t>(me.Node)];
        auto address = net::ip::make_address(target.Host, ec);
        if (ec) co_return Fail("address", ec);
        // A bounded number of handshakes at once, as clients arrive in life: thousands of
        // SYNs at one instant overflow a listen backlog and measure TCP retries instead.
        while (shared.opening.fetch_add(1) >= MaxOpening) {
            shared.opening.fetch_sub(1);
            gate.expires_after(std::chrono::milliseconds(1));
            co_await gate.async_wait(net::redirect_error(net::use_awaitable, ec));
        }
        opening = true;
        if (shared.cfg.Sources > 0) {
            // 127.0.0.2 on: the port is picked at connect, so each source has its own ports.
            auto& socket = beast::get_lowest_layer(ws).socket();
            socket.open(tcp::v4(), ec);
            if (ec) co_return Fail("socket", ec);
            int on = 1;
            ::setsockopt(socket.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
            const auto source = net::ip::address_v4(0x7f000002u + static_cast<uint32_t>(me.Index % shared.cfg.Sources));
            socket.bind(tcp::endpoint(source, 0), ec);
            if (ec) co_return Fail("bind", ec);
        }
        co_await beast::get_lowest_layer(ws).async_connect(tcp::endpoint(address, target.Port),
                                                           net::redirect_error(net::use_awaitable, ec));
        if (ec) co_return Fail("connect", ec);
        beast::get_lowest_layer(ws).expires_never();
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
        ws.read_message_max(1 << 20);
        co_await ws.async_handshake(target.Host + ":" + std::to_string(target.Port),
                                    "/socket.io/?EIO=4&transport=websocket", net::redirect_error(net::use_awaitable, ec));
        if (ec) co_return Fail("handshake", ec);
        // After the handshake the frames are ours: one write per batch of queued events.
        sock.emplace(beast::get_lowest_layer(ws).release_socket());

        net::co_spawn(ws.get_executor(), Writer(), net::detached);
        Send("40");
        co_await Reader();
        Opened();   // closed before its CONNECT answer
    }

private:
    // Gives the opening slot back at most once. It is reached from the CONNECT answer, from Fail
    // and from the end of Run, and the flag turns the later calls into no-ops.
    void Opened() {
        if (opening) shared.opening.fetch_sub(1);
        opening = false;
    }

    // Counts the player as failed, which lets main and the waiting scripts stop expecting it. The
    // counter's old value limits the output to the first five failures, so a server that is down
    // does not print thousands of lines.
    void Fail(const char* what, beast::error_code ec) {
        Opened();
        if (shared.failed.fetch_add(1) < 5) std::fprintf(stderr, "player %d: %s: %s\n", me.Index, what, ec.message().c_str());
    }

    // Queues one text frame for Writer and must run on this connection's executor. Cancelling wake
    // matters when Writer sleeps on an empty queue; if it is in the middle of a write, it finds
    // the new entry on its next turn.
    void Send(std::string text) {
        queue.push_back(std::move(text));
        ++queued;
        wake.cancel();
    }

    // The one coroutine that writes to sock after the handshake, so frames cannot interleave. It
    // sleeps while the queue is empty, and after each write it advances written and wakes Script.
    net::awaitable<void> Writer() {
        beast::error_code ec;
        std::string batch;
        // Seeded from the player's index, so players get different mask sequences and a repeated
        // run gets the same ones. WebSocket requires a client to mask its frames.
        std::minstd_rand rng(static_cast<unsigned>(me.Index) * 2654435761u + 1);
        auto frame = [&](const std::string& text) {
            uint32_t key = static_cast<uint32_t>(rng());
            uint8_t mask[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
            capsa::sio::AppendWsFrame(batch, capsa::sio::WsOpcode::Text, text, mask);
        };
        for (;;) {
            if (queue.empty()) {
                // Checked when the queue is empty, so frames queued before Close() still go out
                // ahead of the close frame.
                if (closing) break;
                // A wait with no real end: Send or Close cancels it. The error this puts in ec is
                // expected and ignored.
                wake.expires_at(Clock::time_point::max());
                co_await wake.async_wait(net::redirect_error(net::use_awaitable, ec));
                continue;
            }
            batch.clear();
            size_t taken = 0;
            if (shared.cfg.Batched) {
                // All waiting frames are joined in one buffer. With 10 queued texts there is one
                // socket write, and written grows by 10.
                for (auto& text : queue) frame(text);
                taken = queue.size();
                queue.clear();
            } else {
                // As a socket.io client: each emit is its own frame and its own write.
                frame(queue.front());
                queue.pop_front();
                taken = 1;
            }
            co_await net::async_write(*sock, net::buffer(batch), net::redirect_error(net::use_awaitable, ec));
            if (ec) co_return;
            // Counts writes, not frames. Main divides the received events by this number to report
            // events per write.
            shared.writes.fetch_add(1, std::memory_order_relaxed);
            // Advanced after the write has completed. Script compares it with queued to learn
            // whether its previous event has left.
            written += taken;
            gate.cancel();   // a script waiting for its previous event to be written
        }
        batch.clear();
        // A fixed mask is enough for this single frame. Close code 1000 means normal closure.
        uint8_t mask[4] = {1, 2, 3, 4};
        capsa::sio::AppendWsFrame(batch, capsa::sio::WsOpcode::Close, capsa::sio::WsClosePayload(1000), mask);
        co_await net::async_write(*sock, net::buffer(batch), net::redirect_error(net::use_awaitable, ec));
        // Closes just the sending direction, so Reader can still receive what the server sends in
        // reply.
        sock->shutdown(tcp::socket::shutdown_send, ec);
    }

    net::awaitable<void> Reader() {
        beast::error_code ec;
        capsa::sio::SioDecoder decoder;
        capsa::sio::WsFrameReader frames(1 << 20, false);
        std::vector<capsa::sio::WsMessage> got;
        sock->non_blocking(true, ec);
        for (;;) {
            // Waits, then reads into this thread's buffer: a player holds no read buffer of
            // its own (hundreds of thousands of them would hold gigabytes).
            co_await sock->async_wait(tcp::socket::wait_read, net::redirect_error(net::use_awaitable, ec));
            if (ec) break;
            thread_local std::vector<char> chunk(65536);
            size_t n = sock->read_some(net::buffer(chunk), ec);
            if (ec == net::error::would_block || ec == net::error::try_again) continue;
            if (ec) break;
            got.clear();
            bool ok = frames.Feed(std::string_view(chunk.data(), n), got);
            for (auto& m : got) {
                if (m.Type == capsa::sio::WsOpcode::Close) co_return;
                if (m.Type != capsa::sio::WsOpcode::Text) continue;
                auto p = capsa::sio::DecodeEioText(m.Data);
                if (!p) continue;
                if (p->Type == capsa::sio::EioType::Ping) {
                    Send("3");
                    continue;
                }
                if (p->Type != capsa::sio::EioType::Message) continue;
                capsa::sio::SioPacket packet;
                if (decoder.FeedText(p->Data, packet) != capsa::sio::SioDecoder::Result::Packet) continue;
                OnPacket(packet);
            }
            if (!ok) break;
        }
    }

    // Reacts to the CONNECT answer and to the named events. It does not wait for anything itself:
    // it updates state and wakes Script, so Reader can go on reading.
    void OnPacket(const capsa::sio::SioPacket& packet) {
        using capsa::sio::SioType;
        if (packet.Type == SioType::Connect && packet.Data) {
            Opened();
            me.Sid = (*packet.Data)["sid"].get<std::string>();
            {
                std::lock_guard lk(shared.idsMutex);
                // Quick join names the rival by socket id, and this map turns that id into a
                // player index. The entry is made before connected is raised, so once all players
                // are counted as connected, their ids can be found.
                shared.indexOfSid[me.Sid] = me.Index;
            }
            shared.connected.fetch_add(1);
            // Spawned separately because Script waits for replies that Reader has to deliver.
            net::co_spawn(ws.get_executor(), Script(), net::detached);
            return;
        }
        // An event's data is an array: element 0 is the name, element 1 the body.
        if (packet.Type != SioType::Event || !packet.Data) return;
        const auto& args = *packet.Data;
        const auto& name = args[0].get_ref<const std::string&>();
        if (name == "eat.monster.games.response") {
            const auto& body = args[1];
            int from = me.Partner;
            // The monster field carries the sender's event number, which is the index into its
            // SendNs. For event 17 the latency is now minus SendNs[17] of the rival. The range
            // check keeps an unexpected number from reading outside that vector.
            int seq = body["monster"].get<int>();
            if (from >= 0 && seq >= 0 && seq < static_cast<int>(players[from]->SendNs.size())) {
                int64_t now = NowNs();
                me.Latencies.push_back(now - players[from]->SendNs[seq]);
                shared.lastReceiveNs.store(now, std::memory_order_relaxed);
            }
            // Counted even when the rival is unknown or the number is out of range; such an event
            // just has no latency entry.
            shared.received.fetch_add(1, std::memory_order_relaxed);
            if (from >= 0 && players[from]->Node != me.Node) shared.receivedCross.fetch_add(1, std::memory_order_relaxed);
            int64_t got = me.Got.fetch_add(1, std::memory_order_relaxed) + 1;
            // Wakes the rival's script after each half window, so with a window of 32 at 16, 32,
            // 48 and so on. Kicking on each event would post far more often, and in between Until
            // checks by itself.
            if (from >= 0 && got % (Window / 2) == 0) (*Peers)[from]->Kick();
        } else if (name == "quick.join.rooms.response" || name == "join.rooms.response") {
            // The joiner is told the room string; the host of a created room knows it.
            if (args[1].contains("room")) me.Room = args[1]["room"].get<std::string>();
            // Flipping the lowest bit gives the other player of the match: 6 becomes 7 and 7
            // becomes 6. This matches the way main numbers the matches.
            if (shared.cfg.Pair != Pairing::Quick) me.Partner = me.Index ^ 1;   // paired by code: known
            for (const auto& p : args[1]["players"]) {
                if (me.Partner >= 0) break;
                auto sid = p["SocketId"].get<std::string>();
                if (sid == me.Sid) continue;
                // The map is filled from several client threads, so lookups need the lock too.
                std::lock_guard lk(shared.idsMutex);
                auto it = shared.indexOfSid.find(sid);
                if (it != shared.indexOfSid.end()) me.Partner = it->second;
            }
            // The exchange counts a player once, however many join responses reach it. paired
            // therefore counts players, not matches, and main waits for it to reach the number of
            // players.
            if (me.Partner >= 0 && !me.matched.exchange(true)) shared.paired.fetch_add(1);
        } else if (name == "create.rooms.response") {
            // Lets the host's script go on to tell its rival that the room exists.
            created = true;
            gate.cancel();
        } else if (name == "empty.rooms.response") {
            // Join by code before the host's room is known on this node: ask again soon.
            joinAgain = true;
            gate.cancel();
        }
    }

    // Waits (on this connection's strand) until `ready` holds; Kick() rechecks it.
    template <class Pred>
    net::awaitable<void> Until(Pred ready) {
        // Tests first and sleeps only if needed. The timer ends by itself after 50 ms, which
        // covers conditions that change on another thread without a kick. Writer also cancels this
        // gate after each write, so waking up does not mean the condition holds, hence the loop.
        while (!ready()) {
            gate.expires_after(std::chrono::milliseconds(50));
            beast::error_code ec;
            co_await gate.async_wait(net::redirect_error(net::use_awaitable, ec));
        }
    }

    // The life of one player after CONNECT: wait for the others, pair up, wait for main's start
    // signal, then send the events. With --idle it ends at once and the connection just stays
    // open.
    net::awaitable<void> Script() {
        const auto& cfg = shared.cfg;
        if (cfg.Idle) co_return;
        // Failed players count too, or one refused connection would keep the rest waiting. Pairing
        // starts after this point, when the ids of the connected players are registered.
        co_await Until([&] { return shared.connected.load() + shared.failed.load() >= cfg.Players; });
        char code[8];
        const bool byCode = cfg.Pair != Pairing::Quick;
        // Both players of a match by code derive the same code from half their index: players 14
        // and 15 both get 000007. In quick mode each player uses its own index. The remainder
        // keeps it to six digits, which fit the buffer with its terminator.
        std::snprintf(code, sizeof code, "%06d", (byCode ? me.Index / 2 : me.Index) % 1000000);
        std::string room = "r_" + me.FbId + "_10_0_2_" + code;
        Json player{{"FbId", me.FbId}, {"Username", me.FbId}, {"CountryCode", "US"}};
        if (!byCode) {
            // One request both looks for a rival and offers a room; OnPacket learns from the
            // response who the rival is.
            Json body{{"room", room}, {"player", player}, {"maxPlayers", 2}};
            Send("4" + capsa::sio::EncodeEventText("quick.rooms", body));
        } else if (me.Index % 2 == 0) {
            // The host creates a room; its rival (the next player) joins it by its code.
            me.Room = room;
            Send("4" + capsa::sio::EncodeEventText("create.rooms", Json{{"room", room}, {"player", player}, {"maxPlayers", 2}}));
            // Joining by code needs an existing room, so the rival is told to go on after the
            // server has answered the creation.
            co_await Until([&] { return created; });
            (*Peers)[static_cast<size_t>(me.Index + 1)]->HostReady();
        } else {
            // hostReady is set by the host's script through HostReady, which may run on another
            // thread.
            co_await Until([&] { return hostReady; });
            const std::string join = "4" + capsa::sio::EncodeEventText("join.code.rooms",
                                                                         Json{{"code", code}, {"player", player}, {"maxPlayers", 2}});
            Send(join);
            // Allows up to 200 refused attempts with 10 ms between them, about two seconds of
            // pauses in all. A room made on one node may not be known on another node straight
            // away.
            for (int tries = 0; tries < 200 && !me.matched.load(); ++tries) {
                co_await Until([&] { return joinAgain || me.matched.load(); });
                // Waking without joinAgain means the match was made, so no further request is
                // sent.
                if (!joinAgain) break;
                // Cleared before the next request, so a new refusal is not mistaken for the old
                // one.
                joinAgain = false;
                // A timer of its own, because gate is cancelled by Writer and by kicks, and that
                // would cut the pause short.
                net::steady_timer retry(ws.get_executor(), std::chrono::milliseconds(10));
                beast::error_code ec;
                co_await retry.async_wait(net::redirect_error(net::use_awaitable, ec));
                Send(join);
            }
        }
        co_await Until([&] { return shared.go.load(); });
        if (me.Partner < 0) co_return;

        // Encoded once with event number 0, then cut before the last three characters, 0}]. The
        // loop appends the number and }], so event 17 ends in 17}]. This holds as long as monster
        // is the last key of the body.
        std::string prefix = "4" + capsa::sio::EncodeEventText("eat.monster.games", Json{{"room", me.Room}, {"monster", 0}});
        // The frame is 42["eat.monster.games",{"room":"...","monster":0}]; only the count changes.
        std::string head = prefix.substr(0, prefix.size() - 3);
        // The total rate shared out evenly: 10000 events per second over 1000 players gives 10
        // each, one every 100 ms. Zero means unpaced.
        double perPlayer = cfg.Rate > 0 ? cfg.Rate / cfg.Players : 0;
        auto start = Clock::now();
        net::steady_timer pace(ws.get_executor());
        for (int i = 0; i < cfg.Events; ++i) {
            if (perPlayer > 0) {
                // Spread the players over the first interval so they do not send in lockstep.
                auto due = start + std::chrono::nanoseconds(static_cast<int64_t>((i + me.Index / double(cfg.Players)) * 1e9 / perPlayer));
                // With 1000 players at 10 events per second each, event 3 of player 500 is due (3
                // + 0.5) / 10 s = 350 ms after the start, and that of player 0 after 300 ms. Due
                // times are computed from the start, not from the last send, so a player that is
                // late sends at once and catches up.
                if (due > Clock::now()) {
                    pace.expires_at(due);
                    beast::error_code ec;
                    co_await pace.async_wait(net::redirect_error(net::use_awaitable, ec));
                }
            }
            if (perPlayer <= 0) {
                // Unpaced: at most Window events on the way to the rival at once.
                auto& rival = *players[me.Partner];
                // With a window of 32, events 0 to 31 may go out before the rival has received
                // one. Event 32 waits until Got is at least 1, since 32 - 0 is not below 32.
                co_await Until([&] { return i - rival.Got.load(std::memory_order_relaxed) < Window; });
            }
            if (!cfg.Batched) {
                // The next emit once the previous one is on the wire.
                co_await Until([&] { return written >= queued; });
            }
            // Stamped before the event is queued, so the entry is there when the rival looks it
            // up, and the latency includes the time spent in this client's own queue.
            me.SendNs[i] = NowNs();
            Send(head + std::to_string(i) + "}]");
        }
    }

public:
    // Called by the host's script, perhaps from another thread. The flag is set on the joiner's
    // own executor because it is a plain bool.
    void HostReady() {
        net::post(ws.get_executor(), [this] {
            hostReady = true;
            gate.cancel();
        });
    }

    // Asks Writer to finish: it empties the queue, sends a close frame and shuts down the sending
    // side. The handler captures this, so the connection must outlive the running of its
    // io_context.
    void Close() {
        net::post(ws.get_executor(), [this] {
            closing = true;
            wake.cancel();
        });
    }

private:
    websocket::stream<beast::tcp_stream> ws;   // for the handshake only
    // Empty until the handshake has succeeded; Writer and Reader are started after it is filled.
    std::optional<tcp::socket> sock;
    // Wakes Writer when there is something to send or the connection is closing.
    net::steady_timer wake;
    // Wakes Script, and before that paces the attempts to get an opening slot in Run. Anything
    // waiting on it must check its condition again afterwards.
    net::steady_timer gate;
    std::deque<std::string> queue;
    int64_t queued = 0;    // frames given to the writer
    int64_t written = 0;   // of them, written to the socket
    bool closing = false;
    bool created = false;     // host: create.rooms answered
    bool hostReady = false;   // joiner: the host's room exists
    bool joinAgain = false;   // joiner: the code was not found yet
    bool opening = false;     // counted in shared.opening
    Shared& shared;
    std::vector<std::unique_ptr<Player>>& players;
    Player& me;
};

// A Pid of -1 means no server was started; main tests for a value above 0 before it signals or
// waits for one.
struct Spawned {
    pid_t Pid = -1;
    uint16_t Port = 0;
};

// Starts the server with its stdout going into a pipe, then blocks until the first line arrives
// and takes the port from it. Port 0 on the command line lets the system choose a free one. The
// database lies in a new temporary directory, so a run does not meet data from an earlier one.
// Throws if any step fails.
Spawned SpawnServer(const Settings& cfg) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    char dbTemplate[] = "/tmp/capsa-load-XXXXXX";
    if (!mkdtemp(dbTemplate)) throw std::runtime_error("mkdtemp failed");
    std::string db = std::string(dbTemplate) + "/server.db";
    std::vector<std::string> args{cfg.Spawn, "--bind", "127.0.0.1", "--port", "0", "--db", db, "--log-level", "warn",
                                  // The load tool plays far faster than a person: lift the per-connection limits.
                                  "--event-rate", "10000000", "--event-burst", "10000000", "--max-connections",
                                  std::to_string(cfg.Players + 100), "--max-outbound", std::to_string(64 << 20),
                                  // every player comes from 127.0.0.1
                                  "--max-per-address", std::to_string(cfg.Players + 100), "--max-pending-per-address",
                                  std::to_string(cfg.Players + 100)};
    if (cfg.ServerThreads > 0) {
        args.push_back("--threads");
        args.push_back(std::to_string(cfg.ServerThreads));
    }
    // The pointers refer to the strings inside args, so args must not change from here until the
    // spawn. posix_spawn expects a null pointer at the end.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its stdout into the pipe. It does not need the read end, which the next
    // action closes.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    Spawned s;
    if (posix_spawn(&s.Pid, cfg.Spawn.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + cfg.Spawn);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end. Otherwise read would never report the end of
    // the pipe if the server exits before printing a line.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // The last colon is used because the text before the port may contain others. A server that
    // ended early leaves a line without one, which is reported as an error.
    auto colon = line.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("server did not report its port: " + line);
    s.Port = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    return s;
}

// Looks up one figure in /proc/PID/status. field includes the colon, as in VmRSS:, since the first
// word of each line is compared whole. Returns -1 if the process or the field does not exist,
// which callers take as unknown.
long StatusKb(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            long kb = 0;
            status >> kb;
            return kb;
        }
        // Skips the rest of the line; key is just a place to put it.
        std::getline(status, key);
    }
    return -1;
}

long PeakRssKb(pid_t pid) { return StatusKb(pid, "VmHWM:"); }
long RssKb(pid_t pid) { return StatusKb(pid, "VmRSS:"); }
// This process's user and system CPU, all threads.
double OwnCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// User plus system CPU time of the whole process (all threads), in seconds; -1 if unknown.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(in, line)) return -1;
    auto close = line.rfind(')');   // the command name may hold spaces
    if (close == std::string::npos) return -1;
    // Skips the closing parenthesis and the space after it, so reading starts at field 3.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 13; ++i) rest >> field;
    rest >> utime >> stime;
    if (!rest) return -1;
    // The two values are in clock ticks. At 100 ticks per second, 250 user and 150 system ticks
    // make 4 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Takes nanoseconds and returns milliseconds, or 0 for an empty list. The rank is rounded to the
// nearest entry: for 500 values and q = 0.99 it is 499 * 0.99 + 0.5, cut to index 494, and q = 1
// gives the largest. nth_element reorders the vector, so the caller's order is lost.
double Percentile(std::vector<int64_t>& v, double q) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return static_cast<double>(v[k]) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    Shared shared;
    auto& cfg = shared.cfg;
    CLI::App app{"capsa-load: load client for capsa-server"};
    std::string targets, serverPids, pairing = "quick";
    app.add_option("--host", cfg.Host, "Server address")->capture_default_str();
    app.add_option("--port", cfg.Port, "Server port")->capture_default_str();
    app.add_option("--targets", targets, "Nodes HOST:PORT,HOST:PORT,... to spread the players over (instead of --host/--port)");
    app.add_option("--server-pids", serverPids, "With --targets: the nodes' pids PID,PID,... (peak RSS and CPU of each)");
    app.add_option("--pairing", pairing,
                   "quick: quick join; cross / same: create + join by code, the two players of each match on different "
                   "nodes / on one node")
        ->capture_default_str()->check(CLI::IsMember({"quick", "cross", "same"}));
    app.add_option("--spawn", cfg.Spawn, "Start this capsa-server on a free port, and measure its memory");
    app.add_option("--server-pid", cfg.ServerPid, "Report the peak RSS of this running server process");
    app.add_option("--server-threads", cfg.ServerThreads, "--threads for the started server (0: its default)");
    app.add_option("--players", cfg.Players, "Concurrent players (even)")->capture_default_str()->check(CLI::Range(2, 1000000));
    app.add_option("--events", cfg.Events, "Match events each player relays")->capture_default_str()->check(CLI::Range(1, 10000000));
    app.add_option("--rate", cfg.Rate, "Total events per second (0: as fast as possible)")->capture_default_str();
    app.add_option("--window", Window, "Unpaced: events in flight per player")->capture_default_str()->check(CLI::Range(2, 100000));
    app.add_option("--threads", cfg.Threads, "Client I/O threads")->capture_default_str()->check(CLI::Range(1, 64));
    app.add_option("--timeout", cfg.TimeoutSeconds, "Give up after this many seconds")->capture_default_str();
    app.add_flag("--batched", cfg.Batched,
                 "Write every queued event in one write (not how socket.io clients send; flatters the server)");
    app.add_flag("--idle", cfg.Idle, "Only connect the players, then report the server's memory per connection");
    app.add_option("--idle-settle", cfg.IdleSettleSeconds, "--idle: seconds to wait before reading the memory")
        ->capture_default_str();
    app.add_option("--sources", cfg.Sources,
                   "Open the connections from this many loopback addresses, 127.0.0.2 on (0: the system's choice)")
        ->capture_default_str()->check(CLI::Range(0, 250));
    CLI11_PARSE(app, argc, argv);
    if (cfg.Players % 2) ++cfg.Players;
    cfg.Pair = pairing == "cross" ? Pairing::Cross : pairing == "same" ? Pairing::Same : Pairing::Quick;
    for (std::string_view rest = targets; !rest.empty();) {
        auto item = rest.substr(0, rest.find(','));
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        auto colon = item.rfind(':');
        int port = colon == std::string_view::npos ? 0 : std::atoi(std::string(item.substr(colon + 1)).c_str());
        if (port <= 0 || port > 65535) {
            std::fprintf(stderr, "--targets: %.*s is not HOST:PORT\n", static_cast<int>(item.size()), item.data());
            return 2;
        }
        cfg.Targets.push_back({std::string(item.substr(0, colon)), static_cast<uint16_t>(port)});
    }
    for (std::string_view rest = serverPids; !rest.empty();) {
        auto item = rest.substr(0, rest.find(','));
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        cfg.ServerPids.push_back(std::atoi(std::string(item).c_str()));
    }
    if (!cfg.ServerPids.empty() && cfg.ServerPids.size() != cfg.Targets.size()) {
        std::fprintf(stderr, "--server-pids needs one pid per --targets node\n");
        return 2;
    }
    // Every player is a socket here and at the server.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    Spawned server;
    if (!cfg.Spawn.empty()) {
        try {
            server = SpawnServer(cfg);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
        cfg.Port = server.Port;
        cfg.Targets.clear();
    }
    if (cfg.Targets.empty()) {
        cfg.Targets.push_back({cfg.Host, cfg.Port});
        const int pid = server.Pid > 0 ? server.Pid : cfg.ServerPid;
        cfg.ServerPids.assign(pid > 0 ? 1 : 0, pid);
    }
    const int nodes = static_cast<int>(cfg.Targets.size());
    if (cfg.Pair == Pairing::Cross && nodes < 2) {
        std::fprintf(stderr, "--pairing cross needs two --targets or more\n");
        return 2;
    }
    const pid_t serverPid = cfg.ServerPids.empty() ? 0 : cfg.ServerPids[0];   // the one node, for --idle
    const long rssBeforeKb = serverPid > 0 && nodes == 1 ? RssKb(serverPid) : -1;
    auto cpuOfNodes = [&] {
        double sum = 0;
        for (int pid : cfg.ServerPids) {
            double c = CpuSeconds(pid);
            if (c < 0) return -1.0;
            sum += c;
        }
        return cfg.ServerPids.empty() ? -1.0 : sum;
    };

    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < cfg.Players; ++i) {
        auto p = std::make_unique<Player>();
        p->Index = i;
        p->FbId = "load" + std::to_string(i);
        // Match k is players 2k (the host) and 2k+1; quick join pairs whoever it pairs.
        const int match = i / 2;
        p->Node = cfg.Pair == Pairing::Quick  ? i % nodes
                  : cfg.Pair == Pairing::Same ? match % nodes
                                              : (match + i % 2) % nodes;
        p->SendNs.assign(static_cast<size_t>(cfg.Events), 0);
        p->Latencies.reserve(static_cast<size_t>(cfg.Events));
        players.push_back(std::move(p));
    }

    // One single-threaded io_context per client thread, players spread over them.
    std::vector<std::unique_ptr<net::io_context>> pool;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    for (int i = 0; i < cfg.Threads; ++i) {
        pool.push_back(std::make_unique<net::io_context>(1));
        work.push_back(net::make_work_guard(*pool.back()));
    }
    std::vector<std::unique_ptr<Connection>> conns;
    auto t0 = Clock::now();
    for (int i = 0; i < cfg.Players; ++i) {
        conns.push_back(std::make_unique<Connection>(pool[static_cast<size_t>(i) % pool.size()]->get_executor(), shared,
                                                     players, i));
        conns.back()->Peers = &conns;
        net::co_spawn(conns.back()->Executor(), conns.back()->Run(), net::detached);
    }
    std::vector<std::thread> threads;
    for (auto& c : pool) threads.emplace_back([c = c.get()] { c->run(); });

    auto deadline = t0 + std::chrono::duration<double>(cfg.TimeoutSeconds);
    auto waitFor = [&](auto done) {
        while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(500));
        return done();
    };
    bool ok = waitFor([&] { return shared.connected.load() + shared.failed.load() >= cfg.Players; });
    auto t1 = Clock::now();
    long idleRssKb = -1;
    if (cfg.Idle) {
        std::this_thread::sleep_for(std::chrono::duration<double>(cfg.IdleSettleSeconds));
        idleRssKb = serverPid > 0 ? RssKb(serverPid) : -1;
    }
    for (auto& c : conns) c->Kick();
    if (!cfg.Idle) ok = ok && shared.failed.load() == 0 && waitFor([&] { return shared.paired.load() >= cfg.Players; });
    auto t2 = Clock::now();
    shared.relayStart = t2;
    const double cpuStart = cpuOfNodes();
    const double clientCpuStart = OwnCpuSeconds();
    const int64_t writesStart = shared.writes.load();
    shared.go = true;
    for (auto& c : conns) c->Kick();
    const int64_t expected = cfg.Idle ? 0 : static_cast<int64_t>(cfg.Players) * cfg.Events;
    if (ok) ok = waitFor([&] { return shared.received.load() >= expected; });
    const double cpuEnd = cpuOfNodes();
    const double clientCpuEnd = OwnCpuSeconds();
    const long rssEndKb = serverPid > 0 && nodes == 1 ? RssKb(serverPid) : -1;
    const int64_t writesEnd = shared.writes.load();

    std::vector<long> rssKb;
    for (int pid : cfg.ServerPids) rssKb.push_back(PeakRssKb(pid));
    for (auto& c : conns) c->Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    work.clear();
    for (auto& c : pool) c->stop();
    for (auto& t : threads) t.join();

    int serverExit = -1;
    if (server.Pid > 0) {
        kill(server.Pid, SIGTERM);
        int status = 0;
        waitpid(server.Pid, &status, 0);
        serverExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<int64_t> lat, latCross, latSame;
    for (auto& p : players) {
        lat.insert(lat.end(), p->Latencies.begin(), p->Latencies.end());
        auto& kind = p->Partner >= 0 && players[static_cast<size_t>(p->Partner)]->Node != p->Node ? latCross : latSame;
        kind.insert(kind.end(), p->Latencies.begin(), p->Latencies.end());
    }
    double connectS = std::chrono::duration<double>(t1 - t0).count();
    double relayS = std::max(1e-9, (shared.lastReceiveNs.load() - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                   t2.time_since_epoch()).count()) / 1e9);
    int64_t got = shared.received.load();
    std::printf("players            %d (connected %d, failed %d, paired %d)\n", cfg.Players, shared.connected.load(),
                shared.failed.load(), shared.paired.load());
    std::printf("connect            %.3f s  (%.0f connections/s)\n", connectS, shared.connected.load() / std::max(connectS, 1e-9));
    if (nodes > 1 || cfg.Pair != Pairing::Quick)
        std::printf("nodes              %d, pairing %s\n", nodes,
                    cfg.Pair == Pairing::Cross  ? "cross (create + join by code, the players of each match on two nodes)"
                    : cfg.Pair == Pairing::Same ? "same (create + join by code, both players of each match on one node)"
                                                : "quick (quick join, players spread over the nodes in turn)");
    if (cfg.Idle) {
        if (idleRssKb >= 0 && rssBeforeKb >= 0)
            std::printf("idle memory        %.2f KB per connection  (server RSS %.1f MB before, %.1f MB with %d idle)\n",
                        static_cast<double>(idleRssKb - rssBeforeKb) / std::max(1, shared.connected.load()),
                        rssBeforeKb / 1024.0, idleRssKb / 1024.0, shared.connected.load());
        else
            std::printf("idle memory        unknown (give --spawn or --server-pid)\n");
    }
    if (!cfg.Idle) {
        std::printf("traffic            %s\n", cfg.Batched ? "batched: every queued event in one write (not a standard client)"
                                                         : "standard: one event per frame, one write per emit");
        std::printf("pairing            %.3f s\n", std::chrono::duration<double>(t2 - t1).count());
        std::printf("relayed            %lld of %lld events in %.3f s  (%.0f events/s%s)\n", static_cast<long long>(got),
                    static_cast<long long>(expected), relayS, static_cast<double>(got) / relayS,
                    cfg.Rate > 0 ? (", offered " + std::to_string(static_cast<long>(cfg.Rate)) + "/s").c_str() : ", unpaced");
        std::printf("relay latency      p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", Percentile(lat, 0.50),
                    Percentile(lat, 0.99), Percentile(lat, 1.0));
        if (nodes > 1) {
            const int64_t cross = shared.receivedCross.load();
            for (auto [label, count, kind] : {std::tuple{"cross-node", cross, &latCross}, std::tuple{"same-node ", got - cross, &latSame}})
                std::printf("  %s       %lld events  (%.0f events/s)  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", label,
                            static_cast<long long>(count), static_cast<double>(count) / relayS, Percentile(*kind, 0.50),
                            Percentile(*kind, 0.99), Percentile(*kind, 1.0));
        }
        std::printf("client writes      %.2f events per write\n",
                    static_cast<double>(got) / static_cast<double>(std::max<int64_t>(1, writesEnd - writesStart)));
        // A client that spends more per event than the server measures itself, not the server.
        if (got > 0)
            std::printf("client CPU         %.2f us per relayed event  (%.2f s over the relay)\n",
                        (clientCpuEnd - clientCpuStart) * 1e6 / static_cast<double>(got), clientCpuEnd - clientCpuStart);
        if (cpuStart >= 0 && cpuEnd >= 0 && got > 0)
            std::printf("server CPU         %.2f us per relayed event  (%.2f s over the relay%s, %.2f cores)\n",
                        (cpuEnd - cpuStart) * 1e6 / static_cast<double>(got), cpuEnd - cpuStart,
                        nodes > 1 ? ", all nodes" : "", (cpuEnd - cpuStart) / relayS);
        if (rssEndKb >= 0) std::printf("server RSS         %.1f MB as the relay ended\n", rssEndKb / 1024.0);
    }
    for (size_t i = 0; i < rssKb.size(); ++i) {
        if (rssKb[i] < 0) continue;
        if (nodes == 1) std::printf("server peak RSS    %.1f MB\n", rssKb[i] / 1024.0);
        else std::printf("node %zu peak RSS    %.1f MB  (%s:%u)\n", i + 1, rssKb[i] / 1024.0, cfg.Targets[i].Host.c_str(), cfg.Targets[i].Port);
    }
    if (server.Pid > 0) std::printf("server exit        %d\n", serverExit);
    bool pass = ok && shared.failed.load() == 0 && got == expected && (server.Pid <= 0 || serverExit == 0);
    if (!pass) std::printf("FAILED\n");
    return pass ? 0 : 1;
}
