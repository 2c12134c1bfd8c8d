// Two hubs of two nodes on one real Redis, with the messages between them held back where
// a race needs it: what the join of a room on another node does when the host goes first.
#include "server/game/GameHub.h"
#include "server/cluster/RedisCluster.h"
#include "server/cluster/RedisRoomDirectory.h"
#include "TempDir.h"
#include "TestPeer.h"
#include "ThrowawayRedis.h"

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace capsa::server;
using capsa::server::test::TempDir;
using capsa::server::test::TestPeer;
using capsa::server::test::ThrowawayRedis;

namespace {

// Forwards the cluster's calls to a node's room directory, holding control messages while closed.
class GateHost : public ClusterHost {
public:
    // Keeps a reference, so the directory has to outlive the gate; Node declares it earlier for
    // that reason.
    explicit GateHost(RedisRoomDirectory& h) : hub(h) {}
    // From here on control messages pile up in the queue. Relayed packets, lobby lines and news of
    // dead nodes still pass.
    void Close() {
        std::lock_guard lk(m);
        closed = true;
    }
    // The queue is swapped out under the lock and delivered after the lock is freed, so the
    // directory never runs under `m` from here. The held messages keep their order of arrival,
    // while one that arrives during the replay goes straight through and may come before some of
    // them.
    void Open() {
        std::vector<std::string> held;
        {
            std::lock_guard lk(m);
            closed = false;
            held.swap(queue);
        }
        for (auto& msg : held) hub.OnClusterMessage(msg);
    }
    // Takes the lock because a test polls this while messages may be arriving on another thread.
    size_t Held() {
        std::lock_guard lk(m);
        return queue.size();
    }
    // Not gated: a test that closes the gate holds back control messages and still lets game
    // packets through.
    void DeliverRelayed(const std::string& sid, std::string packet) override { hub.DeliverRelayed(sid, std::move(packet)); }
    // The inner block ends the lock before the directory is called. Whether a message is queued or
    // passed on is decided under the same lock that Close and Open take, so none is lost between
    // the two.
    void OnClusterMessage(const std::string& json) override {
        {
            std::lock_guard lk(m);
            if (closed) {
                queue.push_back(json);
                return;
            }
        }
        hub.OnClusterMessage(json);
    }
    void OnLobbyLine(std::string packet) override { hub.OnLobbyLine(std::move(packet)); }
    std::vector<std::string> RemoteNodes() override { return hub.RemoteNodes(); }
    void OnNodesDead(const std::vector<std::string>& nodes) override { hub.OnNodesDead(nodes); }
    void OnClusterBack() override { hub.OnClusterBack(); }
    void OnGivenUp() override { hub.OnGivenUp(); }

private:
    RedisRoomDirectory& hub;
    std::mutex m;
    bool closed = false;
    std::vector<std::string> queue;
};

// The node's Redis, with a claim that can be held after Redis answered it: the hub waits
// on it as on a slow Redis.
class HeldCluster : public Cluster {
public:
    explicit HeldCluster(Cluster& c) : real(c) {}
    // The next create, quick join, join or join by code is held this long once Redis answered it.
    void HoldNext(std::chrono::milliseconds ms) { holdMs = ms.count(); }
    // True while a claim sleeps: Redis has already answered, but the caller has not got the answer
    // yet. Tests wait for this before they act inside that gap.
    bool Holding() const { return holding; }

    const std::string& NodeId() const override { return real.NodeId(); }
    bool Up() const override { return real.Up(); }
    // The real call is the argument of Held and so is finished before the pause starts. A test
    // that sees Holding() can therefore already read the room in Redis. The three claims below
    // work the same way.
    std::optional<uint64_t> CreateRoom(const SharedRoom& room, const std::string& code, bool quick, bool again) override {
        return Held(real.CreateRoom(room, code, quick, again));
    }
    // Passed on without a hold, as are ReleaseClaim and DecideOnce, so that undoing a claim is not
    // slowed by the hold meant for the claim itself.
    void DropRoom(const std::string& str, uint64_t match) override { real.DropRoom(str, match); }
    std::optional<std::vector<std::string>> WaitingRooms(size_t most) override { return real.WaitingRooms(most); }
    RoomClaim ClaimRoom(const std::string& str) override { return Held(real.ClaimRoom(str)); }
    RoomClaim ClaimCode(const std::string& code, const std::string& except) override {
        return Held(real.ClaimCode(code, except));
    }
    RoomClaim QuickJoin(const SharedRoom& mine, const std::string& code, bool again) override {
        return Held(real.QuickJoin(mine, code, again));
    }
    void ReleaseClaim(const std::string& str, uint64_t match) override { real.ReleaseClaim(str, match); }
    bool DecideOnce(const std::string& str, uint64_t match, std::function<void()> tell) override {
        return real.DecideOnce(str, match, std::move(tell));
    }
    void PlayerHere(const std::string& sid) override { real.PlayerHere(sid); }
    void PlayerGone(const std::string& sid) override { real.PlayerGone(sid); }
    void Relay(const std::string& node, const std::string& sid, std::string packet) override {
        real.Relay(node, sid, std::move(packet));
    }
    void SendMessage(const std::string& node, std::string json) override { real.SendMessage(node, std::move(json)); }
    void PublishLobbyLine(const std::string& packet) override { real.PublishLobbyLine(packet); }

private:
    template <class T>
    T Held(T answer) {
        // The exchange takes the pause and clears it in one step, so one HoldNext delays one call,
        // even if two threads arrive together. Zero means that no pause is set, and the answer is
        // returned at once.
        if (auto ms = holdMs.exchange(0)) {
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            holding = false;
        }
        return answer;
    }
    Cluster& real;
    // Set by the test's thread and taken by whichever thread makes the claim, hence atomic. The
    // same goes for `holding`.
    std::atomic<int64_t> holdMs{0};
    std::atomic<bool> holding{false};
};

// A whole server node inside the test process. Calls out go from the directory through `held` to
// the cluster and on to Redis; what comes in goes from the cluster through `gate` to the
// directory. This puts a test's hold and its gate at the two borders between a node and Redis,
// with the real hub and cluster around them.
struct Node {
    // The id names the node in Redis and also its database file, so two nodes sharing a directory
    // and a Redis need different ids. The address is dereferenced unchecked and so has to parse.
    Node(const std::string& redisUrl, const std::string& id, const std::filesystem::path& dir,
         RedisClusterOptions options = {})
        : storage((dir / (id + ".db")).string()), hub(storage, metrics),
          cluster(*RedisAddress::Parse(redisUrl), id, options), held(cluster), directory(held, hub), gate(directory) {
        // Started in the body, when the gate and all it refers to are built, because calls into
        // the gate may come from then on.
        cluster.Start(gate);
    }
    // The cluster stops first, while the gate, directory and hub that it calls still exist.
    // Members are then destroyed from the last to the first, and `gate` would otherwise go while
    // the cluster could still use it.
    ~Node() {
        cluster.Stop();
        storage.Close();
    }
    // Connects without Admit, so such a player has announced nothing about racing; PlayerOn is the
    // way to get one that has.
    std::shared_ptr<TestPeer> Connect(const std::string& sid) {
        auto p = std::make_shared<TestPeer>(sid);
        hub.OnConnect(p);
        return p;
    }
    // Calls the hub on the caller's own thread with the body as the event's one argument. Effects
    // on the same node can therefore be checked right after it, while effects on another node need
    // Eventually. If a claim is held, this call blocks with it.
    void Emit(const std::shared_ptr<TestPeer>& p, const std::string& event, Json body) {
        hub.OnEvent(p, event, Json::array({std::move(body)}), std::nullopt);
    }
    // The order of these members matters: they are built from top to bottom, and each of hub,
    // held, directory and gate is given references to members above it.
    Storage storage;
    Metrics metrics;
    GameHub hub;
    RedisCluster cluster;
    HeldCluster held;
    RedisRoomDirectory directory;
    GateHost gate;
};

// One body serves for creating, joining and quick join alike. The id doubles as the user name, and
// two seats mean that one joiner fills the room.
Json RoomBody(const std::string& room, const std::string& fbId) {
    return Json{{"room", room}, {"player", {{"FbId", fbId}, {"Username", fbId}, {"CountryCode", "US"}}}, {"maxPlayers", 2}};
}

// Polls every 5 ms until the condition holds or the time is up, 3 seconds unless told otherwise.
// The condition may run many times, so one that has effects must bear being repeated.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds ms = std::chrono::milliseconds(3000)) {
    for (auto until = std::chrono::steady_clock::now() + ms; std::chrono::steady_clock::now() < until;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    return done();
}

// How often the peer was sent the named event. Tests compare it with an exact number, so a message
// told twice fails as surely as one never told.
size_t Count(const std::shared_ptr<TestPeer>& p, const std::string& event) {
    auto names = p->Names();
    return static_cast<size_t>(std::count(names.begin(), names.end(), event));
}

// A player on `n` that announces racing the rules version `races` (0: announces nothing).
std::shared_ptr<TestPeer> PlayerOn(Node& n, const std::string& sid, int races) {
    auto p = std::make_shared<TestPeer>(sid);
    Json auth{{"FbId", sid}};
    // With 0 the field is left out altogether rather than sent as 0.
    if (races) auth["races"] = races;
    // Admit comes before OnConnect, so what the player announced is known by the time it is
    // connected.
    n.hub.Admit(p, auth);
    n.hub.OnConnect(p);
    return p;
}

} // namespace

// The joiner's seat is settled in Redis, but the message telling the host's node is held at the
// gate. The host then goes in one of three ways, and the message lands on a node where nobody
// waits for it. The joiner has to learn once that its rival is gone, though it had already been
// told that it joined.
TEST(ClusterHub, AHostGoneBeforeTheSeatArrivesEndsTheJoinersMatchOnce) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path), b(redis.Url(), "b", dir.path);
    // `name` labels a failure, and `go` makes the host go on its own node while the gate is shut.
    struct Way {
        const char* name;
        std::function<void(Node&, const std::shared_ptr<TestPeer>&, const std::string& room)> go;
    };
    const Way ways[] = {
        {"leaves the room", [](Node& n, auto& host, auto& room) { n.Emit(host, "leave.rooms", Json{{"room", room}}); }},
        {"disconnects", [](Node& n, auto& host, auto&) { n.hub.OnDisconnect(host, "transport close"); }},
        {"makes another room",
         [](Node& n, auto& host, auto&) { n.Emit(host, "create.rooms", RoomBody("r_" + host->Id() + "_10_1_2_654321", host->Id())); }},
    };
    int i = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The rounds share one Redis and two hubs, so each gets its own names: round 1 plays host1
        // against joiner1 in r_host1_10_1_2_123451.
        const std::string n = std::to_string(i++);
        auto host = a.Connect("host" + n), joiner = b.Connect("joiner" + n);
        const std::string room = "r_host" + n + "_10_1_2_12345" + n;
        a.Emit(host, "create.rooms", RoomBody(room, "host" + n));
        // Shut before the join is sent; otherwise the message could reach node a while the host is
        // still there, and there would be no race to test.
        a.gate.Close();
        b.Emit(joiner, "join.rooms", RoomBody(room, "joiner" + n));
        EXPECT_EQ(Count(joiner, "join.rooms.response"), 1u);   // the claim in Redis gave it the seat
        // The message has to be in the gate before the host goes. Without this wait the host might
        // leave before the message has even arrived, and Open could find nothing to deliver.
        ASSERT_TRUE(Eventually([&] { return a.gate.Held() == 1; }));
        way.go(a, host, room);
        a.gate.Open();
        ASSERT_TRUE(Eventually([&] { return Count(joiner, "disconnect.games.response") == 1; }));
        for (auto& [event, body] : joiner->Events()) {
            if (event == "disconnect.games.response") {
                EXPECT_EQ(body, (Json{{"socketId", host->Id()}}));
            }
        }
        // By the time the message is delivered the host has gone from that room, so it must not
        // hear of the joiner.
        EXPECT_EQ(Count(host, "join.rooms.response"), 0u);
        // The joiner's side is gone: it plays on alone, nothing is relayed, nothing told twice.
        b.Emit(joiner, "win.games", Json{{"room", room}});
        // That nothing happens cannot be waited for, so a fixed pause gives a stray message time
        // to show up.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Count(host, "win.games.response"), 0u);
        EXPECT_EQ(Count(joiner, "disconnect.games.response"), 1u);
        // Clears both players out before the next round. In the round where the host disconnected,
        // its hub hears of that a second time here.
        a.hub.OnDisconnect(host, "test over");
        b.hub.OnDisconnect(joiner, "test over");
    }
}

// Node a stays alive throughout: its death is only told to b's directory, by calling OnNodesDead
// directly. That makes the moment exact and lets the test tell it twice.
TEST(ClusterHub, ANodeFoundDeadEndsEachOfItsMatchesOnce) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path), b(redis.Url(), "b", dir.path);
    auto host = a.Connect("host"), guest = b.Connect("guest"), bystander = b.Connect("bystander");
    const std::string room = "r_host_10_1_2_222222";
    a.Emit(host, "create.rooms", RoomBody(room, "host"));
    b.Emit(guest, "join.rooms", RoomBody(room, "guest"));
    // The host's answer shows that node a has handled the seat, so the match stands on both nodes
    // before one is declared dead.
    ASSERT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
    // Node a is listed because the guest's rival sits there; the list is empty again once the
    // match has ended.
    EXPECT_EQ(b.directory.RemoteNodes(), std::vector<std::string>{"a"});
    b.directory.OnNodesDead({"a"});
    b.directory.OnNodesDead({"a"});   // noticed again: told once
    // The body of the first event is compared with itself, so its content is left open. What is
    // fixed is that there are exactly two events, their order, and that the second names the host.
    EXPECT_EQ(guest->Events(), (std::vector<std::pair<std::string, Json>>{
                                   {"join.rooms.response", guest->Events().front().second},
                                   {"disconnect.games.response", Json{{"socketId", "host"}}}}));
    // A player on the same node but in no match is not told of the death.
    EXPECT_TRUE(bystander->Events().empty());
    EXPECT_TRUE(b.directory.RemoteNodes().empty());
}

// Leaving a match is not a result. The other node has to stop relaying to the player who left, and
// the host is not told that its rival disconnected.
TEST(ClusterHub, APlayerWhoLeftAMatchHearsNothingMoreOfItFromTheOtherNode) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path), b(redis.Url(), "b", dir.path);
    auto host = a.Connect("host"), guest = b.Connect("guest");
    const std::string room = "r_host_10_1_2_333333";
    a.Emit(host, "create.rooms", RoomBody(room, "host"));
    b.Emit(guest, "join.rooms", RoomBody(room, "guest"));
    ASSERT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
    a.Emit(host, "eat.monster.games", Json{{"room", room}, {"monster", 1}});
    // One relay gets through first, which proves the path between the nodes works. Otherwise the
    // silence checked later would show nothing.
    ASSERT_TRUE(Eventually([&] { return Count(guest, "eat.monster.games.response") == 1; }));
    b.Emit(guest, "leave.games", Json{{"room", room}});
    // The news of the leaving crosses Redis. Until node a has taken it in, it may still relay to
    // the guest, so the test waits until a lists no other node before it sends more.
    ASSERT_TRUE(Eventually([&] { return a.directory.RemoteNodes().empty(); }));
    a.Emit(host, "eat.monster.games", Json{{"room", room}, {"monster", 2}});
    a.Emit(host, "win.games", Json{{"room", room}});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The whole list is compared: the event with monster 2 and the win must both be absent.
    EXPECT_EQ(guest->Names(), (std::vector<std::string>{"join.rooms.response", "eat.monster.games.response"}));
    EXPECT_EQ(Count(host, "disconnect.games.response"), 0u);   // leaving is no report
}

// Two matches are open on the node that shuts down, one with its guest on node b and one with both
// players local. Only the guest on b has anyone left to play on for, so it alone is told.
TEST(ClusterHub, AShutdownTellsAPlayerOnAnotherNodeThatItsRivalWentOnce) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path), b(redis.Url(), "b", dir.path);
    auto host = a.Connect("host"), guest = b.Connect("guest"), local = a.Connect("local"), local2 = a.Connect("local2");
    const std::string room = "r_host_10_1_2_444444", room2 = "r_local_10_1_2_555555";
    a.Emit(host, "create.rooms", RoomBody(room, "host"));
    b.Emit(guest, "join.rooms", RoomBody(room, "guest"));
    a.Emit(local, "create.rooms", RoomBody(room2, "local"));
    a.Emit(local2, "join.rooms", RoomBody(room2, "local2"));
    ASSERT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
    // The hub hears of the shutdown before its players are disconnected, so it can tell these
    // disconnects from players dropping out by themselves.
    a.hub.OnShutdown();
    for (auto& p : {host, local, local2}) a.hub.OnDisconnect(p, "server shutting down");
    ASSERT_TRUE(Eventually([&] { return Count(guest, "disconnect.games.response") == 1; }));
    EXPECT_EQ(guest->Events().back().second, (Json{{"socketId", "host"}}));
    // Both counts are unsigned, so a sum of 0 means that neither of the two was told.
    EXPECT_EQ(Count(local, "disconnect.games.response") + Count(local2, "disconnect.games.response"), 0u);
    // The shutdown has already ended the match on b, so the death finds nothing of it left to end.
    b.directory.OnNodesDead({"a"});   // and the node's death later tells it nothing more
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Count(guest, "disconnect.games.response"), 1u);
}

// Both sides of a wrong verdict are followed: b ends the match for its guest, and a, still
// running, finds out later. Then a must drop the player whose match was ended elsewhere, keep its
// local match going, and show itself alive in Redis again.
TEST(ClusterHub, ANodeGivenUpForDeadWhileAliveDropsItsCrossNodePlayersAndComesBack) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    // Node a beats far too seldom for its key's expiry, as a stalled process would.
    RedisClusterOptions stalled;
    // A beat every 6 seconds with an expiry of 1 second: the sign of life lapses about 5 seconds
    // before the next beat, time enough for b, with its usual settings, to give a up.
    stalled.Heartbeat = std::chrono::milliseconds(6000);
    stalled.Expiry = std::chrono::milliseconds(1000);
    Node a(redis.Url(), "a", dir.path, stalled), b(redis.Url(), "b", dir.path);
    // Records that the hub asked for a disconnect. Atomic, because the request may come from
    // another thread than the one that polls it.
    struct DroppablePeer : TestPeer {
        using TestPeer::TestPeer;
        void Disconnect() override { dropped = true; }
        std::atomic<bool> dropped{false};
    };
    auto host = std::make_shared<DroppablePeer>("host");
    a.hub.OnConnect(host);
    auto localHost = std::make_shared<DroppablePeer>("localhost");
    a.hub.OnConnect(localHost);
    auto guest = b.Connect("guest"), localGuest = a.Connect("localguest");
    const std::string room = "r_host_10_1_2_666666", room2 = "r_localhost_10_1_2_777777";
    a.Emit(host, "create.rooms", RoomBody(room, "host"));
    b.Emit(guest, "join.rooms", RoomBody(room, "guest"));
    a.Emit(localHost, "create.rooms", RoomBody(room2, "localhost"));
    a.Emit(localGuest, "join.rooms", RoomBody(room2, "localguest"));
    ASSERT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
    // b gives a up and its player wins.
    ASSERT_TRUE(Eventually([&] { return Count(guest, "disconnect.games.response") == 1; }, std::chrono::milliseconds(5000)));
    // Node a has not beaten again yet and so cannot know; a drop this early would have some other
    // cause.
    EXPECT_FALSE(host->dropped.load());
    // Node a learns it at its next beat: its player of that match is dropped, the local match goes on.
    ASSERT_TRUE(Eventually([&] { return host->dropped.load(); }, std::chrono::milliseconds(5000)));
    EXPECT_FALSE(localHost->dropped.load());
    // Both players of this match are on node a, so the relay is there as soon as Emit returns and
    // needs no waiting.
    a.Emit(localHost, "eat.monster.games", Json{{"room", room2}, {"monster", 4}});
    EXPECT_EQ(Count(localGuest, "eat.monster.games.response"), 1u);
    RedisConnection c;
    ASSERT_TRUE(c.Connect(*RedisAddress::Parse(redis.Url()), std::chrono::milliseconds(1000)));
    // EXISTS answers 1 when the key is there and 0 when it is not.
    auto beat = c.Command({"EXISTS", "capsa:node:a"});
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->Integer, 1);   // beating again
}

// A create waits on a slow Redis while two other players of the same node go on playing. If the
// hub kept its lock during the claim, every relay would wait out the hold as well.
TEST(ClusterHub, RelaysGoOnWhileARedisClaimIsHeld) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path);
    auto x = a.Connect("x"), y = a.Connect("y"), maker = a.Connect("maker");
    const std::string room = "r_x_10_1_2_111111";
    a.Emit(x, "create.rooms", RoomBody(room, "x"));
    a.Emit(y, "join.rooms", RoomBody(room, "y"));
    ASSERT_EQ(Count(y, "join.rooms.response"), 1u);

    // Set before the thread starts, so that the maker's create is the call that takes it.
    a.held.HoldNext(std::chrono::milliseconds(300));
    // On its own thread, because Emit does not return until the hold is over.
    std::thread making([&] { a.Emit(maker, "create.rooms", RoomBody("r_maker_10_1_2_222222", "maker")); });
    ASSERT_TRUE(Eventually([&] { return a.held.Holding(); }));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
        // The raw text form of an event. The first one reads
        // ["eat.monster.games",{"room":"r_x_10_1_2_111111","monster":0}], and true tells that the
        // hub took it in this form.
        const std::string text = R"(["eat.monster.games",{"room":")" + room + R"(","monster":)" + std::to_string(i) + "}]";
        EXPECT_TRUE(a.hub.OnEventText(x, text));
    }
    // Sent the other way, from y to x, so the two paths are counted apart: 50 answers at y and 1
    // at x.
    a.Emit(y, "eat.monster.games", Json{{"room", room}, {"monster", 7}});   // the decoded path too
    const auto took = std::chrono::steady_clock::now() - start;
    // This and the time limit below belong together. The hold lasts 300 ms, so relays that had
    // waited for it would find it over and would have taken far longer than 150 ms.
    EXPECT_TRUE(a.held.Holding());   // every relay got through while the claim was still held
    EXPECT_LT(took, std::chrono::milliseconds(150));
    EXPECT_EQ(Count(y, "eat.monster.games.response"), 50u);
    EXPECT_EQ(Count(x, "eat.monster.games.response"), 1u);
    // Once the hold is over, the create has to finish as usual; the join makes sure that it has
    // before the maker's events are counted.
    making.join();
    EXPECT_EQ(Count(maker, "create.rooms.response"), 1u);
}

// A claim changes Redis before the hub can check that the player is still there. Here the player
// leaves in between, so the hub has to refuse the claim and undo it in Redis. Its own waiting room
// is removed; a room of somebody else goes back to waiting.
TEST(ClusterHub, AClaimTheHubRefusesLeavesNothingBehindInRedis) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path), b(redis.Url(), "b", dir.path);
    // A connection of the test's own, which reads what is really stored without asking either
    // node.
    RedisConnection look;
    ASSERT_TRUE(look.Connect(*RedisAddress::Parse(redis.Url()), std::chrono::milliseconds(2000)));
    // A missing room, a missing field and a failed call all read as "(none)", so a room that is
    // gone can be compared like any other state.
    auto field = [&](const std::string& str, const std::string& name) {
        auto r = look.Command({"HGET", "capsa:room:" + str, name});
        return r && r->Type == RedisReply::Kind::String ? r->Str : std::string("(none)");
    };
    // ZSCORE gives nil for a name that is not in the sorted set, which here means that the room is
    // not on offer.
    auto waiting = [&](const std::string& str) {
        auto r = look.Command({"ZSCORE", "capsa:waiting", str});
        return r && !r->IsNil();
    };

    // The asker's own room, made or queued in Redis, then the asker is gone before the hub's lock.
    struct Own {
        const char* event;
    };
    int n = 0;
    for (const Own& c : {Own{"create.rooms"}, Own{"quick.rooms"}}) {
        SCOPED_TRACE(c.event);
        const std::string id = "own" + std::to_string(n++);
        // `n` has already moved on by one here: the first round has the id own0 and the room
        // r_own0_10_1_2_333331.
        const std::string str = "r_" + id + "_10_1_2_33333" + std::to_string(n);
        auto asker = a.Connect(id);
        a.held.HoldNext(std::chrono::milliseconds(300));
        std::thread asking([&] { a.Emit(asker, c.event, RoomBody(str, id)); });
        ASSERT_TRUE(Eventually([&] { return a.held.Holding(); }));
        EXPECT_EQ(field(str, "state"), "w");   // made in Redis while held
        // The player goes while its claim is still asleep, so the hub knows of this before the
        // answer from Redis gets back to it.
        a.hub.OnDisconnect(asker, "transport close");
        // Emit returns when the hub is done with the refused claim, so Redis can be read straight
        // after the join, without polling.
        asking.join();
        EXPECT_EQ(field(str, "state"), "(none)");
        EXPECT_FALSE(waiting(str));
        EXPECT_TRUE(asker->Names().empty());
        EXPECT_EQ(a.hub.CountRooms().Waiting, 0u);
    }

    // A waiting room on node b claimed for a joiner on node a who is gone before the lock: the
    // room waits again, and the next joiner gets it.
    struct Join {
        const char* how;
        // Builds the request from the room's string and the player's id, so that both ways of
        // joining run through the same steps.
        std::function<Json(const std::string& str, const std::string& id)> body;
        const char* event;
    };
    const Join joins[] = {
        {"by string", [](auto& str, auto& id) { return RoomBody(str, id); }, "join.rooms"},
        {"by code",
         [](auto& str, auto& id) {
             // The code is the last six characters of the room's string: r_host2_10_1_2_444442 is
             // joined by 444442.
             return Json{{"code", str.substr(str.size() - 6)}, {"player", RoomBody(str, id)["player"]}, {"maxPlayers", 2}};
         },
         "join.code.rooms"},
    };
    for (const auto& j : joins) {
        SCOPED_TRACE(j.how);
        // Goes on counting from the loop above, so these rounds start at 2 and share no names with
        // the earlier ones.
        const std::string k = std::to_string(n++);
        const std::string str = "r_host" + k + "_10_1_2_44444" + k;
        auto host = b.Connect("host" + k), gone = a.Connect("gone" + k), next = a.Connect("next" + k);
        b.Emit(host, "create.rooms", RoomBody(str, "host" + k));
        // The hold is set on node a, where the joiner's claim runs. The host's node is not slowed.
        a.held.HoldNext(std::chrono::milliseconds(300));
        std::thread asking([&] { a.Emit(gone, j.event, j.body(str, "gone" + k)); });
        ASSERT_TRUE(Eventually([&] { return a.held.Holding(); }));
        EXPECT_EQ(field(str, "state"), "p");   // taken in Redis while held
        a.hub.OnDisconnect(gone, "transport close");
        asking.join();
        // Two things have to be restored: the state of the room, and its place in the set that
        // offers it to others. With the state alone it would look open but be missing from that
        // set.
        EXPECT_EQ(field(str, "state"), "w");
        EXPECT_TRUE(waiting(str));
        EXPECT_TRUE(a.directory.RemoteNodes().empty());
        // The claim was given back before it became a match, so the host must not have heard of
        // the player who left.
        EXPECT_EQ(Count(host, "join.rooms.response"), 0u);

        // The earlier claim used up the hold, so this join runs at full speed and shows that the
        // room can really be taken again.
        a.Emit(next, j.event, j.body(str, "next" + k));
        ASSERT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
        EXPECT_EQ(field(str, "state"), "p");
        // The player who left must not get the answer to its old request, even now that somebody
        // else has joined.
        EXPECT_TRUE(gone->Names().empty());
        b.hub.OnDisconnect(host, "test over");
        a.hub.OnDisconnect(next, "test over");
    }
}

namespace {

// Beats, expiries and call limits scaled down, so that pauses of a second are long ones.
RedisClusterOptions Quick() {
    RedisClusterOptions o;
    // Three beats fit into one expiry, so a single late beat does not make a node look dead.
    o.Heartbeat = std::chrono::milliseconds(200);
    o.Expiry = std::chrono::milliseconds(600);
    o.Watch = std::chrono::milliseconds(20);
    // Well below the shortest pause of 400 ms, so a call made early in a pause runs into its limit
    // instead of waiting for Redis to go on.
    o.CallTimeout = std::chrono::milliseconds(100);
    return o;
}

// The request to disconnect is only noted. The hub keeps the player until the test calls
// OnDisconnect itself.
struct DroppablePeer : TestPeer {
    using TestPeer::TestPeer;
    void Disconnect() override { dropped = true; }
    std::atomic<bool> dropped{false};
};

// Redis stopped as a long stall stops it, and let go again.
void PauseRedis(const ThrowawayRedis& redis, std::chrono::milliseconds ms) {
    // A pid of 0 or below would make kill signal a whole group of processes, the test's own among
    // them. A failed ASSERT leaves this function but not the test that called it.
    ASSERT_GT(redis.Pid(), 0);
    // A stopped process keeps its connections open, so commands sent meanwhile can wait in its
    // sockets and run after SIGCONT. That is different from a Redis that has gone away, where a
    // connection would break.
    ASSERT_EQ(kill(redis.Pid(), SIGSTOP), 0);
    std::this_thread::sleep_for(ms);
    ASSERT_EQ(kill(redis.Pid(), SIGCONT), 0);
}

// Adds up the ways a match can end for a player, so 0 means still undecided and 1 means told once,
// whichever way it went.
size_t Results(const std::shared_ptr<TestPeer>& p) {
    return Count(p, "win.games.response") + Count(p, "lose.games.response") + Count(p, "disconnect.games.response");
}

} // namespace

// While Redis stands still no node can renew its sign of life, so afterwards both may look dead to
// each other. Neither may act on that: no result, no dropped player, and the match has to be
// playable to its end.
TEST(ClusterHub, APausedRedisGivesNoNodeUpAndEndsNoMatch) {
    spdlog::set_level(spdlog::level::off);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path, Quick()), b(redis.Url(), "b", dir.path, Quick());
    // Shorter than the expiry, about it, and far beyond it: a judgement queued in the
    // stopped Redis runs when it goes on, when every key it sees has lapsed.
    int round = 0;
    // The expiry is 600 ms, so the pauses are two thirds of it, a little more than it, and two and
    // a half times it. The longest runs twice, the second time on nodes that have been through it
    // before.
    for (int ms : {400, 700, 1500, 1500}) {
        SCOPED_TRACE(ms);
        const std::string n = std::to_string(round++);
        auto host = std::make_shared<DroppablePeer>("host" + n), guest = std::make_shared<DroppablePeer>("guest" + n);
        a.hub.OnConnect(host);
        b.hub.OnConnect(guest);
        const std::string room = "r_host" + n + "_10_1_2_80000" + n;
        a.Emit(host, "create.rooms", RoomBody(room, "host" + n));
        // The round before ended with a pause, so both nodes must have Redis back before the join
        // crosses from one to the other.
        ASSERT_TRUE(Eventually([&] { return a.cluster.Up() && b.cluster.Up(); }));
        b.Emit(guest, "join.rooms", RoomBody(room, "guest" + n));
        ASSERT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));   // both nodes judge again
        PauseRedis(redis, std::chrono::milliseconds(ms));
        // Back, and three expiries for any wrong judgement to show.
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        // A wrong verdict would show on either side: as a result for the player whose rival was
        // given up, or as a drop on the node given up.
        EXPECT_EQ(Results(host) + Results(guest), 0u);
        EXPECT_FALSE(host->dropped.load());
        EXPECT_FALSE(guest->dropped.load());
        // Silence alone could also mean a match that died unnoticed. A relay and then a win have
        // to cross to the other node to show that it is still alive.
        a.Emit(host, "eat.monster.games", Json{{"room", room}, {"monster", 3}});
        EXPECT_TRUE(Eventually([&] { return Count(guest, "eat.monster.games.response") == 1; }));
        a.Emit(host, "win.games", Json{{"room", room}});
        EXPECT_TRUE(Eventually([&] { return Count(guest, "win.games.response") == 1; }));
        a.hub.OnDisconnect(host, "round over");
        b.hub.OnDisconnect(guest, "round over");
    }
    RedisConnection look;
    ASSERT_TRUE(look.Connect(*RedisAddress::Parse(redis.Url()), std::chrono::milliseconds(1000)));
    // Neither node may have been noted in Redis as given up, even if no player noticed anything.
    for (const char* key : {"capsa:givenup:a", "capsa:givenup:b"}) {
        auto note = look.Command({"EXISTS", key});
        ASSERT_TRUE(note);
        EXPECT_EQ(note->Integer, 0) << key;
    }
}

// With Redis stopped, neither node can learn whether the other's player reported first, so both
// keep their results back. When Redis goes on, one report is recorded as the first, and only the
// rival of the player who made it is told.
TEST(ClusterHub, ResultsGivenWhileRedisIsPausedAreHeldAndOnlyTheFirstIsTold) {
    spdlog::set_level(spdlog::level::off);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path, Quick()), b(redis.Url(), "b", dir.path, Quick());
    // Both players report at once while Redis stands still: the host wins, the guest
    // loses, or the host's connection drops; each node must wait to know which came first.
    struct Way {
        const char* name;
        std::function<void(Node&, const std::shared_ptr<TestPeer>&, const std::string& room)> host;
        std::function<void(Node&, const std::shared_ptr<TestPeer>&, const std::string& room)> guest;
        // True when the host's report is its own disconnect: if the guest's report then comes
        // first, there is no host left to tell.
        bool hostLeaves = false;
    };
    const Way ways[] = {
        {"win and lose", [](Node& n, auto& p, auto& room) { n.Emit(p, "win.games", Json{{"room", room}}); },
         [](Node& n, auto& p, auto& room) { n.Emit(p, "lose.games", Json{{"room", room}}); }},
        {"win and win", [](Node& n, auto& p, auto& room) { n.Emit(p, "win.games", Json{{"room", room}}); },
         [](Node& n, auto& p, auto& room) { n.Emit(p, "win.games", Json{{"room", room}}); }},
        {"drop and lose", [](Node& n, auto& p, auto&) { n.hub.OnDisconnect(p, "transport close"); },
         [](Node& n, auto& p, auto& room) { n.Emit(p, "lose.games", Json{{"room", room}}); }, true},
    };
    RedisConnection look;
    // Opened before any pause, and used only while Redis is running, so its time limit does not
    // come into play.
    ASSERT_TRUE(look.Connect(*RedisAddress::Parse(redis.Url()), std::chrono::milliseconds(1000)));
    int round = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string n = std::to_string(round++);
        auto host = a.Connect("host" + n), guest = b.Connect("guest" + n);
        const std::string room = "r_host" + n + "_10_1_2_90000" + n;
        ASSERT_TRUE(Eventually([&] { return a.cluster.Up() && b.cluster.Up(); }));
        a.Emit(host, "create.rooms", RoomBody(room, "host" + n));
        b.Emit(guest, "join.rooms", RoomBody(room, "guest" + n));
        ASSERT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
        // Stopped by hand rather than through PauseRedis, because the reports and the first checks
        // have to happen during the pause.
        ASSERT_EQ(kill(redis.Pid(), SIGSTOP), 0);
        // Each report has its own thread, so neither has to wait for the other. Both are joined
        // while Redis is still stopped, so a report that blocked until Redis answered would hang
        // the test here.
        std::thread h([&] { way.host(a, host, room); });
        std::thread g([&] { way.guest(b, guest, room); });
        h.join();
        g.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Results(host) + Results(guest), 0u);   // nobody is told before it is agreed
        // At least one of the two nodes must be holding a result; that nobody was told could
        // otherwise also mean that the reports were lost.
        EXPECT_GE(a.cluster.ResultsHeld() + b.cluster.ResultsHeld(), 1u);
        ASSERT_EQ(kill(redis.Pid(), SIGCONT), 0);
        // Zero on both nodes means that every held result has been settled, so the record in Redis
        // can be read as final.
        ASSERT_TRUE(Eventually([&] { return a.cluster.ResultsHeld() + b.cluster.ResultsHeld() == 0; },
                               std::chrono::milliseconds(5000)));
        // Either report may have reached the stalled Redis first: the node it names told its
        // rival, and nobody else was told anything.
        auto keys = look.Command({"KEYS", "capsa:result:" + room + ":*"});
        ASSERT_TRUE(keys);
        // One match leaves one record, however many reports were made. The search needs the
        // wildcard because the key goes on after the room's string.
        ASSERT_EQ(keys->Elements.size(), 1u);
        auto first = look.Command({"GET", keys->Elements[0].Str});
        ASSERT_TRUE(first);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The record holds the name of the node whose report came first. In "win and lose", a
        // first means the guest is told of the host's win; b first means the host is told of the
        // guest's loss.
        if (first->Str == "a") {
            EXPECT_EQ(Results(guest), 1u);
            EXPECT_EQ(Results(host), 0u);
        } else {
            EXPECT_EQ(first->Str, "b");
            EXPECT_EQ(Results(guest), 0u);
            EXPECT_EQ(Results(host), way.hostLeaves ? 0u : 1u);   // a host gone hears nothing
        }
        a.hub.OnDisconnect(host, "round over");
        b.hub.OnDisconnect(guest, "round over");
    }
}

// Redis normally remembers which report came first. Here that record is deleted after the win has
// reached the guest, so node b has to know by itself that the match is decided and let no later
// report through to the host.
TEST(ClusterHub, ARelayedResultDecidesTheMatchWhereItLandsEvenIfRedisForgotIt) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path), b(redis.Url(), "b", dir.path);
    RedisConnection look;
    ASSERT_TRUE(look.Connect(*RedisAddress::Parse(redis.Url()), std::chrono::milliseconds(1000)));
    auto host = a.Connect("host"), guest = b.Connect("guest");
    const std::string room = "r_host_10_1_2_123123";
    a.Emit(host, "create.rooms", RoomBody(room, "host"));
    b.Emit(guest, "join.rooms", RoomBody(room, "guest"));
    ASSERT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
    a.Emit(host, "win.games", Json{{"room", room}});
    // The win must have landed on b before the record goes, since its arrival is what decides the
    // match there.
    ASSERT_TRUE(Eventually([&] { return Count(guest, "win.games.response") == 1; }));
    auto keys = look.Command({"KEYS", "capsa:result:*"});
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->Elements.size(), 1u);
    ASSERT_TRUE(look.Command({"DEL", keys->Elements[0].Str}));   // as a Redis restarted empty would
    b.Emit(guest, "lose.games", Json{{"room", room}});
    // A disconnect would count as a report too, so both kinds are tried after the loss.
    b.hub.OnDisconnect(guest, "transport close");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Results(host), 0u);
}

// The test plays the sending node itself: it builds batches by hand and publishes them on the
// channel of node b. A batch is known by its sender and its number, and a second copy has to be
// thrown away.
TEST(ClusterHub, ABatchThatArrivesTwiceIsDeliveredOnce) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node b(redis.Url(), "b", dir.path);
    auto guest = b.Connect("guest");
    RedisConnection pub;
    ASSERT_TRUE(pub.Connect(*RedisAddress::Parse(redis.Url()), std::chrono::milliseconds(1000)));
    // A record is a type character and two strings, each with its length in front as four bytes,
    // lowest first. The sender "x/one" is written as 05 00 00 00 and then its five characters.
    auto record = [](char type, const std::string& a, const std::string& body) {
        std::string out(1, type);
        for (const std::string* s : {&a, &body}) {
            const auto n = static_cast<uint32_t>(s->size());
            for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xff);
            out += *s;
        }
        return out;
    };
    // Two records in a row: 'S' with the sender and the batch's number, then 'P' with a packet for
    // the guest. The monster's number marks the batch, so the guest's events show which ones got
    // through.
    auto batch = [&](const std::string& from, int seq, int monster) {
        return record('S', from, std::to_string(seq)) +
               record('P', "guest", R"(2["eat.monster.games.response",{"socketId":"x","monster":)" + std::to_string(monster) + "}]");
    };
    // A node's batch sent again on a fresh connection while the first copy still waited in
    // Redis; then an older one late, and one from the node's next process.
    const std::pair<std::string, std::string> sent[] = {
        {"x/one", batch("x/one", 1, 1)}, {"x/one", batch("x/one", 1, 1)}, {"x/one", batch("x/one", 3, 3)},
        {"x/one", batch("x/one", 2, 2)}, {"x/one", batch("x/one", 3, 3)}, {"x/one", batch("x/one", 2, 2)},
        {"x/two", batch("x/two", 1, 4)},
    };
    for (const auto& [from, bytes] : sent) ASSERT_TRUE(pub.Command({"PUBLISH", "capsa:to:b", bytes}));
    // Of the seven, the second copies of 1, 3 and 2 are doubles. Number 2 arriving after 3 is late
    // but new, and number 1 from x/two is new because its sender differs.
    ASSERT_TRUE(Eventually([&] { return b.cluster.BatchesDoubled() == 3; }));
    ASSERT_TRUE(Eventually([&] { return Count(guest, "eat.monster.games.response") == 4; }));
    std::vector<int> got;
    for (auto& [event, body] : guest->Events()) got.push_back(body.value("monster", -1));
    // Delivered in order of arrival and not sorted by number, hence 3 before 2.
    EXPECT_EQ(got, (std::vector<int>{1, 3, 2, 4}));
}

// A match across two nodes races one bottle, and each node checks its own racer's stream.
TEST(ClusterHub, ACrossNodeMatchDealsOneSeedAndTheHostsNodeChecksTheHostsStream) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path), b(redis.Url(), "b", dir.path);
    // Announces `races`, as PlayerOn does when given 1; both players of this match have to race.
    auto racer = [](Node& n, const std::string& sid) {
        auto p = std::make_shared<TestPeer>(sid);
        n.hub.Admit(p, Json{{"FbId", sid}, {"races", 1}});
        n.hub.OnConnect(p);
        return p;
    };
    auto host = racer(a, "host"), guest = racer(b, "guest");
    const std::string room = "r_host_10_1_2_444444";
    a.Emit(host, "create.rooms", RoomBody(room, "host"));
    b.Emit(guest, "join.rooms", RoomBody(room, "guest"));
    ASSERT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
    // Both start as null. If neither answer held a seed they would compare equal, so the check for
    // an unsigned number has to come first.
    Json hostSeed, guestSeed;
    for (auto& [name, body] : host->Events())
        if (name == "join.rooms.response") hostSeed = body["seed"];
    for (auto& [name, body] : guest->Events())
        if (name == "join.rooms.response") guestSeed = body["seed"];
    ASSERT_TRUE(hostSeed.is_number_unsigned()) << hostSeed;
    EXPECT_EQ(hostSeed, guestSeed);

    // Out of order: only a node that re-plays the host's side can tell, and decides for the guest.
    a.Emit(host, "input.games", Json{{"room", room}, {"inputs", Json::array({Json::array({300, 0}), Json::array({200, 1})})}});
    // The inputs run backwards, 300 and then 200. The host's own node refuses them before Emit
    // returns, so this needs no waiting, while the guest's result has to cross Redis.
    EXPECT_EQ(Count(host, "input.games.refused"), 1u);
    EXPECT_TRUE(Eventually([&] { return Count(guest, "lose.games.response") == 1; }));
}

// Quick join across nodes pairs racers with racers and the others with the others: a racer's
// room is never taken by a client whose wins the server cannot check.
TEST(ClusterHub, QuickJoinAcrossNodesPairsOnlyClientsThatRaceAlike) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path), b(redis.Url(), "b", dir.path);
    auto racer = PlayerOn(a, "racer", 1), plain = PlayerOn(b, "plain", 0), racer2 = PlayerOn(b, "racer2", 1);
    a.Emit(racer, "quick.rooms", RoomBody("r_racer_10_1_2_111111", "racer"));
    // The racer's room has to be on offer in Redis before the plain client asks, or there would be
    // nothing for it to pass over.
    ASSERT_TRUE(Eventually([&] { return Count(racer, "quick.rooms.response") == 1; }));
    b.Emit(plain, "quick.rooms", RoomBody("r_plain_10_1_2_222222", "plain"));
    ASSERT_TRUE(Eventually([&] { return Count(plain, "quick.rooms.response") == 1; }))
        << "the plain client queues its own room rather than take the racer's";
    EXPECT_EQ(Count(plain, "quick.join.rooms.response"), 0u);
    b.Emit(racer2, "quick.rooms", RoomBody("r_racer2_10_1_2_333333", "racer2"));
    ASSERT_TRUE(Eventually([&] { return Count(racer2, "quick.join.rooms.response") == 1; }));
    // By now two rooms are waiting, and the plain client's is on racer2's own node. Being given
    // the racer's room from the other node shows that racing alike counts for more than being
    // near.
    for (auto& [name, body] : racer2->Events()) {
        if (name == "quick.join.rooms.response") {
            EXPECT_EQ(body["room"], "r_racer_10_1_2_111111");
        }
    }
}

// Joined by its code from another node, a racer's room refuses a client that does not race,
// with the mixed pairing's own answer, and stays open for a racer.
TEST(ClusterHub, AJoinByCodeFromAnotherNodeRefusesAMixedPairingAndKeepsTheRoom) {
    spdlog::set_level(spdlog::level::warn);
    ThrowawayRedis redis;
    TempDir dir{"capsa-cluster-hub"};
    Node a(redis.Url(), "a", dir.path), b(redis.Url(), "b", dir.path);
    auto host = PlayerOn(a, "host", 1), plain = PlayerOn(b, "plain", 0), racer = PlayerOn(b, "racer", 1);
    const std::string room = "r_host_10_1_2_654321";
    a.Emit(host, "create.rooms", RoomBody(room, "host"));
    auto byCode = [](const std::string& fbId) {
        return Json{{"code", "654321"},
                    {"player", {{"FbId", fbId}, {"Username", fbId}, {"CountryCode", "US"}}},
                    {"maxPlayers", 2}};
    };
    // Every poll sends the join again until one of two answers arrives, so the request may be made
    // more than once. The wrong answer ends the wait too, and the check below then reports it at
    // once instead of after a timeout.
    ASSERT_TRUE(Eventually([&] {
        b.Emit(plain, "join.code.rooms", byCode("plain"));
        return Count(plain, "mixed.rooms.response") > 0 || Count(plain, "quick.join.rooms.response") > 0;
    }));
    EXPECT_EQ(Count(plain, "quick.join.rooms.response"), 0u) << "a mixed pairing across nodes";
    // The refusal stays between Redis and node b; the host must not hear of a player it never got.
    EXPECT_EQ(Count(host, "join.rooms.response"), 0u);
    // Sent once, without repeating: the refused claim has to have left the room open by now.
    b.Emit(racer, "join.code.rooms", byCode("racer"));
    EXPECT_TRUE(Eventually([&] { return Count(racer, "quick.join.rooms.response") == 1; })) << "the room was not kept";
    EXPECT_TRUE(Eventually([&] { return Count(host, "join.rooms.response") == 1; }));
}
