// Spectators: the read-only "/watch" namespace. A spectator sees the running matches
// (names, flags, viruses left, time running) and nothing that names a connection; all it
// sends is refused, and past a small rate it is dropped. The feed reads the hub's view on
// its own thread, so the players' relays carry no spectator work.
#pragma once

#include "server/game/GameHub.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace capsa::server {

inline constexpr const char* WatchNamespace = "/watch";

struct WatchOptions {
    size_t MaxSpectators = 2000;
    double EventsPerSecond = 1;   // a spectator has nothing to send; a few stray packets are forgiven
    double EventBurst = 5;
    std::chrono::milliseconds Interval{500};
};

class WatchFeed : public SocketHandler {
public:
    using Source = std::function<std::vector<GameHub::LiveMatch>()>;
    WatchFeed(Source source, WatchOptions options = {});
    ~WatchFeed() override;

    // CONNECT auth {"room": "<six digits>"}: only that match; else the whole list.
    Json Admit(const std::shared_ptr<Peer>& peer, const Json& auth) override;
    void OnConnect(const std::shared_ptr<Peer>& peer) override;
    void OnEvent(const std::shared_ptr<Peer>& peer, const std::string& name, Json args,
                 std::optional<uint64_t> ackId) override;
    void OnDisconnect(const std::shared_ptr<Peer>& peer, std::string_view reason) override;

    // Sends what changed since the last call (the feed's thread calls it every Interval).
    void Tick();
    void Stop();

    size_t Spectators();
    uint64_t Refused() const { return refused.load(std::memory_order_relaxed); }
    uint64_t Dropped() const { return dropped.load(std::memory_order_relaxed); }
    // The /metrics lines of the spectators.
    std::string RenderMetrics();

    // The wire form of one match and of the list (tests read them).
    static Json MatchJson(const GameHub::LiveMatch& m);

private:
    struct Spectator {
        std::shared_ptr<Peer> Who;
        std::string Room;   // empty: the list
        double Tokens = 0;
        std::chrono::steady_clock::time_point LastRefill;
        std::string LastSent;   // the last view it was sent (without clocks): an unchanged one is not sent again
    };

    Source source;
    WatchOptions options;
    std::mutex m;
    std::unordered_map<const Peer*, Spectator> spectators;
    std::unordered_map<const Peer*, std::string> admitted;   // room asked for, until OnConnect
    std::atomic<uint64_t> refused{0};
    std::atomic<uint64_t> dropped{0};
    std::atomic<uint64_t> sent{0};
    std::mutex stopM;
    std::condition_variable stopCv;
    bool stopping = false;
    std::thread worker;
};

// Hands each namespace's sockets to its own handler: "/watch" to the feed, the rest to the game.
class NamespaceRouter : public SocketHandler {
public:
    NamespaceRouter(SocketHandler& game, SocketHandler& watch) : game(game), watch(watch) {}
    Json Admit(const std::shared_ptr<Peer>& p, const Json& auth) override { return For(*p).Admit(p, auth); }
    void OnConnect(const std::shared_ptr<Peer>& p) override { For(*p).OnConnect(p); }
    void OnEvent(const std::shared_ptr<Peer>& p, const std::string& name, Json args,
                 std::optional<uint64_t> ackId) override {
        For(*p).OnEvent(p, name, std::move(args), ackId);
    }
    bool OnEventText(const std::shared_ptr<Peer>& p, std::string_view args) override {
        return &For(*p) == &game && game.OnEventText(p, args);
    }
    void OnDisconnect(const std::shared_ptr<Peer>& p, std::string_view reason) override {
        For(*p).OnDisconnect(p, reason);
    }
    // A spectator that lost its connection is not held: it simply connects again.
    std::chrono::milliseconds OnHeld(const std::shared_ptr<Peer>& p, std::chrono::milliseconds window) override {
        return &For(*p) == &game ? game.OnHeld(p, window) : std::chrono::milliseconds::zero();
    }
    void OnRecovered(const std::shared_ptr<Peer>& p) override { For(*p).OnRecovered(p); }
    void OnShutdown() override {
        game.OnShutdown();
        watch.OnShutdown();
    }

private:
    SocketHandler& For(const Peer& p) { return p.Nsp() == WatchNamespace ? watch : game; }
    SocketHandler& game;
    SocketHandler& watch;
};

} // namespace capsa::server
