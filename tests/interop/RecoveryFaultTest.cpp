// Matches between the game's own socket clients and capsa-server, each player behind a fault
// proxy of its own that cuts its connection (FIN, reset or silently) 1-3 times for 1-10 s at
// random moments. Every match must be decided exactly once, every relayed clear must reach
// the rival once and in order, and recovered sockets keep their id. With a short seat window
// the cuts past it end the match with the disconnect result, once. Prints the table.
#include <utility>  // before Asio (Boost 1.74)

#include "engine/net/SocketIoClient.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Engine::Net::Json;
using Engine::Net::SocketIoClient;
using TestSupport::FaultProxy;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// capsa-server as a child process on a free loopback port, stopped by its pid.
class Server {
public:
    explicit Server(std::vector<std::string> extra) {
        char tmpl[] = "/tmp/capsa-fault-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        const char* log = std::getenv("CAPSA_FAULT_LOG");
        extra.insert(extra.begin(), {"--log-level", log ? log : "error"});
        const std::string port = E2e::StartServer(CAPSA_SERVER, dir, child, extra);
        if (!port.empty()) Port = std::stoi(port);
    }
    ~Server() {
        child.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    int Port = 0;

private:
    std::unique_ptr<E2e::Child> child;
    std::string dir;
};

constexpr int Clears = 120;   // each player's clears: the rival's card counts down from this
constexpr auto ClearEvery = 100ms;

// What stands between one player and the server and takes its network away: our proxy on
// loopback, or nftables dropping its packets between network namespaces.
class Link {
public:
    virtual ~Link() = default;
    virtual std::string Address() const = 0;        // the server, as this player reaches it
    virtual std::string Local() const { return {}; } // the address the player connects from
    virtual void Cut(FaultProxy::Cut kind) = 0;      // from now until Heal
    virtual void Heal() = 0;
};
using LinkFactory = std::function<std::unique_ptr<Link>(int player)>;

class ProxyLink : public Link {
public:
    explicit ProxyLink(int serverPort) : proxy(serverPort) {}
    std::string Address() const override { return "127.0.0.1:" + std::to_string(proxy.Port()); }
    void Cut(FaultProxy::Cut kind) override {
        proxy.SetDown(true);
        proxy.CutAll(kind);
    }
    void Heal() override { proxy.SetDown(false); }

private:
    FaultProxy proxy;
};

struct Player {
    std::unique_ptr<Link> proxy;
    std::unique_ptr<SocketIoClient> client;
    std::string fbId, firstSid;   // firstSid: of the socket now
    std::vector<int> seen;   // the rival's counts, as relayed
    int results = 0;         // win/lose/disconnect answers received
    int disconnects = 0;
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};   // connections lost
    std::atomic<Clock::rep> openedAt{0};   // when the last connection opened
    int recovered = 0, sidChanged = 0, newSockets = 0;
    bool joined = false;
};

struct Tally {
    int matches = 0, cuts = 0, drops = 0, decidedOnce = 0, decidedByDrop = 0, lost = 0, doubled = 0, recovered = 0,
        sidChanged = 0, finished = 0;
};

// One match: host and guest each behind their proxy; returns when it is decided (or the
// time is up).
void PlayMatch(int index, const LinkFactory& links, uint64_t seed, int minCutMs, Tally& tally, std::mutex& tallyLock) {
    std::mt19937_64 rng(seed);
    Player p[2];
    for (int i = 0; i < 2; ++i) {
        p[i].proxy = links(index * 2 + i);
        Engine::Net::SocketIoClientOptions o;
        o.Address = p[i].proxy->Address();
        o.LocalAddress = p[i].proxy->Local();
        o.ConnectTimeout = 2.0;
        p[i].client = std::make_unique<SocketIoClient>(o);
        p[i].fbId = "f" + std::to_string(index) + (i ? "g" : "h");
        p[i].client->SetAuth(Json{{"FbId", p[i].fbId}});
        p[i].client->SetEager(true);
        auto* me = &p[i];
        me->client->OnOpen = [me](const std::string&) {
            ++me->opens;
            me->openedAt = Clock::now().time_since_epoch().count();
        };
        me->client->OnClose = [me] { ++me->closes; };
        me->client->On("connect", [me](const Json& answer) {
            const std::string sid = answer.value("sid", "");
            if (answer.value("recovered", false)) {
                ++me->recovered;
                if (sid != me->firstSid) ++me->sidChanged;
            } else if (!me->firstSid.empty()) {
                ++me->newSockets;   // the game ends its match: decided while it was away
            }
            me->firstSid = sid;   // the socket a later recovery must give back
        });
        me->client->On("eat.monster.games.response", [me](const Json& b) { me->seen.push_back(b["monster"].get<int>()); });
        me->client->On("win.games.response", [me](const Json&) { ++me->results; });
        me->client->On("lose.games.response", [me](const Json&) { ++me->results; });
        me->client->On("disconnect.games.response", [me](const Json&) {
            ++me->results;
            ++me->disconnects;
        });
        me->client->On("join.rooms.response", [me](const Json&) { me->joined = true; });
        me->client->On("quick.join.rooms.response", [me](const Json&) { me->joined = true; });
        me->client->Connect();
    }
    auto pump = [&] {
        for (auto& x : p) x.client->Dispatch();
    };
    auto until = [&](auto done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!done() && Clock::now() < end) {
            pump();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    };
    if (!until([&] { return p[0].client->IsConnected() && p[1].client->IsConnected(); }, 10s)) return;
    const std::string code = std::to_string(100000 + index);
    const std::string room = "r_" + p[0].fbId + "_10_0_2_" + code;
    auto body = [&](int i) {
        return Json{{"room", room},
                    {"player", {{"FbId", p[i].fbId}, {"Username", p[i].fbId}, {"CountryCode", "US"}}},
                    {"maxPlayers", 2}};
    };
    p[0].client->Emit("create.rooms", body(0));
    until([] { return false; }, 200ms);
    p[1].client->Emit("join.rooms", body(1));
    if (!until([&] { return p[0].joined && p[1].joined; }, 10s)) return;

    // Each player's cuts: 1-3, 1-10 s each, at random moments of its play, one after another.
    struct Cut {
        Clock::time_point at;
        std::chrono::milliseconds length;
        FaultProxy::Cut kind;
    };
    std::vector<Cut> cuts[2];
    const auto start = Clock::now();
    const auto play = std::chrono::duration_cast<std::chrono::milliseconds>(ClearEvery * Clears);
    int cutCount = 0;   // those that happened before the match was over
    for (int i = 0; i < 2; ++i) {
        const int n = std::uniform_int_distribution<int>(1, 3)(rng);
        auto at = start + std::chrono::milliseconds(std::uniform_int_distribution<int64_t>(0, play.count() / 2)(rng));
        for (int k = 0; k < n; ++k) {
            const auto len = std::chrono::milliseconds(std::uniform_int_distribution<int>(minCutMs, 10000)(rng));
            const auto kind = static_cast<FaultProxy::Cut>(std::uniform_int_distribution<int>(0, 2)(rng));
            cuts[i].push_back({at, len, kind});
            // Back and playing between cuts: a silent cut takes up to a second to notice.
            at += len + std::chrono::milliseconds(std::uniform_int_distribution<int>(3000, 5000)(rng));
        }
    }
    size_t nextCut[2] = {0, 0};
    Clock::time_point upAt[2] = {Clock::time_point::max(), Clock::time_point::max()};
    int sent[2] = {0, 0};
    bool resultSent = false;
    const auto end = start + play + 60s;
    while (Clock::now() < end) {
        const auto now = Clock::now();
        for (int i = 0; i < 2; ++i) {
            if (upAt[i] <= now) {
                p[i].proxy->Heal();
                upAt[i] = Clock::time_point::max();
            }
            // A later cut waits until its player is back and playing: a silent cut takes the
            // heartbeat to notice, and a loaded machine longer.
            const bool settled = p[i].client->IsConnected() &&
                                 now - Clock::time_point(Clock::duration(p[i].openedAt.load())) >= 3s;
            if (nextCut[i] < cuts[i].size() && cuts[i][nextCut[i]].at <= now && (nextCut[i] == 0 || settled)) {
                const auto& c = cuts[i][nextCut[i]++];
                ++cutCount;
                p[i].proxy->Cut(c.kind);
                upAt[i] = now + c.length;
            }
            // The game keeps playing while its connection is down: clears are queued.
            while (sent[i] < Clears && start + ClearEvery * (sent[i] + 1) <= now) {
                ++sent[i];
                p[i].client->EmitQueued("eat.monster.games", Json{{"room", room}, {"monster", Clears - sent[i]}});
            }
        }
        // The host wins once both have played out and it saw the guest's last clear.
        if (!resultSent && sent[0] == Clears && sent[1] == Clears && !p[0].seen.empty() && p[0].seen.back() == 0) {
            resultSent = true;
            p[0].client->EmitQueued("win.games", Json{{"room", room}});
        }
        pump();
        const bool decided = p[0].results + p[1].results > 0 || (p[0].newSockets > 0 && p[1].newSockets > 0);
        const bool cardsDone = !p[0].seen.empty() && p[0].seen.back() == 0 && !p[1].seen.empty() && p[1].seen.back() == 0;
        if (decided && (cardsDone || p[0].disconnects + p[1].disconnects + p[0].newSockets + p[1].newSockets > 0)) break;
        std::this_thread::sleep_for(5ms);
    }
    for (int i = 0; i < 2; ++i) p[i].proxy->Heal();
    // A cut just before the end, or a drop the load added: its client comes back all the same.
    until([&] {
        auto back = [&](int i) {
            return p[i].client->IsConnected() &&
                   p[i].recovered + p[i].newSockets >= std::max(static_cast<int>(nextCut[i]), p[i].closes.load());
        };
        return back(0) && back(1);
    }, 15s);
    until([] { return false; }, 300ms);   // a second result, if any, would arrive now

    std::lock_guard lk(tallyLock);
    ++tally.matches;
    tally.cuts += cutCount;
    const int results = p[0].results + p[1].results;
    // A player back with a new socket learns there that its match is over; with both away
    // past the window that is how each side hears it.
    const bool bothAway = p[0].newSockets > 0 && p[1].newSockets > 0;
    if (results != 1 && !bothAway)
        std::fprintf(stderr, "match %d: %d results (%d, %d disconnects; %d, %d new sockets), cards %d/%d, cuts %d\n",
                     index, results, p[0].disconnects, p[1].disconnects, p[0].newSockets, p[1].newSockets, p[0].seen.empty() ? -1 : p[0].seen.back(),
                     p[1].seen.empty() ? -1 : p[1].seen.back(), cutCount);
    if (results == 1 || (results == 0 && bothAway)) ++tally.decidedOnce;
    const bool byDrop = p[0].disconnects + p[1].disconnects > 0 || p[0].newSockets + p[1].newSockets > 0;
    if (byDrop) ++tally.decidedByDrop;
    for (int i = 0; i < 2; ++i) {
        // The rival's counts must run Clears-1 .. 0, each once; after a drop decided the match,
        // only what was relayed before it counts.
        int doubled = 0, lost = 0;
        std::vector<bool> got(Clears, false);
        for (int v : p[i].seen) {
            if (v < 0 || v >= Clears) continue;
            if (got[static_cast<size_t>(v)]) ++doubled;
            got[static_cast<size_t>(v)] = true;
        }
        int lowest = Clears;
        for (int v : p[i].seen) lowest = std::min(lowest, v);
        for (int v = Clears - 1; v >= (byDrop ? lowest : 0); --v)
            if (!got[static_cast<size_t>(v)]) ++lost;
        tally.lost += lost;
        tally.doubled += doubled;
        tally.recovered += p[i].recovered;
        tally.drops += p[i].closes.load();
        tally.sidChanged += p[i].sidChanged;
    }
    if (!byDrop && !p[0].seen.empty() && p[0].seen.back() == 0 && !p[1].seen.empty() && p[1].seen.back() == 0) ++tally.finished;
    for (auto& x : p) x.client->Close();
}

Tally RunMatches(int count, const LinkFactory& links, int minCutMs) {
    Tally tally;
    std::mutex lock;
    std::vector<std::thread> threads;
    const uint64_t base = std::random_device{}();
    std::printf("seed %llu\n", static_cast<unsigned long long>(base));
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] { PlayMatch(i, links, base + static_cast<uint64_t>(i), minCutMs, tally, lock); });
    for (auto& t : threads) t.join();
    return tally;
}

Tally RunMatches(int count, const std::vector<std::string>& serverArgs, int minCutMs) {
    Server server(serverArgs);
    if (server.Port <= 0) return {};
    const int port = server.Port;
    return RunMatches(count, [port](int) { return std::make_unique<ProxyLink>(port); }, minCutMs);
}

void PrintTable(const char* title, const Tally& t) {
    std::printf("\n%s\n| matches | cuts | connections lost | decided once | decided by a drop | events lost | events doubled | "
                "recovered | sid changed |\n|---|---|---|---|---|---|---|---|---|\n| %d | %d | %d | %d | %d | %d | %d | %d | %d |\n",
                title, t.matches, t.cuts, t.drops, t.decidedOnce, t.decidedByDrop, t.lost, t.doubled, t.recovered, t.sidChanged);
    std::fflush(stdout);
}

const std::vector<std::string> Common = {"--ping-interval", "300", "--ping-timeout", "700", "--max-per-address", "2000",
                                         "--max-pending-per-address", "1000", "--event-rate", "1000", "--event-burst", "1000"};

int Matches() {
    const char* n = std::getenv("CAPSA_FAULT_MATCHES");
    return n ? std::atoi(n) : 100;
}

// What the server kept while the connection was down is marked as missed when it arrives at
// the recovery; what comes after it is not. The game says so when a result was missed.
TEST(RecoveryUnderFaults, EventsKeptWhileAwayAreTheOnesMarkedMissed) {
    Server server(Common);
    ASSERT_GT(server.Port, 0);
    FaultProxy proxy(server.Port);
    auto options = [](int port) {
        Engine::Net::SocketIoClientOptions o;
        o.Address = "127.0.0.1:" + std::to_string(port);
        o.ConnectTimeout = 2.0;
        return o;
    };
    SocketIoClient away(options(proxy.Port())), rival(options(server.Port));
    away.SetEager(true);
    std::vector<std::pair<int, bool>> seen;   // the rival's counts, and whether each was missed
    Json answer;
    away.On("connect", [&](const Json& a) { answer = a; });
    away.On("eat.monster.games.response", [&](const Json& b) { seen.emplace_back(b["monster"].get<int>(), away.Missed()); });
    bool joined = false;
    away.On("join.rooms.response", [&](const Json&) { joined = true; });
    away.SetAuth(Json{{"FbId", "awayHost"}});
    rival.SetAuth(Json{{"FbId", "awayGuest"}});
    away.Connect();
    rival.Connect();
    auto pump = [&](const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto end = Clock::now() + limit;
        while (!done() && Clock::now() < end) {
            away.Dispatch();
            rival.Dispatch();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return away.IsConnected() && rival.IsConnected(); }));
    const std::string room = "r_awayHost_10_0_2_424243";
    auto body = [&](const char* id) {
        return Json{{"room", room}, {"player", {{"FbId", id}, {"Username", id}, {"CountryCode", "US"}}}, {"maxPlayers", 2}};
    };
    away.Emit("create.rooms", body("awayHost"));
    pump([] { return false; }, 200ms);
    rival.Emit("join.rooms", body("awayGuest"));
    ASSERT_TRUE(pump([&] { return joined; }));
    rival.Emit("eat.monster.games", Json{{"room", room}, {"monster", 9}});
    ASSERT_TRUE(pump([&] { return seen.size() == 1; }));

    proxy.SetDown(true);
    proxy.CutAll(FaultProxy::Cut::Reset);
    ASSERT_TRUE(pump([&] { return !away.IsConnected(); }));
    for (int m = 8; m >= 6; --m) rival.Emit("eat.monster.games", Json{{"room", room}, {"monster", m}});
    pump([] { return false; }, 300ms);
    proxy.SetDown(false);
    ASSERT_TRUE(pump([&] { return away.IsConnected() && seen.size() == 4; }));
    EXPECT_TRUE(away.Recovered());
    EXPECT_EQ(answer.value("missed", -1), 3) << answer.dump();
    rival.Emit("eat.monster.games", Json{{"room", room}, {"monster", 5}});
    ASSERT_TRUE(pump([&] { return seen.size() == 5; }));
    const std::vector<std::pair<int, bool>> expected{{9, false}, {8, true}, {7, true}, {6, true}, {5, false}};
    EXPECT_EQ(seen, expected);
    away.Close();
    rival.Close();
}

TEST(RecoveryUnderFaults, EveryMatchIsDecidedOnceAndNoRelayIsLostOrDoubled) {
    auto args = Common;
    // Room for every cut: up to 3 per player of up to 10 s, each back well within its window.
    for (const char* a : {"--seat-window", "14000", "--seat-holds", "6", "--seat-budget", "90000"}) args.push_back(a);
    const Tally t = RunMatches(Matches(), args, 1000);
    PrintTable("Cuts within the seat window", t);
    EXPECT_EQ(t.matches, Matches());
    EXPECT_EQ(t.decidedOnce, t.matches);
    EXPECT_EQ(t.decidedByDrop, 0);
    EXPECT_EQ(t.finished, t.matches);
    EXPECT_EQ(t.lost, 0);
    EXPECT_EQ(t.doubled, 0);
    EXPECT_EQ(t.sidChanged, 0);
    EXPECT_GE(t.recovered, t.cuts) << "every cut ends in a recovery";
}

TEST(RecoveryUnderFaults, CutsPastAShortSeatWindowEndTheMatchWithTheDisconnectResultOnce) {
    auto args = Common;
    for (const char* a : {"--seat-window", "800"}) args.push_back(a);
    const int count = std::max(1, Matches() / 5);
    // Cuts of 3 s and more: past the window however soon the server notices them.
    const Tally t = RunMatches(count, args, 3000);
    PrintTable("Seat window 0.8 s, cuts of 3-10 s", t);
    EXPECT_EQ(t.matches, count);
    EXPECT_EQ(t.decidedOnce, t.matches);
    EXPECT_EQ(t.decidedByDrop, t.matches) << "every cut outlasts the window";
    EXPECT_EQ(t.doubled, 0);
}

// ---- network namespaces ------------------------------------------------------------------

// A command's exit status; its output goes to `log`.
int Sh(const std::string& command, const std::string& log = "/dev/null") {
    const int status = std::system((command + " >>" + log + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The server's host and the clients' host, each a network namespace, joined by a veth pair.
// Every player has an address of its own on the clients' side, so nftables in the server's
// namespace can drop one player's packets and no one else's.
class Namespaces {
public:
    explicit Namespaces(int players) {
        const std::string id = "cqrec" + std::to_string(getpid());
        Server = id + "-srv";
        Clients = id + "-cli";
        Net = "10.233." + std::to_string(getpid() % 250) + ".";
        if (getuid() != 0) {
            Why = "not root";
            return;
        }
        made = true;
        const std::vector<std::string> steps = {
            "ip netns add " + Server,
            "ip netns add " + Clients,
            "ip link add eth0 netns " + Server + " type veth peer name eth0 netns " + Clients,
            "ip -n " + Server + " addr add " + ServerAddress() + "/24 dev eth0",
            "ip -n " + Server + " link set eth0 up",
            "ip -n " + Server + " link set lo up",
            "ip -n " + Clients + " link set eth0 up",
            "ip -n " + Clients + " link set lo up",
            "ip netns exec " + Server + " nft list ruleset",
        };
        for (const auto& step : steps)
            if (Sh(step) != 0) {
                Why = "`" + step + "` failed";
                return;
            }
        for (int i = 0; i < players; ++i)
            if (Sh("ip -n " + Clients + " addr add " + PlayerAddress(i) + "/24 dev eth0") != 0) {
                Why = "no address for player " + std::to_string(i);
                return;
            }
    }
    ~Namespaces() {
        if (!made) return;
        Sh("ip netns del " + Server);
        Sh("ip netns del " + Clients);
    }
    std::string ServerAddress() const { return Net + "1"; }
    std::string PlayerAddress(int i) const { return Net + std::to_string(10 + i); }

    std::string Server, Clients, Net, Why;

private:
    bool made = false;
};

// The calling thread, and every thread it starts from then on, in another network namespace
// (setns is per thread); back where it was at the end of the scope.
class InNamespace {
public:
    explicit InNamespace(const std::string& name) {
        home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int there = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        entered = home >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0;
        if (there >= 0) ::close(there);
    }
    ~InNamespace() {
        if (entered) ::setns(home, CLONE_NEWNET);
        if (home >= 0) ::close(home);
    }
    bool entered = false;

private:
    int home = -1;
};

// One player's packets dropped both ways by nftables in the server's namespace: the silent
// cut whatever the kind asked (neither side hears of it and each must time out).
class NftLink : public Link {
public:
    NftLink(const Namespaces& ns, int player) : ns(ns), player(player) {}
    ~NftLink() override { Heal(); }
    std::string Address() const override { return ns.ServerAddress() + ":3000"; }
    std::string Local() const override { return ns.PlayerAddress(player); }
    void Cut(FaultProxy::Cut) override {
        if (cut) return;
        const std::string a = ns.PlayerAddress(player);
        // Healed whatever the exit status said: a table made under a failing status must go too.
        cut = true;
        if (Sh(nft() + " 'table inet " + table() + " { chain i { type filter hook input priority 0; ip saddr " + a +
               " drop; }; chain o { type filter hook output priority 0; ip daddr " + a + " drop; }; }'") != 0)
            std::fprintf(stderr, "nft: player %d may not be cut\n", player);
    }
    void Heal() override {
        if (!cut) return;
        // Until the table is gone: a loaded machine may fail a command (a fork, say).
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (Sh(nft() + " delete table inet " + table()) == 0 || Sh(nft() + " list table inet " + table()) == 1) {
                cut = false;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        std::fprintf(stderr, "nft: player %d stays cut\n", player);
    }

private:
    std::string nft() const { return "ip netns exec " + ns.Server + " nft"; }
    std::string table() const { return "cut" + std::to_string(player); }

    const Namespaces& ns;
    int player;
    bool cut = false;
};

std::string IpTool() {
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (std::filesystem::exists(p)) return p;
    return "ip";
}

int NetnsMatches() {
    const char* n = std::getenv("CAPSA_NETNS_MATCHES");
    return n ? std::atoi(n) : 20;
}

// The server in a namespace of its own, every player in the clients' namespace from an
// address of its own, and nftables dropping a player's packets 1-3 times for 1-10 s.
TEST(RecoveryUnderFaults, InNetworkNamespacesWithPacketsDroppedByNftables) {
    const int count = NetnsMatches();
    Namespaces ns(count * 2);
    if (!ns.Why.empty()) GTEST_SKIP() << "network namespaces cannot be made here (" << ns.Why << "): the loopback runs cover it";
    char tmpl[] = "/tmp/capsa-netns-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    std::vector<std::string> args{IpTool(), "netns", "exec", ns.Server, CAPSA_SERVER, "--bind", ns.ServerAddress(), "--port", "3000",
                                  "--db", (dir / "server.db").string(), "--log-level", "warn"};
    // A heartbeat a loaded machine keeps up with: silent cuts are noticed within 3 s. Room in
    // every match for the cuts, the time to notice them and a drop the load may add.
    for (const char* a : {"--ping-interval", "1000", "--ping-timeout", "2000", "--max-per-address", "2000",
                          "--max-pending-per-address", "1000", "--event-rate", "1000", "--event-burst", "1000",
                          "--seat-window", "25000", "--seat-holds", "12", "--seat-budget", "150000"})
        args.push_back(a);
    Tally t;
    {
        E2e::Child server(args, dir / "server.out", dir / "server.err");
        server.WaitFor([&] { return server.Out().find("listening on") != std::string::npos; }, 10s);
        ASSERT_NE(server.Out().find("listening on"), std::string::npos) << server.Err();
        InNamespace clients(ns.Clients);
        ASSERT_TRUE(clients.entered) << "cannot enter " << ns.Clients;
        t = RunMatches(count, [&ns](int player) { return std::make_unique<NftLink>(ns, player); }, 1000);
    }
    std::filesystem::remove_all(dir);
    PrintTable("Network namespaces, packets dropped by nftables for 1-10 s", t);
    EXPECT_EQ(t.matches, count);
    EXPECT_EQ(t.decidedOnce, t.matches);
    EXPECT_EQ(t.decidedByDrop, 0);
    EXPECT_EQ(t.finished, t.matches);
    EXPECT_EQ(t.lost, 0);
    EXPECT_EQ(t.doubled, 0);
    EXPECT_EQ(t.sidChanged, 0);
    // A drop shorter than the heartbeat can pass unnoticed: every connection lost comes back.
    EXPECT_EQ(t.recovered, t.drops) << "every lost connection ends in a recovery";
    EXPECT_GT(t.drops, 0);
}

}  // namespace
