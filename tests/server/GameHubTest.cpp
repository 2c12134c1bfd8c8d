// Rooms and matches as the hub runs them, with players that record what they get.
#include "server/game/GameHub.h"
#include "engine/net/sio/Base64.h"
#include "rules/Bot.h"
#include "rules/Levels.h"
#include "rules/Rules.h"
#include "TempDir.h"
#include "TestPeer.h"
#include "WorkerGate.h"

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <thread>

using namespace capsa::server;
using capsa::server::test::TempDir;
using capsa::server::test::TestPeer;

namespace {

class Hub : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    // The hub reads the time through the fixture's `now`, so it stands still until a test adds to
    // it.
    void Start() {
        storage = std::make_unique<Storage>((dir.path / "s.db").string());
        hub = std::make_unique<GameHub>(*storage, metrics, options);
        hub->SetClock([this] { return now; });
    }
    // Takes the hub down before the storage it refers to, then opens the same file again. What was
    // only in memory is lost, the options are read anew, and the metrics run on.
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
    // Whether the last acknowledgement said yes (its first argument).
    static bool Yes(const Json& ack) { return ack.is_array() && !ack.empty() && ack[0] == true; }
    static std::vector<Json> Acks(const std::shared_ptr<TestPeer>& p) {
        std::vector<Json> acks;
        for (auto& [name, body] : p->Events())
            if (name == "#ack") acks.push_back(body);
        return acks;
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

    // The fields are destroyed from the bottom up: the hub goes before the storage it uses, and
    // the directory goes last, after the database in it is closed.
    TempDir dir{"capsa-hub"};
    Metrics metrics;
    HubOptions options;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<GameHub> hub;
    // Counted in seconds; the start value itself does not matter, just the differences.
    double now = 1000;
};

// The first result decides: a's win reaches b, and then b's loss, b's win and b's disconnect must
// all be silent for a.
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

// Both boards clear within the same moment: the second result is refused with its reason and
// the winner, nothing more is relayed, and a sender that asked no answer hears nothing new.
TEST_F(Hub, AResultAfterTheMatchsOwnIsRefusedWithTheWinner) {
    struct Case {
        const char* name;
        const char* first;    // a's result
        const char* second;   // b's result after it
        const char* winner;
        const char* relayed;  // what b heard of a's result
    };
    const Case cases[] = {
        {"two wins", "win.games", "win.games", "a", "win.games.response"},
        {"a win after the rival's loss", "lose.games", "win.games", "b", "lose.games.response"},
        {"a loss after the rival's win", "win.games", "lose.games", "a", "win.games.response"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suffix = std::to_string(n++);
        auto a = Connect("a" + suffix), b = Connect("b" + suffix);
        auto room = Match(a, b);
        Emit(a, c.first, Json{{"room", room}}, 1);
        EXPECT_TRUE(Yes(LastAck(a))) << LastAck(a);
        Emit(b, c.second, Json{{"room", room}}, 2);
        const Json ack = LastAck(b);
        ASSERT_TRUE(ack.is_array() && ack.size() == 2 && ack[1].is_object()) << ack;
        EXPECT_EQ(ack[0], false);
        EXPECT_EQ(ack[1]["reason"], "the match already has its result");
        EXPECT_EQ(ack[1]["winner"], std::string(c.winner) + suffix);
        // Again, without an ack id: nothing new for anyone.
        Emit(b, c.second, Json{{"room", room}});
        std::vector<std::string> bHeard;
        for (auto& [name, body] : b->Events())
            if (name != "#ack") bHeard.push_back(name);
        EXPECT_EQ(bHeard, std::vector<std::string>{c.relayed});
        EXPECT_EQ(Acks(b).size(), 1u);
        std::vector<std::string> aHeard;
        for (auto& [name, body] : a->Events())
            if (name != "#ack") aHeard.push_back(name);
        EXPECT_TRUE(aHeard.empty()) << "the first sender hears nothing of the second result";
        EXPECT_EQ(Acks(a).size(), 1u);
    }
}

// The rival dropped and the match was ours: our late win hears so.
TEST_F(Hub, AWinAfterTheRivalsDropNamesUsTheWinner) {
    auto a = Connect("a"), b = Connect("b");
    auto room = Match(a, b);
    hub->OnDisconnect(a, "transport close");
    Emit(b, "win.games", Json{{"room", room}}, 5);
    const Json ack = LastAck(b);
    ASSERT_TRUE(ack.is_array() && ack.size() == 2) << ack;
    EXPECT_EQ(ack[0], false);
    EXPECT_EQ(ack[1]["winner"], "b");
}

TEST_F(Hub, DropDuringMatchIsReportedOnceAndRoomsGo) {
    auto a = Connect("a"), b = Connect("b"), c = Connect("c");
    auto room = Match(a, b);
    // A room with one player gives the count something waiting beside the one match being played.
    Emit(c, "create.rooms", RoomBody(Room("c", "999999"), "c"));
    EXPECT_EQ(hub->CountRooms().Playing, 1u);
    EXPECT_EQ(hub->CountRooms().Waiting, 1u);
    hub->OnDisconnect(a, "transport close");
    auto events = b->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "disconnect.games.response");
    EXPECT_EQ(events[0].second, (Json{{"socketId", "a"}}));
    // The match ended when a dropped, so b's going now just has to clear up, as does c's with its
    // waiting room.
    hub->OnDisconnect(b, "transport close");
    hub->OnDisconnect(c, "transport close");
    EXPECT_EQ(hub->CountRooms().Playing + hub->CountRooms().Waiting, 0u);
}

// Match relays are encoded without a JSON tree; they must read as the encoder's would,
// also for an id that needs escaping and for large counts.
TEST_F(Hub, RelayedAnswersDecodeAsTheJsonEncodersWould) {
    // A quote, a backslash and a line break each need an escape in JSON, so an id copied raw into
    // the packet would break it.
    const std::string odd = "q\"\\x\n";
    auto a = Connect(odd), b = Connect("b");
    std::string room = Room("b");
    // The host has the plain id, which keeps the room string simple; the odd id appears just as
    // the socketId in the answers.
    Emit(b, "create.rooms", RoomBody(room, "b"));
    Emit(a, "join.rooms", RoomBody(room, "guest"));   // the socket id is odd, the player id is not
    b->Clear();
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    // It is also the longest number the relay must write, 11 characters with its sign.
    Emit(a, "eat.monster.games", Json{{"room", room}, {"monster", -2147483647 - 1}});
    Emit(a, "eat.monster.games", Json{{"room", room}, {"monster", 7}});
    Emit(a, "lose.games", Json{{"room", room}});
    auto got = b->Events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "eat.monster.games.response");
    // Comparing the dumped texts also catches a difference in how the number is spelled, not just
    // in its value.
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
    // Stops right before the number, so each case adds the number and the ending: with "7}]" the
    // text is a complete packet for a's room.
    const std::string head = R"(["eat.monster.games",{"room":")" + room + R"(","monster":)";
    struct Case {
        std::string text;
        bool taken;
    };
    // The three taken cases cover an ordinary number, the lowest int and zero. The others differ
    // in one point each: range, number spelling, spaces, extra or swapped keys, trailing text, an
    // escaped or non-ASCII room, or another event.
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
        // A false answer must leave no trace, since the caller then hands the same text to the
        // decoder; had it relayed already, the rival would get the monster twice.
        EXPECT_EQ(hub->OnEventText(a, c.text), c.taken);
    }
    auto got = b->Events();
    // One event for each taken case, in the order of the list. The untaken texts are not passed on
    // to OnEvent here, so they add nothing.
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].first, "eat.monster.games.response");
    EXPECT_EQ(got[0].second.dump(), (Json{{"socketId", "a"}, {"monster", 7}}).dump());
    EXPECT_EQ(got[1].second.dump(), (Json{{"socketId", "a"}, {"monster", -2147483647 - 1}}).dump());
    EXPECT_EQ(got[2].second["monster"], 0);
    EXPECT_TRUE(a->Names().empty());

    // Taken, then refused as the decoded event would be: not seated in the named room.
    auto before = Refused();
    // True means that the text was dealt with, not that it was allowed: x sits in a match with y,
    // so naming a's room costs one refusal and nobody hears of it.
    EXPECT_TRUE(hub->OnEventText(x, head + "1}]"));
    EXPECT_EQ(Refused() - before, 1u);
    EXPECT_TRUE(a->Names().empty());
    EXPECT_TRUE(y->Names().empty());
}

// After OnShutdown the same disconnects that would normally give the rival a report must end the
// match in silence, yet the room still has to go.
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
    // Two refusals for x, which has no seat in that room, and one for a, whose monster is text
    // instead of a number.
    EXPECT_EQ(Refused() - before, 3u);
    EXPECT_TRUE(a->Names().empty());
    EXPECT_TRUE(b->Names().empty());
    Emit(a, "win.games", Json{{"room", room}});   // the real result still counts
    EXPECT_EQ(b->Names(), std::vector<std::string>{"win.games.response"});
}

// Both answers of a match start name one bottle: a seed and the rules it is dealt for. Every
// way into a match deals, and two matches are dealt apart.
TEST_F(Hub, TheTwoPlayerAnswersDealOneSeedToBothPlayers) {
    auto seedsOf = [](const std::shared_ptr<TestPeer>& host, const std::shared_ptr<TestPeer>& guest) {
        auto h = host->Events(), g = guest->Events();
        EXPECT_EQ(h.size(), 1u);
        EXPECT_EQ(g.size(), 1u);
        if (h.size() != 1 || g.size() != 1) return std::pair<Json, Json>{};
        EXPECT_EQ(h[0].second["rules"], 1);
        EXPECT_EQ(g[0].second["rules"], 1);
        EXPECT_TRUE(h[0].second["seed"].is_number_unsigned()) << h[0].second.dump();
        return std::pair<Json, Json>{h[0].second["seed"], g[0].second["seed"]};
    };
    std::vector<Json> seeds;
    {
        auto a = Connect("a"), b = Connect("b");
        const std::string room = Room("a");
        Emit(a, "create.rooms", RoomBody(room, "a"));
        a->Clear();
        Emit(b, "join.rooms", RoomBody(room, "b"));
        auto [h, g] = seedsOf(a, b);
        EXPECT_EQ(h, g);
        seeds.push_back(h);
    }
    {
        auto c = Connect("c"), d = Connect("d");
        Emit(c, "create.rooms", RoomBody(Room("c", "654321"), "c"));
        c->Clear();
        Emit(d, "join.code.rooms", Json{{"code", "654321"}, {"player", RoomBody(Room("c"), "d")["player"]}, {"maxPlayers", 2}});
        auto [h, g] = seedsOf(c, d);
        EXPECT_EQ(h, g);
        seeds.push_back(h);
    }
    {
        auto e = Connect("e"), f = Connect("f");
        Emit(e, "quick.rooms", RoomBody(Room("e", "222222"), "e"));
        e->Clear();
        Emit(f, "quick.rooms", RoomBody(Room("f", "333333"), "f"));
        auto [h, g] = seedsOf(e, f);
        EXPECT_EQ(h, g);
        seeds.push_back(h);
    }
    // Three draws of 32 bits from a secure source: alike only by a fault.
    EXPECT_NE(seeds[0], seeds[1]);
    EXPECT_NE(seeds[1], seeds[2]);
}

// Seeded races: players who announce them have their inputs re-played, and a win stands only
// when their own record clears the bottle.
class Race : public Hub {
protected:
    void SetUp() override {
        options.SeedSource = [] { return 26u; };   // a bottle the rules bot clears
        Hub::SetUp();
    }
    std::shared_ptr<TestPeer> Racer(const std::string& id) { return ConnectAs(id, Json{{"FbId", id}, {"races", 1}}); }
    // An honest side: the bot's game of the match's bottle, streamed in quarter-second batches
    // as the match's time passes, up to (not including) the inputs at or after `untilStep`.
    static Rules::Replay HonestGame() {
        Rules::SessionConfig c;
        c.Seed = 26;
        c.Difficulty = Rules::Mode::Challenge;
        c.Viruses = 10;   // the rooms of Room()
        c.SpaceTop = 6;
        Rules::Recorder rec(c, 0);
        Rules::Bot().Play(rec, int64_t{Rules::StepsPerSecond} * 600);
        return rec.Finish();
    }
    void Stream(const std::shared_ptr<TestPeer>& p, const std::string& room, const std::vector<Rules::TimedInput>& inputs,
                double start) {
        size_t i = 0;
        while (i < inputs.size()) {
            const int64_t batchEnd = (inputs[i].Step / 60 + 1) * 60;   // a quarter second
            Json batch = Json::array();
            while (i < inputs.size() && inputs[i].Step < batchEnd && batch.size() < 64) {
                batch.push_back(Json::array({inputs[i].Step, static_cast<int>(inputs[i].What)}));
                ++i;
            }
            now = start + static_cast<double>(batchEnd) / Rules::StepsPerSecond;
            Emit(p, "input.games", Json{{"room", room}, {"inputs", std::move(batch)}});
        }
    }
};

TEST_F(Race, AWinTheSendersInputsDoNotBackIsRefusedAndTheHonestRivalWins) {
    const Rules::Replay honest = HonestGame();
    ASSERT_EQ(honest.Result, Rules::Outcome::Won);
    auto cheat = Racer("cheat"), fair = Racer("fair");
    const double start = now;
    const std::string room = Match(cheat, fair);

    // No inputs at all, then a few that clear nothing; an acknowledged win is answered no.
    Emit(cheat, "win.games", Json{{"room", room}});
    Stream(cheat, room, {{2500, Rules::Input::Left}, {2510, Rules::Input::Down}}, start);
    Emit(cheat, "win.games", Json{{"room", room}}, 7);
    const Json ack = LastAck(cheat);
    ASSERT_TRUE(ack.is_array() && ack.size() == 2) << ack;
    EXPECT_EQ(ack[0], false);
    EXPECT_NE(ack[1]["reason"].get<std::string>().find("viruses left"), std::string::npos) << ack;
    auto told = cheat->Events();
    told.erase(std::remove_if(told.begin(), told.end(), [](const auto& e) { return e.first == "#ack"; }), told.end());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].first, "win.games.refused");
    EXPECT_NE(told[0].second["reason"].get<std::string>().find("viruses left"), std::string::npos) << told[0].second;
    EXPECT_TRUE(fair->Events().empty()) << "the rival is not told they lost";
    EXPECT_EQ(metrics.WinsRefused.load(), 2u);
    cheat->Clear();

    // The honest side's stream, then its win: the cheater hears it.
    Stream(fair, room, honest.Inputs, start);
    EXPECT_TRUE(fair->Events().empty()) << fair->Events()[0].second;
    Emit(fair, "win.games", Json{{"room", room}});
    EXPECT_EQ(cheat->Names(), std::vector<std::string>{"win.games.response"});
    EXPECT_EQ(metrics.WinsRefused.load(), 2u);
}

TEST_F(Race, AnEarlierMatchsRecordBacksNoWinInTheNext) {
    const Rules::Replay honest = HonestGame();
    auto a = Racer("a"), b = Racer("b");
    double start = now;
    std::string room = Match(a, b);
    Stream(a, room, honest.Inputs, start);
    Emit(a, "win.games", Json{{"room", room}});
    ASSERT_EQ(b->Names(), std::vector<std::string>{"win.games.response"});
    Emit(a, "leave.games", Json{{"room", room}});
    Emit(b, "leave.games", Json{{"room", room}});
    a->Clear();
    b->Clear();
    // The same bottle again (the seed source is fixed here), and a win with no inputs of its own.
    now += 1000;
    room = Match(a, b);
    now += 100;
    Emit(a, "win.games", Json{{"room", room}});
    EXPECT_EQ(a->Names(), std::vector<std::string>{"win.games.refused"});
    EXPECT_TRUE(b->Events().empty());
}

TEST_F(Race, AStreamAheadOfTheMatchsTimeForfeitsTheMatch) {
    const Rules::Replay honest = HonestGame();
    auto a = Racer("a"), b = Racer("b");
    const double start = now;
    const std::string room = Match(a, b);
    // Inputs of the game's tenth second while the server's clock says one second has passed
    // (five more of slack): a client that plays faster than time.
    Json all = Json::array();
    for (const auto& in : honest.Inputs)
        if (in.Step >= 10 * Rules::StepsPerSecond && all.size() < 20)
            all.push_back(Json::array({in.Step, static_cast<int>(in.What)}));
    ASSERT_EQ(all.size(), 20u);
    now = start + 1;
    Emit(a, "input.games", Json{{"room", room}, {"inputs", all}});
    EXPECT_EQ(a->Names(), std::vector<std::string>{"input.games.refused"});
    EXPECT_EQ(b->Names(), std::vector<std::string>{"lose.games.response"}) << "decided against the sender";
    EXPECT_EQ(metrics.RacesForfeited.load(), 1u);
}

TEST_F(Race, StreamsPastTheirBoundsForfeitTheMatch) {
    struct Case {
        const char* name;
        Json inputs;
    };
    Json tooFast = Json::array();
    for (int i = 0; i < 31; ++i) tooFast.push_back(Json::array({2500 + i, 0}));
    const Case cases[] = {
        {"faster than a hand", tooFast},
        {"out of order", Json::array({Json::array({2600, 0}), Json::array({2590, 1})})},
        {"during placement, changing nothing", Json::array({Json::array({10, 0})})},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Racer("a" + std::to_string(n)), b = Racer("b" + std::to_string(n));
        ++n;
        const double start = now;
        const std::string room = Match(a, b);
        now = start + 60;
        Emit(a, "input.games", Json{{"room", room}, {"inputs", c.inputs}});
        EXPECT_EQ(a->Names(), std::vector<std::string>{"input.games.refused"});
        EXPECT_EQ(b->Names(), std::vector<std::string>{"lose.games.response"});
    }
    // A body that is not a list of [step, input] pairs is a bad event, as any other.
    auto a = Racer("x"), b = Racer("y");
    const std::string room = Match(a, b);
    const auto before = Refused();
    Emit(a, "input.games", Json{{"room", room}, {"inputs", Json::array({Json::array({1, 9})})}});
    Emit(a, "input.games", Json{{"room", room}, {"inputs", "left"}});
    EXPECT_EQ(Refused() - before, 2u);
}

TEST_F(Race, PlayersWhoRaceNothingWinAsBeforeUnlessVerifiedResultsAreRequired) {
    {
        auto a = Connect("a"), b = Connect("b");
        const std::string room = Match(a, b);
        Emit(a, "win.games", Json{{"room", room}});
        EXPECT_EQ(b->Names(), std::vector<std::string>{"win.games.response"});
    }
    options.RequireVerified = true;
    Restart();
    auto a = Connect("a"), b = Connect("b");
    const std::string room = Match(a, b);
    Emit(a, "win.games", Json{{"room", room}});
    EXPECT_EQ(a->Names(), std::vector<std::string>{"win.games.refused"});
    EXPECT_TRUE(b->Events().empty());
}

TEST_F(Race, RacersArePairedOnlyWithRacersAndTheOthersOnlyWithEachOther) {
    // Join from the list and by code: a mixed pair is refused with its own message.
    auto racingHost = Racer("rh"), plainHost = Connect("ph");
    Emit(racingHost, "create.rooms", RoomBody(Room("rh", "111111"), "rh"));
    Emit(plainHost, "create.rooms", RoomBody(Room("ph", "222222"), "ph"));
    racingHost->Clear();
    plainHost->Clear();
    auto plain = Connect("p"), racer = Racer("r");
    Emit(plain, "join.rooms", RoomBody(Room("rh", "111111"), "p"));
    Emit(racer, "join.code.rooms", Json{{"code", "222222"}, {"player", RoomBody(Room("x"), "r")["player"]}, {"maxPlayers", 2}});
    EXPECT_EQ(plain->Names(), std::vector<std::string>{"mixed.rooms.response"});
    EXPECT_EQ(racer->Names(), std::vector<std::string>{"mixed.rooms.response"});
    EXPECT_TRUE(racingHost->Events().empty());
    EXPECT_TRUE(plainHost->Events().empty());
    plain->Clear();
    racer->Clear();
    // The rooms still wait, and take their own kind.
    Emit(racer, "join.rooms", RoomBody(Room("rh", "111111"), "r"));
    Emit(plain, "join.code.rooms", Json{{"code", "222222"}, {"player", RoomBody(Room("x"), "p")["player"]}, {"maxPlayers", 2}});
    EXPECT_EQ(racer->Names(), std::vector<std::string>{"join.rooms.response"});
    EXPECT_EQ(plain->Names(), std::vector<std::string>{"quick.join.rooms.response"});

    // Quick join passes over the older room of the other kind.
    auto plainWaiting = Connect("pw"), racerWaiting = Racer("rw");
    Emit(plainWaiting, "quick.rooms", RoomBody(Room("pw", "333333"), "pw"));
    Emit(racerWaiting, "quick.rooms", RoomBody(Room("rw", "444444"), "rw"));
    auto racerJoining = Racer("rj"), plainJoining = Connect("pj");
    Emit(racerJoining, "quick.rooms", RoomBody(Room("rj", "555555"), "rj"));
    Emit(plainJoining, "quick.rooms", RoomBody(Room("pj", "666666"), "pj"));
    auto got = racerJoining->Events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second["room"], Room("rw", "444444"));
    got = plainJoining->Events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second["room"], Room("pw", "333333"));
}

// A client announces that it races before its player has signed in (its CONNECT names no id
// yet): its room is a racer's room all the same, and its id comes with its first event.
TEST_F(Race, AClientThatRacesIsARacerBeforeItsPlayerSignsIn) {
    auto host = ConnectAs("anon-host", Json{{"races", 1}});
    Emit(host, "create.rooms", RoomBody(Room("h", "777777"), "h"));
    auto plain = Connect("p"), racer = Racer("r");
    Emit(plain, "join.rooms", RoomBody(Room("h", "777777"), "p"));
    EXPECT_EQ(plain->Names(), std::vector<std::string>{"mixed.rooms.response"});
    host->Clear();
    Emit(racer, "join.rooms", RoomBody(Room("h", "777777"), "r"));
    EXPECT_EQ(racer->Names(), std::vector<std::string>{"join.rooms.response"});
    EXPECT_EQ(host->Names(), std::vector<std::string>{"join.rooms.response"});
}

TEST_F(Race, AClientOfOtherRulesIsToldWhichOneThisServerPlays) {
    Json answer;
    auto old = ConnectAs("old", Json{{"FbId", "old"}, {"races", 99}}, &answer);
    EXPECT_EQ(answer["rules"], Rules::Version);
    Json none;
    ConnectAs("new", Json{{"FbId", "new"}, {"races", 1}}, &none);
    EXPECT_FALSE(none.contains("rules"));
}

// put.replay: a single-play level win sent as its replay, re-played before it counts.
class Replays : public Hub {
protected:
    static Rules::Replay BotWin(int level, Rules::Mode mode = Rules::Mode::Easy) {
        const auto row = Rules::SingleLevel(level);
        for (uint32_t seed = 1; seed < 50; ++seed) {
            Rules::SessionConfig c;
            c.Seed = seed;
            c.Difficulty = mode;
            c.Viruses = row->Viruses;
            c.SpaceTop = row->SpaceTop;
            Rules::Recorder rec(c, level);
            Rules::Bot().Play(rec, int64_t{Rules::StepsPerSecond} * 600);
            if (rec.Game().CurrentPhase() == Rules::Phase::Won) return rec.Finish();
        }
        ADD_FAILURE() << "no bot win of level " << level;
        return {};
    }
    static Json Body(const std::string& fbId, const std::string& bytes) {
        return Json{{"FbId", fbId}, {"replay", capsa::sio::Base64Encode(bytes)}};
    }
    // The acknowledgement of one put.replay.
    Json Send(const std::shared_ptr<TestPeer>& p, Json body) {
        p->Clear();
        Emit(p, "put.replay", std::move(body), 41);
        return LastAck(p);
    }
};

TEST_F(Replays, ARealWinIsKeptAndBacksItsRowAndForgedOnesAreNot) {
    const Rules::Replay won = BotWin(2);
    ASSERT_EQ(won.Result, Rules::Outcome::Won);
    auto a = Connect("a");

    struct Forged {
        const char* Name;
        std::string Bytes;
        const char* Why;
    };
    auto forge = [&](auto change) {
        Rules::Replay r = won;
        change(r);
        return Rules::EncodeReplay(r);
    };
    const std::string good = Rules::EncodeReplay(won);
    std::string tooMany = good.substr(0, 4) + std::string(1, '\x01');
    const Forged forged[] = {
        {"a level its inputs do not win", forge([](Rules::Replay& r) { r.Level = 40; }), "not level 40's bottle"},
        {"a wrong seed", forge([](Rules::Replay& r) { r.Seed += 1; }), "not verified"},
        {"a loss", forge([](Rules::Replay& r) { r.Result = Rules::Outcome::Lost; }), "not a win"},
        {"a score its inputs do not give", forge([](Rules::Replay& r) { r.Score *= 10; }), "claims a score"},
        {"an online game", forge([](Rules::Replay& r) { r.Difficulty = Rules::Mode::Challenge; }), "not a single-play"},
        {"presses faster than a hand", forge([](Rules::Replay& r) {
             for (int i = 0; i < 40; ++i) r.Inputs.insert(r.Inputs.begin(), {0, Rules::Input::Left});
         }),
         "faster than a player"},
        {"truncated", good.substr(0, good.size() / 2), "truncated"},
        {"no replay at all", std::string("GIF89a\0\0\xff", 9), "not a replay file"},
        {"past the bounds", good.substr(0, 17) + std::string("\xff\xff\xff\x7f", 4), "more than"},
        {"bytes after its end", good + "x", "after its end"},
    };
    for (const Forged& f : forged) {
        const Json ack = Send(a, Body("a", f.Bytes));
        ASSERT_TRUE(ack.is_array() && ack.size() == 2) << f.Name << ": " << ack;
        EXPECT_EQ(ack[0], false) << f.Name;
        EXPECT_NE(ack[1]["reason"].get<std::string>().find(f.Why), std::string::npos) << f.Name << ": " << ack;
    }
    // Bodies the game never sends are refused before anything is decoded.
    for (const Json& bad : {Json{{"FbId", "a"}, {"replay", "not base64!"}}, Json{{"FbId", "a"}, {"replay", 5}},
                            Json{{"FbId", "a"}}, Json{{"replay", capsa::sio::Base64Encode(good)}}, Json("x"),
                            Json{{"FbId", "a"}, {"replay", std::string(100 * 1024, 'A')}}})
        EXPECT_EQ(Send(a, bad)[0], false) << bad.dump().substr(0, 80);
    EXPECT_EQ(metrics.ReplaysRefused.load(), std::size(forged) + 1);   // the base64 one got as far as decoding

    Emit(a, "put.ranks", Json{{"FbId", "a"}, {"Username", "a"}, {"ModeEasy", {{"Level", 3}, {"Time", 999}, {"Score", won.Score}}}});
    auto rows = [&] {
        a->Clear();
        Emit(a, "list.ranks", Json{{"mode", 0}});
        return a->Events().at(0).second["list"];
    };
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]["Verified"], false) << "only forged replays so far";

    EXPECT_EQ(Send(a, Body("a", good)), Json::array({true}));
    EXPECT_EQ(metrics.ReplaysVerified.load(), 1u);
    EXPECT_EQ(rows()[0]["Verified"], true);
    // Sent again, or by another player: it counts once, for its first sender.
    EXPECT_EQ(Send(a, Body("a", good))[1]["reason"], "already kept");
    auto b = Connect("b");
    EXPECT_EQ(Send(b, Body("b", good))[1]["reason"], "already kept");
    EXPECT_EQ(metrics.ReplaysVerified.load(), 1u);

    // A claim past what the replay backs loses the mark.
    Emit(a, "put.ranks", Json{{"FbId", "a"}, {"Username", "a"}, {"ModeEasy", {{"Level", 130}, {"Time", 999}, {"Score", 1}}}});
    EXPECT_EQ(rows()[0]["Verified"], false);
}

TEST_F(Replays, VerifiedOnlyRanksTheBackedTotalsAndAMatchSideIsKept) {
    options.RanksVerifiedOnly = true;
    Restart();
    const Rules::Replay won = BotWin(1, Rules::Mode::Hard);
    auto a = Connect("a"), b = Connect("b");
    EXPECT_TRUE(Yes(Send(a, Body("a", Rules::EncodeReplay(won)))));
    for (const auto& [who, id] : {std::pair{a, "a"}, std::pair{b, "b"}})
        Emit(who, "put.ranks", Json{{"FbId", id}, {"ModeHard", {{"Level", 99}, {"Time", 1}, {"Score", 1000000}}}});
    b->Clear();
    Emit(b, "list.ranks", Json{{"mode", 3}});
    EXPECT_EQ(b->Events().at(0).second["list"].size(), 2u) << "Challenge ranks as before";
    b->Clear();
    Emit(b, "list.ranks", Json{{"mode", 2}});
    Emit(b, "topScore.ranks", Json{{"mode", 2}});
    const Json list = b->Events().at(0).second["list"];
    ASSERT_EQ(list.size(), 1u) << list;
    EXPECT_EQ(list[0]["FbId"], "a");
    EXPECT_EQ(list[0]["Verified"], true);
    EXPECT_EQ(list[0]["ModeHard"]["Level"], 2);
    EXPECT_EQ(list[0]["ModeHard"]["Score"], won.Score);
    EXPECT_EQ(list[0]["ModeHard"]["Time"], won.EndStep / Rules::StepsPerSecond);
    EXPECT_EQ(b->Events().at(1).second["player"]["ModeHard"]["Score"], won.Score);

    // A racer's side of a match is kept as a replay once the match is over for it.
    options.SeedSource = [] { return 26u; };
    options.RanksVerifiedOnly = false;
    Restart();
    auto host = ConnectAs("h", Json{{"FbId", "h"}, {"races", 1}}), guest = ConnectAs("g", Json{{"FbId", "g"}, {"races", 1}});
    const std::string room = Match(host, guest);
    now += 2;
    Emit(host, "input.games", Json{{"room", room}, {"inputs", Json::array({Json::array({400, 0}), Json::array({410, 4})})}});
    Emit(host, "lose.games", Json{{"room", room}});
    hub->OnDisconnect(host, "gone");
    storage->Flush();
    SQLite::Database db((dir.path / "s.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT fb_id, kind, mode, room, data FROM replays WHERE kind = 1");
    ASSERT_TRUE(st.executeStep());
    EXPECT_EQ(st.getColumn(0).getString(), "h");
    EXPECT_EQ(st.getColumn(1).getInt(), 1);
    EXPECT_EQ(st.getColumn(2).getInt(), 3);
    EXPECT_EQ(st.getColumn(3).getString(), room);
    auto bytes = capsa::sio::Base64Decode(st.getColumn(4).getString());
    ASSERT_TRUE(bytes);
    auto side = Rules::DecodeReplay(*bytes);
    ASSERT_TRUE(std::holds_alternative<Rules::Replay>(side));
    EXPECT_EQ(std::get<Rules::Replay>(side).Seed, 26u);
    EXPECT_EQ(std::get<Rules::Replay>(side).Inputs.size(), 2u);
    EXPECT_FALSE(st.executeStep()) << "the guest sent no inputs: nothing to keep";
}

// The hub tells players apart by FbId, not by connection, so two devices of one player must not be
// matched with each other.
TEST_F(Hub, QuickJoinNeverPairsAPlayerWithItself) {
    auto a1 = Connect("a1"), a2 = Connect("a2"), b = Connect("b");
    Emit(a1, "quick.rooms", RoomBody(Room("same", "111111"), "same"));
    Emit(a2, "quick.rooms", RoomBody(Room("same", "222222"), "same"));   // same player, second device
    // This answer means that a2 now waits in a room of its own; joining another's room would be
    // answered with quick.join.rooms.response.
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
    // The addresses serve as three distinct thread marks; the test never gives the elements a
    // value.
    int threads[3];
    std::vector<std::shared_ptr<TestPeer>> hosts;
    auto host = [&](int i, int thread) {
        auto h = Connect("h" + std::to_string(i));
        h->home = &threads[thread];
        char code[12];
        // Pads the number to six digits, so host 16 gets the code 000016 and the room string shows
        // in which order the rooms were made.
        std::snprintf(code, sizeof code, "%06d", i);
        Emit(h, "quick.rooms", RoomBody(Room("host", code), "host"));   // one player's devices: they never pair
        hosts.push_back(h);
    };
    // Sixteen hosts on thread 0 fill the whole stretch that quick join looks through, which leaves
    // hosts 16 and 17 beyond it at first.
    for (int i = 0; i < 16; ++i) host(i, 0);
    host(16, 1);   // the 17th oldest: too far back
    host(17, 1);
    // Gives back the room that was joined, or an empty string if the player had to wait. The home
    // is set before the event because the hub compares threads while it handles quick.rooms.
    auto join = [&](const std::string& id, int thread) {
        auto j = Connect(id);
        j->home = &threads[thread];
        Emit(j, "quick.rooms", RoomBody(Room(id, "999999"), id));
        auto got = j->Events();
        return got.size() == 1 && got[0].first == "quick.join.rooms.response" ? got[0].second["room"].get<std::string>()
                                                                                : std::string();
    };
    // Each join takes one room away and moves the stretch on. After j1 takes room 0 it covers 1 to
    // 16, so j2 finds 16; then it covers 1 to 15 and 17, where j3 has no host on its thread and
    // takes 1. For j4 the oldest, 2, is also on its own thread.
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
    EXPECT_EQ(a->Events().back().first, "#ack");
    EXPECT_TRUE(Yes(a->Events().back().second));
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
        EXPECT_EQ(Yes(LastAck(p)), c.mayWrite);
        now += 10;
        Emit(p, "send.chats", Chat("me"), 8);
        EXPECT_EQ(Yes(LastAck(p)), c.mayWrite);
        if (!c.mayWrite) {
            EXPECT_EQ(LastAck(p)[1]["reason"], "read-only: this player id is held with another token");
        }
        // Reading stays open to everyone.
        Emit(p, "challenge.ranks", Json{{"FbId", "me"}});
        EXPECT_EQ(p->Names().back(), "challenge.ranks.response");
    }
}

// The owner writes before any CONNECT named its id; a stranger reads the id from a list and
// presents it. The first write claimed the id: the stranger gets no token and cannot write,
// the owner keeps writing, also on a later connection with the token its write was given.
TEST_F(Hub, TheFirstWriteClaimsAnUnclaimedIdSoNoStrangerTakesItOver) {
    struct Case {
        const char* name;
        const char* event;
        Json body;
        std::optional<uint64_t> ack;   // none: the token comes on token.players only
    };
    const Case cases[] = {
        {"put.ranks with an ack", "put.ranks", Rank("me0"), 1},
        {"put.ranks without", "put.ranks", Rank("me1"), std::nullopt},
        {"send.chats with an ack", "send.chats", Chat("me2"), 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = c.body["FbId"];
        const std::string sfx = std::to_string(n++);
        auto owner = Connect("owner" + sfx);
        Emit(owner, c.event, c.body, c.ack);
        std::string token;
        for (auto& [name, body] : owner->Events())
            if (name == "token.players") {
                EXPECT_EQ(body["FbId"], id);
                token = body["token"];
            }
        ASSERT_EQ(token.size(), 43u);
        if (c.ack) {
            EXPECT_EQ(LastAck(owner), Json::array({true, {{"token", token}}}));
        }

        Json answer;
        auto stranger = ConnectAs("stranger" + sfx, Json{{"FbId", id}}, &answer);
        EXPECT_EQ(answer, (Json{{"readOnly", true}}));
        Emit(stranger, "put.ranks", Rank(id), 9);
        EXPECT_FALSE(Yes(LastAck(stranger)));
        auto bodyOnly = Connect("body" + sfx);   // the id only in bodies: no claim either
        Emit(bodyOnly, "put.ranks", Rank(id), 9);
        EXPECT_FALSE(Yes(LastAck(bodyOnly)));

        now += 10;
        Emit(owner, "put.ranks", Rank(id), 10);
        EXPECT_EQ(LastAck(owner), Json::array({true}));   // claimed once: no second token
        auto later = ConnectAs("later" + sfx, Json{{"FbId", id}, {"token", token}}, &answer);
        EXPECT_EQ(answer, Json::object());
        Emit(later, "put.ranks", Rank(id), 11);
        EXPECT_TRUE(Yes(LastAck(later)));
    }
    Restart();   // the claims were stored
    Json answer;
    ConnectAs("again", Json{{"FbId", "me0"}}, &answer);
    EXPECT_EQ(answer, (Json{{"readOnly", true}}));
}

// A reinstall keeps the id and loses the token: read-only, told so, until an operator
// releases the id; then its next connection claims it afresh, and the release is stored.
TEST_F(Hub, AReleasedIdIsClaimedAgainByTheNextConnection) {
    Json answer;
    ConnectAs("old", Json{{"FbId", "me"}}, &answer);
    ASSERT_TRUE(answer.contains("token"));
    auto reinstalled = ConnectAs("new", Json{{"FbId", "me"}}, &answer);
    EXPECT_EQ(answer, (Json{{"readOnly", true}}));
    Emit(reinstalled, "put.ranks", Rank("me"), 1);
    EXPECT_EQ(LastAck(reinstalled)[1]["reason"], "read-only: this player id is held with another token");

    EXPECT_TRUE(hub->ReleasePlayer("me"));
    EXPECT_FALSE(hub->ReleasePlayer("never-claimed"));
    storage->Flush();
    Restart();   // forgotten in the database too, not only in the cache
    auto recovered = ConnectAs("next", Json{{"FbId", "me"}}, &answer);
    ASSERT_TRUE(answer.contains("token"));
    Emit(recovered, "put.ranks", Rank("me"), 2);
    EXPECT_TRUE(Yes(LastAck(recovered)));
    ConnectAs("after", Json{{"FbId", "me"}}, &answer);
    EXPECT_EQ(answer, (Json{{"readOnly", true}}));
}

// A read sent right after a write on the same connection sees it, though the write still
// waits for its commit when the read arrives.
TEST_F(Hub, AConnectionsReadsSeeItsOwnEarlierWrites) {
    struct Case {
        const char* name;
        const char* write;
        Json writeBody;
        const char* read;
        Json readBody;
        const char* answer;
        const char* list;   // the answer's member that lists what was written
    };
    Json record = Rank("rw");
    record["ModeEasy"] = {{"Level", 3}, {"Score", 50}};
    const Case cases[] = {
        {"list.ranks", "put.ranks", record, "list.ranks", Json{{"mode", 0}}, "list.ranks.response.1",
         "list"},
        {"top.ranks", "put.ranks", record, "top.ranks", Json{{"mode", 0}}, "top.ranks.response", "list"},
        {"list.chats", "send.chats", Chat("rw"), "list.chats", nullptr, "list.chats.response", "data"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const std::string id = "rw" + std::to_string(n);
        Json written = c.writeBody;
        written["FbId"] = id;
        auto a = Connect("a" + std::to_string(n++));
        {
            capsa::server::test::WorkerGate gate(*storage);
            hub->OnEvent(a, c.write, Json::array({written}), 1);
            hub->OnEvent(a, c.read, c.readBody.is_null() ? Json::array() : Json::array({c.readBody}), std::nullopt);
        }
        storage->Flush();
        auto events = a->Events();
        auto answer = std::find_if(events.begin(), events.end(), [&](auto& e) { return e.first == c.answer; });
        ASSERT_NE(answer, events.end());
        const Json& listed = answer->second[c.list];
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const Json& r) { return r["FbId"] == id; }))
            << answer->second.dump();
        // Another connection is not held back by this one's writes.
        auto b = Connect("b" + std::to_string(n));
        {
            capsa::server::test::WorkerGate gate(*storage);
            hub->OnEvent(a, c.write, Json::array({written}), 2);
            hub->OnEvent(b, c.read, c.readBody.is_null() ? Json::array() : Json::array({c.readBody}), std::nullopt);
            EXPECT_EQ(b->Names(), std::vector<std::string>{c.answer});
        }
        now += 10;
    }
}

// Every event sent with an acknowledgement id gets exactly one answer, yes or no with why.
TEST_F(Hub, EveryEventWithAnAckIdGetsExactlyOneAnswer) {
    options.EventBurst = 30;
    Restart();
    auto host = Connect("host"), guest = Connect("guest");
    std::string room = Match(host, guest);
    Emit(host, "put.ranks", Json{{"FbId", "host"}, {"OneId", "push-host"}, {"IsChallenge", true}});
    auto a = Connect("a");
    Emit(a, "put.ranks", Rank("a"));   // bound to "a", which it now holds
    now += 10;
    Emit(a, "send.chats", Chat("a"));
    ConnectAs("ro-owner", Json{{"FbId", "ro"}});
    auto readOnly = ConnectAs("ro", Json{{"FbId", "ro"}});

    struct Case {
        const char* name;
        std::shared_ptr<TestPeer> who;
        const char* event;
        Json body;
        bool yes;
        const char* reason;   // of a no; null: any
    };
    const Case cases[] = {
        {"a bad body", a, "put.ranks", Json{{"Username", 5}}, false, "bad body or sender"},
        {"another player's record", a, "put.ranks", Rank("b"), false, "bad body or sender"},
        {"a chat line inside its pace", a, "send.chats", Chat("a"), false, "too soon after the last line"},
        {"a read-only write", readOnly, "put.ranks", Rank("ro"), false, nullptr},
        {"an unknown event", a, "no.such.event", Json::object(), false, "unknown event"},
        {"a relay outside its room", a, "eat.monster.games", Json{{"room", room}, {"monster", 1}}, false,
         "bad body or sender"},
        {"a room event with a bad body", a, "create.rooms", Json{{"room", 5}}, false, "bad body or sender"},
        {"an invitation to nobody", a, "invite.onesignal", Json{{"oneId", "nobody"}, {"content", "hi"}}, false, nullptr},
        {"an invitation", a, "invite.onesignal", Json{{"oneId", "push-host"}, {"content", "hi"}}, true, nullptr},
        {"a relay", host, "eat.monster.games", Json{{"room", room}, {"monster", 1}}, true, nullptr},
        {"a room made", a, "create.rooms", RoomBody(Room("a"), "a"), true, nullptr},
        {"a read", a, "list.rooms", nullptr, true, nullptr},
        {"a write", a, "put.ranks", Rank("a"), true, nullptr},
    };
    uint64_t ack = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.who->Clear();
        Emit(c.who, c.event, c.body, ++ack);
        auto acks = Acks(c.who);
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(Yes(acks[0]), c.yes);
        if (!c.yes) {
            ASSERT_EQ(acks[0].size(), 2u);
            EXPECT_TRUE(acks[0][1]["reason"].is_string());
            if (c.reason) {
                EXPECT_EQ(acks[0][1]["reason"], c.reason);
            }
        }
    }
    // Past the rate limit: refused, and still answered once each.
    a->Clear();
    for (int i = 0; i < 40; ++i) Emit(a, "list.rooms", nullptr, 1000 + i);
    auto acks = Acks(a);
    ASSERT_EQ(acks.size(), 40u);
    EXPECT_EQ(acks.back(), Json::array({false, {{"reason", "rate limit"}}}));
}

TEST_F(Hub, TokensAreKeptHashedAcrossRestartsAndAClientTokenIsAdopted) {
    Json answer;
    ConnectAs("a", Json{{"FbId", "me"}}, &answer);
    const std::string token = answer["token"];
    // A client may bring a token of its own for an id that nobody has claimed; the hub then keeps
    // that one and returns an empty answer.
    const std::string own(43, 'Q');
    ConnectAs("b", Json{{"FbId", "other"}, {"token", own}}, &answer);
    EXPECT_EQ(answer, Json::object());   // adopted: nothing new to hand out
    // From here on the tokens can be recognised just by what the database file holds.
    Restart();

    auto me = ConnectAs("c", Json{{"FbId", "me"}, {"token", token}}, &answer);
    EXPECT_EQ(answer, Json::object());
    Emit(me, "put.ranks", Rank("me"), 1);
    EXPECT_EQ(LastAck(me), Json::array({true}));
    auto other = ConnectAs("d", Json{{"FbId", "other"}, {"token", own}}, &answer);
    Emit(other, "put.ranks", Rank("other"), 2);
    EXPECT_EQ(LastAck(other), Json::array({true}));
    // This token is real but belongs to "me", so the check must go by the pair of id and token and
    // not by the token alone.
    auto impostor = ConnectAs("e", Json{{"FbId", "other"}, {"token", token}}, &answer);
    EXPECT_EQ(answer, (Json{{"readOnly", true}}));

    // Both are closed before the file is opened directly, so that the test reads what was finally
    // stored.
    hub.reset();
    storage.reset();
    SQLite::Database db((dir.path / "s.db").string());
    SQLite::Statement st(db, "SELECT token_sha256 FROM player_tokens");
    int rows = 0;
    while (st.executeStep()) {
        ++rows;
        std::string stored = st.getColumn(0).getString();
        // A SHA-256 digest written in hexadecimal has 64 characters, while the tokens here have
        // 43.
        EXPECT_EQ(stored.size(), 64u);
        EXPECT_NE(stored, token);
        EXPECT_NE(stored, own);
    }
    // One row for each claimed id; coming back with the right token or trying a wrong one adds
    // none.
    EXPECT_EQ(rows, 2);
}

TEST_F(Hub, JoiningOwnRoomOrAFullOne) {
    auto a = Connect("a"), b = Connect("b"), c = Connect("c");
    auto room = Room("a");
    Emit(a, "create.rooms", RoomBody(room, "a"));
    a->Clear();
    auto before = Refused();
    // Joining one's own room is refused outright and leaves the seat free, as b's join right after
    // it shows.
    Emit(a, "join.rooms", RoomBody(room, "a"));
    EXPECT_EQ(Refused() - before, 1u);
    Emit(b, "join.rooms", RoomBody(room, "b"));
    Emit(c, "join.rooms", RoomBody(room, "c"));
    // The code leads to the same room as the full name, so both ways must give c the same answer.
    Emit(c, "join.code.rooms", Json{{"code", "123456"}, {"player", {{"FbId", "c"}}}, {"maxPlayers", 2}});
    EXPECT_EQ(c->Names(), (std::vector<std::string>{"full.rooms.response", "full.rooms.response"}));
}

TEST_F(Hub, RateLimitRefillsWithTime) {
    auto a = Connect("a");
    auto before = Refused();
    // The clock stands still during the loop, so nothing is refilled: the full burst passes and
    // exactly the ten events beyond it are refused.
    for (int i = 0; i < static_cast<int>(options.EventBurst) + 10; ++i) Emit(a, "list.rooms");
    EXPECT_EQ(Refused() - before, 10u);
    now += 1.0;   // one second refills EventsPerSecond tokens
    for (int i = 0; i < static_cast<int>(options.EventsPerSecond); ++i) Emit(a, "list.rooms");
    EXPECT_EQ(Refused() - before, 10u);
    // The second's refill has just been used up to the last token, so one more event is refused.
    Emit(a, "list.rooms");
    EXPECT_EQ(Refused() - before, 11u);
}

TEST_F(Hub, ChatIsPacedPerConnection) {
    auto a = Connect("a"), b = Connect("b");
    Json chat{{"FbId", "a"}, {"UserName", "A"}, {"Message", "hi"}, {"EmotionId", -1}, {"Type", 0}, {"CountryCode", "US"}};
    Emit(a, "send.chats", chat);
    // The lines are sent at 0, 1 and 3 seconds. The second comes too soon and is refused; the
    // third is far enough from the first, so b receives two.
    now += 1.0;
    Emit(a, "send.chats", chat);
    now += 2.0;
    Emit(a, "send.chats", chat);
    storage->Flush();
    auto names = b->Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "send.chats.response"), 2);
    EXPECT_EQ(Refused(), 1u);
}

// Phrases go out at 0, 1 and 3 seconds and lines at 0.5 and 1. The two sent at 1 second are each
// too close to the one of their own kind, which leaves two phrases, one line and two refusals.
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
        EXPECT_EQ(Acks(a), (std::vector<Json>{Json::array({false, {{"reason", "storage busy"}}})}));
        EXPECT_EQ(metrics.StorageRefused.load(), 1u);
    }
    storage->Flush();
    auto acks = Acks(a);
    ASSERT_EQ(acks.size(), 3u);
    EXPECT_TRUE(Yes(acks[1]));
    EXPECT_TRUE(Yes(acks[2]));
    Emit(a, "put.ranks", Rank("a"), 4);   // the share is free again
    EXPECT_EQ(LastAck(a), Json::array({true}));
}

TEST_F(Hub, ListRanksAnswersOnTheModeEvent) {
    auto a = Connect("a");
    // The event name counts from one while the mode counts from zero: mode 0 is answered on
    // list.ranks.response.1.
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
    // The test clock does not move, so a spent burst would never refill; each seat sends 300
    // relays and 6 list requests, and no refusal may come from the rate limit.
    fast.EventsPerSecond = fast.EventBurst = 1e9;
    hub = std::make_unique<GameHub>(*storage, metrics, fast);
    // The threads read `now` without a lock, which is sound as long as no test code changes it
    // while they run.
    hub->SetClock([this] { return now; });

    constexpr int pairs = 6, relays = 300, churners = 3, churns = 40;
    std::vector<std::shared_ptr<TestPeer>> seated;
    std::vector<std::string> roomOf;
    for (int i = 0; i < pairs; ++i) {
        auto host = Connect("h" + std::to_string(i)), guest = Connect("g" + std::to_string(i));
        std::string room = Match(host, guest);
        // Host and guest of match i sit at 2i and 2i + 1, and `roomOf` repeats the room so that
        // both vectors share one index.
        seated.insert(seated.end(), {host, guest});
        roomOf.insert(roomOf.end(), {room, room});
    }
    const uint64_t refusedBefore = Refused();

    // The logger registry is a lazy static inside spdlog, which the race detector cannot
    // see guarded; the server makes it before its threads start, and so does this test.
    spdlog::default_logger_raw();
    std::vector<std::thread> threads;
    // The index is captured by value; by reference, the threads would read a loop variable that is
    // still changing.
    for (size_t i = 0; i < seated.size(); ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < relays; ++n) {
                hub->OnEvent(seated[i], "eat.monster.games", Json::array({Json{{"room", roomOf[i]}, {"monster", n % 4 + 1}}}),
                             std::nullopt);
                // Mixes in a lobby list at relays 0, 50, 100 and so on up to 250.
                if (n % 50 == 0) hub->OnEvent(seated[i], "list.rooms", Json::array(), std::nullopt);
            }
        });
    for (int c = 0; c < churners; ++c)
        threads.emplace_back([&, c] {
            for (int n = 0; n < churns; ++n) {
                // Thread and round number together make each id unique, such as c2-39 for the last
                // one, so churners never collide over a player or a room.
                const std::string id = "c" + std::to_string(c) + "-" + std::to_string(n);
                auto p = std::make_shared<TestPeer>(id);
                hub->OnConnect(p);
                hub->OnEvent(p, "create.rooms", Json::array({RoomBody(Room(id), id)}), std::nullopt);
                hub->OnEvent(p, "list.rooms", Json::array(), std::nullopt);
                // Leaving takes the waiting room along, which is why no waiting rooms may remain
                // at the end.
                hub->OnDisconnect(p, "transport close");
            }
        });
    for (auto& t : threads) t.join();

    EXPECT_EQ(Refused(), refusedBefore);
    for (size_t i = 0; i < seated.size(); ++i) {
        // Flipping the lowest bit turns 0 into 1 and 1 into 0, 6 into 7 and 7 into 6, which is the
        // other seat under the layout above.
        auto names = seated[i ^ 1]->Names();   // the other seat of the same room
        EXPECT_EQ(std::count(names.begin(), names.end(), "eat.monster.games.response"), relays) << seated[i]->Id();
    }
    // The six matches have outlived the churn, since no result or disconnect was sent in them.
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
