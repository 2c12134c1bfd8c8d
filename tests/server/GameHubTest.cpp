// Rooms and matches as the hub runs them, with players that record what they get.
#include "server/game/GameHub.h"
#include "TempDir.h"
#include "TestPeer.h"
#include "WorkerGate.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <thread>

using namespace capsa::server;
using capsa::server::test::TempDir;
using capsa::server::test::TestPeer;

namespace {

class Hub : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void Start() {
        storage = std::make_unique<Storage>((dir.path / "s.db").string());
        hub = std::make_unique<GameHub>(*storage, metrics, options);
        hub->SetClock([this] { return now; });
    }
    void Restart() {
        hub.reset();
        storage.reset();
        Start();
    }

    std::shared_ptr<TestPeer> Connect(const std::string& id) {
        auto p = std::make_shared<TestPeer>(id);
        hub->OnConnect(p);
        return p;
    }
    // A connection with a CONNECT auth payload; `answer` gets what joins the CONNECT answer.
    std::shared_ptr<TestPeer> ConnectAs(const std::string& id, Json auth, Json* answer = nullptr) {
        auto p = std::make_shared<TestPeer>(id);
        Json extra = hub->Admit(p, auth);
        if (answer) *answer = extra;
        hub->OnConnect(p);
        return p;
    }
    static Json Rank(const std::string& fbId) { return Json{{"FbId", fbId}, {"Username", fbId}}; }
    static Json Chat(const std::string& fbId) {
        return Json{{"FbId", fbId}, {"UserName", fbId}, {"Message", "hi"}, {"EmotionId", -1}, {"Type", 0}, {"CountryCode", "US"}};
    }
    Json LastAck(const std::shared_ptr<TestPeer>& p) {
        auto events = p->Events();
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == "#ack") return it->second;
        return nullptr;
    }
    void Emit(const std::shared_ptr<TestPeer>& p, const std::string& event, Json body = nullptr,
              std::optional<uint64_t> ack = {}) {
        Json args = Json::array();
        if (!body.is_null()) args.push_back(std::move(body));
        hub->OnEvent(p, event, std::move(args), ack);
        storage->Flush();
    }
    static Json RoomBody(const std::string& room, const std::string& fbId) {
        return Json{{"room", room}, {"player", {{"FbId", fbId}, {"Username", fbId}, {"CountryCode", "US"}}}, {"maxPlayers", 2}};
    }
    static std::string Room(const std::string& fbId, const char* code = "123456") {
        return "r_" + fbId + "_10_1_2_" + code;
    }
    // Host creates, guest joins from the list; both get the match start.
    std::string Match(const std::shared_ptr<TestPeer>& host, const std::shared_ptr<TestPeer>& guest) {
        std::string room = Room(host->Id());
        Emit(host, "create.rooms", RoomBody(room, host->Id()));
        Emit(guest, "join.rooms", RoomBody(room, guest->Id()));
        host->Clear();
        guest->Clear();
        return room;
    }
    uint64_t Refused() const { return metrics.EventsRefused.load(); }

    TempDir dir{"capsa-hub"};
    Metrics metrics;
    HubOptions options;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<GameHub> hub;
    double now = 1000;
};

TEST_F(Hub, EachPlayerGetsAtMostOneResult) {
    auto a = Connect("a"), b = Connect("b");
    auto room = Match(a, b);
    Emit(a, "win.games", Json{{"room", room}});
    Emit(b, "lose.games", Json{{"room", room}});   // the race of both ends
    Emit(b, "win.games", Json{{"room", room}});
    hub->OnDisconnect(b, "gone");
    EXPECT_EQ(b->Names(), std::vector<std::string>{"win.games.response"});
    EXPECT_TRUE(a->Names().empty());
}

TEST_F(Hub, DropDuringMatchIsReportedOnceAndRoomsGo) {
    auto a = Connect("a"), b = Connect("b"), c = Connect("c");
    auto room = Match(a, b);
    Emit(c, "create.rooms", RoomBody(Room("c", "999999"), "c"));
    EXPECT_EQ(hub->CountRooms().Playing, 1u);
    EXPECT_EQ(hub->CountRooms().Waiting, 1u);
    hub->OnDisconnect(a, "transport close");
    auto events = b->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "disconnect.games.response");
    EXPECT_EQ(events[0].second, (Json{{"socketId", "a"}}));
    hub->OnDisconnect(b, "transport close");
    hub->OnDisconnect(c, "transport close");
    EXPECT_EQ(hub->CountRooms().Playing + hub->CountRooms().Waiting, 0u);
}

// Match relays are encoded without a JSON tree; they must read as the encoder's would,
// also for an id that needs escaping and for large counts.
TEST_F(Hub, RelayedAnswersDecodeAsTheJsonEncodersWould) {
    const std::string odd = "q\"\\x\n";
    auto a = Connect(odd), b = Connect("b");
    std::string room = Room("b");
    Emit(b, "create.rooms", RoomBody(room, "b"));
    Emit(a, "join.rooms", RoomBody(room, "guest"));   // the socket id is odd, the player id is not
    b->Clear();
    Emit(a, "eat.monster.games", Json{{"room", room}, {"monster", -2147483647 - 1}});
    Emit(a, "eat.monster.games", Json{{"room", room}, {"monster", 7}});
    Emit(a, "lose.games", Json{{"room", room}});
    auto got = b->Events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "eat.monster.games.response");
    EXPECT_EQ(got[0].second.dump(), (Json{{"socketId", odd}, {"monster", -2147483647 - 1}}).dump());
    EXPECT_EQ(got[1].second.dump(), (Json{{"socketId", odd}, {"monster", 7}}).dump());
    EXPECT_EQ(got[2].first, "lose.games.response");
    EXPECT_EQ(got[2].second.dump(), (Json{{"socketId", odd}}).dump());
}

// The game's relay read straight from the packet text must act exactly as the decoded
// event; any other spelling is left to the decoder (false), which then judges it.
TEST_F(Hub, RelayTextInTheGamesFormActsAsTheDecodedEvent) {
    auto a = Connect("a"), b = Connect("b"), x = Connect("x"), y = Connect("y");
    auto room = Match(a, b);
    Match(x, y);
    const std::string head = R"(["eat.monster.games",{"room":")" + room + R"(","monster":)";
    struct Case {
        std::string text;
        bool taken;
    };
    const std::vector<Case> cases = {
        {head + "7}]", true},
        {head + "-2147483648}]", true},
        {head + "0}]", true},
        {head + "2147483648}]", false},   // past int: the decoder refuses it
        {head + "-0}]", false},
        {head + "007}]", false},
        {head + "1.5}]", false},
        {head + "1e3}]", false},
        {head + "7 }]", false},
        {head + "7,\"x\":1}]", false},
        {head + "7}]x", false},
        {head + "\"7\"}]", false},
        {R"(["eat.monster.games",{"monster":7,"room":")" + room + "\"}]", false},
        {R"(["eat.monster.games", {"room":")" + room + R"(","monster":7}])", false},
        {R"(["eat.monster.games",{"room":"r_\u0061_10_1_2_123456","monster":7}])", false},
        {R"(["eat.monster.games",{"room":"r_é_10_1_2_123456","monster":7}])", false},
        {R"(["win.games",{"room":")" + room + "\"}]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hub->OnEventText(a, c.text), c.taken);
    }
    auto got = b->Events();
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].first, "eat.monster.games.response");
    EXPECT_EQ(got[0].second.dump(), (Json{{"socketId", "a"}, {"monster", 7}}).dump());
    EXPECT_EQ(got[1].second.dump(), (Json{{"socketId", "a"}, {"monster", -2147483647 - 1}}).dump());
    EXPECT_EQ(got[2].second["monster"], 0);
    EXPECT_TRUE(a->Names().empty());

    // Taken, then refused as the decoded event would be: not seated in the named room.
    auto before = Refused();
    EXPECT_TRUE(hub->OnEventText(x, head + "1}]"));
    EXPECT_EQ(Refused() - before, 1u);
    EXPECT_TRUE(a->Names().empty());
    EXPECT_TRUE(y->Names().empty());
}

TEST_F(Hub, AShutdownDecidesNoMatch) {
    auto a = Connect("a"), b = Connect("b");
    Match(a, b);
    hub->OnShutdown();
    hub->OnDisconnect(a, "server shutting down");
    hub->OnDisconnect(b, "server shutting down");
    EXPECT_TRUE(a->Events().empty());
    EXPECT_TRUE(b->Events().empty());
    EXPECT_EQ(hub->CountRooms().Playing, 0u);
}

TEST_F(Hub, RelaysNeedASeatInTheNamedRoom) {
    auto a = Connect("a"), b = Connect("b"), x = Connect("x"), y = Connect("y");
    auto room = Match(a, b);
    Match(x, y);
    auto before = Refused();
    Emit(x, "eat.monster.games", Json{{"room", room}, {"monster", 1}});
    Emit(x, "win.games", Json{{"room", room}});
    Emit(a, "eat.monster.games", Json{{"room", room}, {"monster", "9"}});   // not an int
    EXPECT_EQ(Refused() - before, 3u);
    EXPECT_TRUE(a->Names().empty());
    EXPECT_TRUE(b->Names().empty());
    Emit(a, "win.games", Json{{"room", room}});   // the real result still counts
    EXPECT_EQ(b->Names(), std::vector<std::string>{"win.games.response"});
}

TEST_F(Hub, QuickJoinNeverPairsAPlayerWithItself) {
    auto a1 = Connect("a1"), a2 = Connect("a2"), b = Connect("b");
    Emit(a1, "quick.rooms", RoomBody(Room("same", "111111"), "same"));
    Emit(a2, "quick.rooms", RoomBody(Room("same", "222222"), "same"));   // same player, second device
    EXPECT_EQ(a2->Names(), std::vector<std::string>{"quick.rooms.response"});
    Emit(b, "quick.rooms", RoomBody(Room("b", "333333"), "b"));
    auto got = b->Events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "quick.join.rooms.response");
    EXPECT_EQ(got[0].second["room"], Room("same", "111111"));   // the oldest waiting room is kept
}

// Among the 16 oldest waiting rooms, quick join takes one whose host shares the joiner's
// thread; failing that, still the oldest.
TEST_F(Hub, QuickJoinPrefersAHostOnTheJoinersThreadAmongTheOldest) {
    int threads[3];
    std::vector<std::shared_ptr<TestPeer>> hosts;
    auto host = [&](int i, int thread) {
        auto h = Connect("h" + std::to_string(i));
        h->home = &threads[thread];
        char code[12];
        std::snprintf(code, sizeof code, "%06d", i);
        Emit(h, "quick.rooms", RoomBody(Room("host", code), "host"));   // one player's devices: they never pair
        hosts.push_back(h);
    };
    for (int i = 0; i < 16; ++i) host(i, 0);
    host(16, 1);   // the 17th oldest: too far back
    host(17, 1);
    auto join = [&](const std::string& id, int thread) {
        auto j = Connect(id);
        j->home = &threads[thread];
        Emit(j, "quick.rooms", RoomBody(Room(id, "999999"), id));
        auto got = j->Events();
        return got.size() == 1 && got[0].first == "quick.join.rooms.response" ? got[0].second["room"].get<std::string>()
                                                                                : std::string();
    };
    EXPECT_EQ(join("j1", 1), Room("host", "000000"));   // none of thread 1 among the 16 oldest
    EXPECT_EQ(join("j2", 1), Room("host", "000016"));   // now the 17th is among them
    EXPECT_EQ(join("j3", 2), Room("host", "000001"));
    EXPECT_EQ(join("j4", 0), Room("host", "000002"));
}

TEST_F(Hub, FirstIdPresentedSticks) {
    auto a = Connect("a");
    Emit(a, "create.rooms", RoomBody(Room("me"), "me"));
    auto before = Refused();
    Emit(a, "put.ranks", Json{{"FbId", "someone"}});
    Emit(a, "challenge.ranks", Json{{"FbId", "someone"}});
    Emit(a, "create.rooms", RoomBody(Room("someone"), "me"));    // room string of another id
    Emit(a, "create.rooms", RoomBody(Room("someone"), "someone"));
    EXPECT_EQ(Refused() - before, 4u);
    Emit(a, "put.ranks", Json{{"FbId", "me"}}, 5);
    EXPECT_EQ(a->Events().back(), (std::pair<std::string, Json>{"#ack", Json::array({true})}));
}

TEST_F(Hub, TheFirstConnectionOfAnIdGetsItsTokenAndOnlyItsHoldersWrite) {
    Json answer;
    auto owner = ConnectAs("s1", Json{{"FbId", "me"}}, &answer);
    ASSERT_TRUE(answer.contains("token"));
    const std::string token = answer["token"];
    EXPECT_EQ(token.size(), 43u);
    Emit(owner, "put.ranks", Rank("me"), 1);
    EXPECT_EQ(LastAck(owner), Json::array({true}));

    struct Case {
        const char* name;
        Json auth;        // null: no CONNECT auth, the id comes from the body
        bool mayWrite;
        bool readOnlyAnswer;
    };
    const Case cases[] = {
        {"the token", Json{{"FbId", "me"}, {"token", token}}, true, false},
        {"no token", Json{{"FbId", "me"}}, false, true},
        {"a wrong token", Json{{"FbId", "me"}, {"token", std::string(43, 'A')}}, false, true},
        {"a token that is not a string", Json{{"FbId", "me"}, {"token", 5}}, false, true},
        {"no auth, the id only in bodies", nullptr, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json extra = Json::object();
        auto p = c.auth.is_null() ? Connect("x" + std::to_string(n++)) : ConnectAs("x" + std::to_string(n++), c.auth, &extra);
        EXPECT_FALSE(extra.contains("token"));
        EXPECT_EQ(extra.value("readOnly", false), c.readOnlyAnswer);
        Emit(p, "put.ranks", Rank("me"), 7);
        EXPECT_EQ(LastAck(p), Json::array({c.mayWrite}));
        now += 10;
        Emit(p, "send.chats", Chat("me"), 8);
        EXPECT_EQ(LastAck(p), Json::array({c.mayWrite}));
        // Reading stays open to everyone.
        Emit(p, "challenge.ranks", Json{{"FbId", "me"}});
        EXPECT_EQ(p->Names().back(), "challenge.ranks.response");
    }
}

TEST_F(Hub, IdsNeverClaimedKeepTheFirstIdContract) {
    auto a = Connect("a");
    Emit(a, "put.ranks", Rank("free"), 1);
    EXPECT_EQ(LastAck(a), Json::array({true}));
    // A later CONNECT naming an id already written through bodies still claims it.
    Json answer;
    ConnectAs("b", Json{{"FbId", "free"}}, &answer);
    EXPECT_TRUE(answer.contains("token"));
}

TEST_F(Hub, TokensAreKeptHashedAcrossRestartsAndAClientTokenIsAdopted) {
    Json answer;
    ConnectAs("a", Json{{"FbId", "me"}}, &answer);
    const std::string token = answer["token"];
    const std::string own(43, 'Q');
    ConnectAs("b", Json{{"FbId", "other"}, {"token", own}}, &answer);
    EXPECT_EQ(answer, Json::object());   // adopted: nothing new to hand out
    Restart();

    auto me = ConnectAs("c", Json{{"FbId", "me"}, {"token", token}}, &answer);
    EXPECT_EQ(answer, Json::object());
    Emit(me, "put.ranks", Rank("me"), 1);
    EXPECT_EQ(LastAck(me), Json::array({true}));
    auto other = ConnectAs("d", Json{{"FbId", "other"}, {"token", own}}, &answer);
    Emit(other, "put.ranks", Rank("other"), 2);
    EXPECT_EQ(LastAck(other), Json::array({true}));
    auto impostor = ConnectAs("e", Json{{"FbId", "other"}, {"token", token}}, &answer);
    EXPECT_EQ(answer, (Json{{"readOnly", true}}));

    hub.reset();
    storage.reset();
    SQLite::Database db((dir.path / "s.db").string());
    SQLite::Statement st(db, "SELECT token_sha256 FROM player_tokens");
    int rows = 0;
    while (st.executeStep()) {
        ++rows;
        std::string stored = st.getColumn(0).getString();
        EXPECT_EQ(stored.size(), 64u);
        EXPECT_NE(stored, token);
        EXPECT_NE(stored, own);
    }
    EXPECT_EQ(rows, 2);
}

TEST_F(Hub, JoiningOwnRoomOrAFullOne) {
    auto a = Connect("a"), b = Connect("b"), c = Connect("c");
    auto room = Room("a");
    Emit(a, "create.rooms", RoomBody(room, "a"));
    a->Clear();
    auto before = Refused();
    Emit(a, "join.rooms", RoomBody(room, "a"));
    EXPECT_EQ(Refused() - before, 1u);
    Emit(b, "join.rooms", RoomBody(room, "b"));
    Emit(c, "join.rooms", RoomBody(room, "c"));
    Emit(c, "join.code.rooms", Json{{"code", "123456"}, {"player", {{"FbId", "c"}}}, {"maxPlayers", 2}});
    EXPECT_EQ(c->Names(), (std::vector<std::string>{"full.rooms.response", "full.rooms.response"}));
}

TEST_F(Hub, RateLimitRefillsWithTime) {
    auto a = Connect("a");
    auto before = Refused();
    for (int i = 0; i < static_cast<int>(options.EventBurst) + 10; ++i) Emit(a, "list.rooms");
    EXPECT_EQ(Refused() - before, 10u);
    now += 1.0;   // one second refills EventsPerSecond tokens
    for (int i = 0; i < static_cast<int>(options.EventsPerSecond); ++i) Emit(a, "list.rooms");
    EXPECT_EQ(Refused() - before, 10u);
    Emit(a, "list.rooms");
    EXPECT_EQ(Refused() - before, 11u);
}

TEST_F(Hub, ChatIsPacedPerConnection) {
    auto a = Connect("a"), b = Connect("b");
    Json chat{{"FbId", "a"}, {"UserName", "A"}, {"Message", "hi"}, {"EmotionId", -1}, {"Type", 0}, {"CountryCode", "US"}};
    Emit(a, "send.chats", chat);
    now += 1.0;
    Emit(a, "send.chats", chat);
    now += 2.0;
    Emit(a, "send.chats", chat);
    storage->Flush();
    auto names = b->Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "send.chats.response"), 2);
    EXPECT_EQ(Refused(), 1u);
}

TEST_F(Hub, LobbyLinesAndMatchPhrasesHaveAPaceEach) {
    auto a = Connect("a"), b = Connect("b");
    std::string room = Match(a, b);
    Emit(a, "chat.games", Json{{"room", room}, {"id", 3}});
    now += 0.5;
    Emit(a, "send.chats", Chat("a"));            // soon after a phrase: its own pace
    now += 0.5;
    Emit(a, "chat.games", Json{{"room", room}, {"id", 4}});   // too soon after the phrase
    Emit(a, "send.chats", Chat("a"));            // too soon after the line
    now += 2.0;
    Emit(a, "chat.games", Json{{"room", room}, {"id", 5}});
    auto names = b->Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "chat.games.response"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), "send.chats.response"), 1);
    EXPECT_EQ(Refused(), 2u);
}

TEST_F(Hub, AConnectionsPendingWritesAreBoundedAndCounted) {
    options.MaxPendingWrites = 2;
    Restart();
    auto a = Connect("a");
    {
        capsa::server::test::WorkerGate gate(*storage);
        for (uint64_t ack = 1; ack <= 3; ++ack) hub->OnEvent(a, "put.ranks", Json::array({Rank("a")}), ack);
        // The third is refused at once, and says so; the others wait for their commit.
        EXPECT_EQ(a->Events(), (std::vector<std::pair<std::string, Json>>{{"#ack", Json::array({false})}}));
        EXPECT_EQ(metrics.StorageRefused.load(), 1u);
    }
    storage->Flush();
    auto events = a->Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].second, Json::array({true}));
    EXPECT_EQ(events[2].second, Json::array({true}));
    Emit(a, "put.ranks", Rank("a"), 4);   // the share is free again
    EXPECT_EQ(LastAck(a), Json::array({true}));
}

TEST_F(Hub, ListRanksAnswersOnTheModeEvent) {
    auto a = Connect("a");
    for (int mode = 0; mode < 4; ++mode) Emit(a, "list.ranks", Json{{"mode", mode}});
    EXPECT_EQ(a->Names(), (std::vector<std::string>{"list.ranks.response.1", "list.ranks.response.2",
                                                     "list.ranks.response.3", "list.ranks.response.4"}));
}

// Every connection on a thread of its own, all at once: relays in matches under the shared
// lock, the lobby list, and players that come, sit down and go under the exclusive one.
// Under ThreadSanitizer (the tsan preset) this is the proof of the hub's locking; in every
// build it checks that no relay is lost or refused.
TEST_F(Hub, ManyConnectionsAtOnceIntoSharedRooms) {
    HubOptions fast = options;
    fast.EventsPerSecond = fast.EventBurst = 1e9;
    hub = std::make_unique<GameHub>(*storage, metrics, fast);
    hub->SetClock([this] { return now; });

    constexpr int pairs = 6, relays = 300, churners = 3, churns = 40;
    std::vector<std::shared_ptr<TestPeer>> seated;
    std::vector<std::string> roomOf;
    for (int i = 0; i < pairs; ++i) {
        auto host = Connect("h" + std::to_string(i)), guest = Connect("g" + std::to_string(i));
        std::string room = Match(host, guest);
        seated.insert(seated.end(), {host, guest});
        roomOf.insert(roomOf.end(), {room, room});
    }
    const uint64_t refusedBefore = Refused();

    // The logger registry is a lazy static inside spdlog, which the race detector cannot
    // see guarded; the server makes it before its threads start, and so does this test.
    spdlog::default_logger_raw();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seated.size(); ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < relays; ++n) {
                hub->OnEvent(seated[i], "eat.monster.games", Json::array({Json{{"room", roomOf[i]}, {"monster", n % 4 + 1}}}),
                             std::nullopt);
                if (n % 50 == 0) hub->OnEvent(seated[i], "list.rooms", Json::array(), std::nullopt);
            }
        });
    for (int c = 0; c < churners; ++c)
        threads.emplace_back([&, c] {
            for (int n = 0; n < churns; ++n) {
                const std::string id = "c" + std::to_string(c) + "-" + std::to_string(n);
                auto p = std::make_shared<TestPeer>(id);
                hub->OnConnect(p);
                hub->OnEvent(p, "create.rooms", Json::array({RoomBody(Room(id), id)}), std::nullopt);
                hub->OnEvent(p, "list.rooms", Json::array(), std::nullopt);
                hub->OnDisconnect(p, "transport close");
            }
        });
    for (auto& t : threads) t.join();

    EXPECT_EQ(Refused(), refusedBefore);
    for (size_t i = 0; i < seated.size(); ++i) {
        auto names = seated[i ^ 1]->Names();   // the other seat of the same room
        EXPECT_EQ(std::count(names.begin(), names.end(), "eat.monster.games.response"), relays) << seated[i]->Id();
    }
    EXPECT_EQ(hub->CountRooms().Playing, static_cast<size_t>(pairs));
    EXPECT_EQ(hub->CountRooms().Waiting, 0u);
}

} // namespace

namespace {

using std::chrono::milliseconds;
constexpr milliseconds Window{120000};

// A held socket's seat: the rival hears "reconnecting", the hold is the seat window, and a
// match holds seats at most three times or thirty seconds in all.
TEST_F(Hub, ADroppedSeatIsHeldWithinTheMatchsBoundsAndTheRivalIsTold) {
    auto a = Connect("a"), b = Connect("b");
    Match(a, b);
    // Drop, back after 4 s; drop, back after 12 s: 16 s of the 30 s used in two holds.
    EXPECT_EQ(hub->OnHeld(a, Window), milliseconds(15000));
    now += 4;
    hub->OnRecovered(a);
    EXPECT_EQ(hub->OnHeld(b, Window), milliseconds(15000));
    now += 12;
    hub->OnRecovered(b);
    auto told = a->Events();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], (std::pair<std::string, Json>{"reconnecting.games.response", Json{{"socketId", "b"}, {"seconds", 15}}}));
    EXPECT_EQ(told[1], (std::pair<std::string, Json>{"reconnecting.games.response", Json{{"socketId", "b"}, {"seconds", 0}}}));
    // The third hold gets only what is left of the budget; a fourth none: decided as a drop.
    EXPECT_EQ(hub->OnHeld(a, Window), milliseconds(14000));
    EXPECT_EQ(b->Events().back().second, (Json{{"socketId", "a"}, {"seconds", 14}}));
    now += 1;
    hub->OnRecovered(a);
    EXPECT_EQ(hub->OnHeld(a, Window), milliseconds(0));
    b->Clear();
    hub->OnDisconnect(a, "recovery window passed");
    EXPECT_EQ(b->Events(), (std::vector<std::pair<std::string, Json>>{{"disconnect.games.response", Json{{"socketId", "a"}}}}));
}

TEST_F(Hub, OutsideARunningMatchASocketIsHeldTheWholeWindow) {
    auto a = Connect("a"), b = Connect("b");
    EXPECT_EQ(hub->OnHeld(a, Window), Window);   // in the lobby
    Emit(a, "create.rooms", RoomBody(Room("a"), "a"));
    EXPECT_EQ(hub->OnHeld(a, Window), Window);   // waiting for a guest: its room stays
    hub->OnRecovered(a);
    Emit(b, "join.rooms", RoomBody(Room("a"), "b"));
    Emit(a, "win.games", Json{{"room", Room("a")}});
    a->Clear();
    b->Clear();
    EXPECT_EQ(hub->OnHeld(b, Window), Window);   // decided: nothing waits on it
    EXPECT_TRUE(b->Events().empty());
    EXPECT_TRUE(a->Events().empty());
}

TEST_F(Hub, ASeatWindowShorterThanTheRecoveryWindowAndAShortOne) {
    options.SeatWindowSeconds = 0.3;
    Restart();
    auto a = Connect("a"), b = Connect("b");
    Match(a, b);
    EXPECT_EQ(hub->OnHeld(a, Window), milliseconds(300));
    EXPECT_EQ(b->Events().back().second, (Json{{"socketId", "a"}, {"seconds", 1}}));
    EXPECT_EQ(hub->OnHeld(b, milliseconds(100)), milliseconds(100));   // never past the socket's own window
}

} // namespace
