// The game-server client: its typed events with several subscribers each, the decoding of
// what arrives, the connection events, and the exact bodies its calls put on the wire.
#include "online/GameServerClient.h"
#include "online/WireEvents.h"
#include "tests/online/OnlineFixture.h"

namespace OnlineTest {
namespace {

using Online::GameServerClient;
using Online::JoinRefusal;
using Online::MatchResult;

// Tests the client from both ends: Server() plays an incoming event, and socket->Sent keeps what
// went out, in order. Each test on this fixture calls Connect() first, then subscribes, so the
// first connection is not among what its handlers hear. Handlers append to a local list that is
// compared whole, which means a missing, extra or misplaced event fails the test. The drop tests
// then pair socket->Drop() with an Open() under the same or another id, and that id decides
// whether queued messages go out or are discarded. The room string checks at the end need no
// connection.
class Client : public OnlineFixture {
protected:
    GameServerClient& client() { return GameServerClient::Get(); }
};

// Each entry reads subscriber, players in the event, players booked at that moment. With one
// player, "panel:1:1" is right; an event raised before the booking would not find that one player
// in PlayerRoomList().
TEST_F(Client, EveryEventReachesEachOfItsSubscribersAfterTheRoomIsBooked) {
    Connect();
    std::vector<std::string> heard;
    // Taken by reference so that the handlers land on the client's own event. In the loop, who is
    // captured by value because the handlers run after the loop variable is gone.
    auto& joined = client().Events().Joined;
    for (const char* who : {"panel", "icon"})
        joined.Subscribe([&heard, who](const std::vector<Online::PlayerRoomConfig>& players) {
            // The room is booked before anyone hears of it.
            const auto& booked = Online::RoomManager::PlayerRoomList();
            heard.push_back(std::string(who) + ":" + std::to_string(players.size()) + ":" +
                            std::to_string(booked ? booked->size() : 0));
        });
    Server(Online::Wire::JoinRoomsResponse, {{"players", Players({{"host", "Host"}})}});
    EXPECT_EQ(heard, (std::vector<std::string>{"panel:1:1", "icon:1:1"}));
}

TEST_F(Client, ARefusalCarriesItsReason) {
    Connect();
    std::vector<JoinRefusal> heard;
    client().Events().Refused.Subscribe([&](JoinRefusal why) { heard.push_back(why); });
    // A null body is enough here: the refusal is told by the event's name, whereas a result event
    // with a null body is dropped.
    Server(Online::Wire::FullRoomsResponse, Json());
    Server(Online::Wire::EmptyRoomsResponse, Json());
    Server(Online::Wire::MixedRoomsResponse, Json{{"reason", "x"}, {"rules", 1}});
    EXPECT_EQ(heard, (std::vector<JoinRefusal>{JoinRefusal::RoomFull, JoinRefusal::RoomMissing, JoinRefusal::OtherClients}));
}

TEST_F(Client, ResultsArriveTypedAndABodyThatIsNoRecordRaisesNothing) {
    Connect();
    std::vector<std::string> heard;
    client().Events().Result.Subscribe([&](const MatchResult& r) {
        // An absent id is written as "-", so an event raised without a player can be told apart
        // from one that was never raised.
        const char* what = r.What == MatchResult::Kind::RivalWon ? "won" : r.What == MatchResult::Kind::RivalLost ? "lost" : "left";
        heard.push_back(std::string(what) + ":" + r.SocketId.value_or("-"));
    });
    std::vector<int> cleared, phrases;
    client().Events().RivalCleared.Subscribe([&](const Online::ResponseEatMonster& e) { cleared.push_back(e.monster); });
    client().Events().RivalPhrase.Subscribe([&](int id) { phrases.push_back(id); });
    struct Case {
        const char* event;
        Json body;
    };
    // The bare 4 and {"id": 4} differ on purpose: the first is no record and raises nothing, the
    // second raises phrase 4. Likewise "three" is heard as monster 0, the member's default, while
    // the null body adds no entry to cleared.
    const Case cases[] = {
        {Online::Wire::WinGamesResponse, {{"socketId", "r1"}}},
        {Online::Wire::LoseGamesResponse, {{"socketId", "r2"}}},
        {Online::Wire::DisconnectGamesResponse, Json::object()},
        // No record at all: dropped.
        {Online::Wire::LoseGamesResponse, Json::array()},
        {Online::Wire::WinGamesResponse, "r3"},
        {Online::Wire::EatMonsterGamesResponse, nullptr},
        {Online::Wire::ChatGamesResponse, 4},
        // A record with a member of the wrong kind: that member keeps its default, as ever.
        {Online::Wire::WinGamesResponse, {{"socketId", 7}}},
        {Online::Wire::EatMonsterGamesResponse, {{"socketId", "r"}, {"monster", "three"}}},
        {Online::Wire::EatMonsterGamesResponse, {{"socketId", "r"}, {"monster", 3}}},
        {Online::Wire::ChatGamesResponse, {{"id", "hello"}}},
        {Online::Wire::ChatGamesResponse, {{"id", 4}}},
    };
    for (const auto& c : cases) Server(c.event, c.body);
    EXPECT_EQ(heard, (std::vector<std::string>{"won:r1", "lost:r2", "left:-", "won:-"}));
    EXPECT_EQ(cleared, (std::vector<int>{0, 3}));
    EXPECT_EQ(phrases, (std::vector<int>{0, 4}));
}

// Two frames follow each change, so an event repeated on the second frame would show as a
// duplicate in the list.
TEST_F(Client, TheConnectionGoingAndComingBackIsToldOnceEach) {
    Connect();
    std::vector<std::string> heard;
    client().Events().ConnectionLost.Subscribe([&] { heard.push_back("lost"); });
    client().Events().ConnectionBack.Subscribe([&] { heard.push_back("back"); });
    Frames(2);
    EXPECT_TRUE(heard.empty()) << "an open connection that stays open tells nothing";
    socket->Drop();
    Frames(2);
    socket->Open("me");
    Frames(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"lost", "back"}));
}

TEST_F(Client, ClearsAndTheResultMadeWhileDownGoOutInOrderOnceTheSocketIsBack) {
    Connect();
    std::vector<std::string> heard;
    client().Events().SessionRestarted.Subscribe([&] { heard.push_back("restarted"); });
    // Split at the underscores, this room has 12 as its monster count, 1 as its mode and 123456 as
    // its code.
    const std::optional<std::string> room = "r_fb-me_12_1_2_123456";
    client().ReportClear(room, 9);
    EXPECT_TRUE(socket->Eager) << "a match retries a lost connection at once";
    socket->Drop();
    Frames(2);
    client().ReportClear(room, 8);
    client().ReportResult(room, true);
    // The flag falls as soon as the result is reported, although the link is still down and the
    // result has not been sent.
    EXPECT_FALSE(socket->Eager) << "the match is over for this side";
    // This is the clear of 9, sent before the drop. The clear of 8 and the result are still held
    // back.
    ASSERT_EQ(socket->Names(), std::vector<std::string>{"eat.monster.games"});
    socket->Open("me", true);
    Frames(2);
    // One reported result makes two messages, the result and then leave.games, and both must
    // follow the clear that came before them.
    EXPECT_EQ(socket->Names(), (std::vector<std::string>{"eat.monster.games", "eat.monster.games", "win.games", "leave.games"}));
    // The 8 proves that the second message is the clear made while down, and not the 9 sent again.
    EXPECT_EQ(socket->Sent[1].Body->value("monster", -1), 8);
    EXPECT_TRUE(heard.empty());
}

TEST_F(Client, BackWithANewSocketTheMatchIsOverAndWhatWasQueuedIsDropped) {
    Connect();
    std::vector<std::string> heard;
    client().Events().ConnectionBack.Subscribe([&] { heard.push_back("back"); });
    client().Events().SessionRestarted.Subscribe([&] { heard.push_back("restarted"); });
    socket->Drop();
    Frames(2);
    client().ReportClear(std::string("r_fb-me_12_1_2_123456"), 4);
    socket->Open("other");   // the server restarted: not our socket
    Frames(2);
    // Nothing was sent before the drop, so an empty list means that the clear of 4 was discarded,
    // not merely delayed.
    EXPECT_TRUE(socket->Sent.empty());
    // The order matters: subscribers hear that the link is back before they hear that the session
    // is a new one.
    EXPECT_EQ(heard, (std::vector<std::string>{"back", "restarted"}));
}

// Six bodies go in and three entries are expected, so a body told by mistake shows up as an extra
// entry. A negative number does not reach subscribers as it was sent.
TEST_F(Client, TheRivalReconnectingIsToldWithItsSecondsAndABadBodyIsDropped) {
    Connect();
    std::vector<int> heard;
    client().Events().RivalReconnecting.Subscribe([&](int seconds) { heard.push_back(seconds); });
    for (const Json& body : {Json{{"socketId", "r"}, {"seconds", 12}}, Json{{"socketId", "r"}, {"seconds", 0}},
                             Json{{"seconds", "12"}}, Json::array(), Json{{"socketId", "r"}}, Json{{"seconds", -3}}})
        Server(Online::Wire::ReconnectingGamesResponse, body);
    EXPECT_EQ(heard, (std::vector<int>{12, 0, 0}));
}

TEST_F(Client, CallsPutTheSameBodiesOnTheWireAsTheScreensDid) {
    Connect();
    const std::optional<std::string> room = "r_fb-me_12_1_2_123456";
    client().ReportClear(room, 5);
    client().ReportResult(room, true);
    // A second result for the same room goes out as well: the client does not remember the first,
    // so a caller that wants one result per match has to see to it.
    client().ReportResult(room, false);
    client().SendPhrase(*room, 3);
    client().LeaveRoom(room);
    client().ListRooms();
    client().RequestRankList(Puzzle::GameDifficult::Hard);
    client().Invite("Room Code : 1", "push-1");
    std::vector<std::string> wire;
    // The bodies are compared as dumped text, so the order of members counts too: "room" has to
    // come before "monster". A call without a body gives "-", which differs from an empty object.
    for (const auto& s : socket->Sent) wire.push_back(s.Event + " " + (s.Body ? s.Body->dump() : "-"));
    const std::string r = R"("room":"r_fb-me_12_1_2_123456")";
    EXPECT_EQ(wire, (std::vector<std::string>{
                        "eat.monster.games {" + r + R"(,"monster":5})",
                        "win.games {" + r + "}",
                        "leave.games {" + r + "}",
                        "lose.games {" + r + "}",
                        "leave.games {" + r + "}",
                        "chat.games {" + r + R"(,"id":3})",
                        "leave.rooms {" + r + "}",
                        "list.rooms -",
                        R"(list.ranks {"mode":2})",
                        R"(invite.onesignal {"content":"Room Code : 1","oneId":"push-1"})",
                    }));
    // Hard is sent as mode 2 but answered on the event ending in 3. Exactly one handler may be
    // registered there; a second would make the count 2.
    EXPECT_EQ(socket->HandlerCount("list.ranks.response.3"), 1u) << "Hard answers on its own indexed event";
}

// Rows keep the count as text, so "07" stays "07". A mode outside 0 to 2 gives an empty name
// without losing the count, and a string too short to hold the fields gives empty ones.
TEST(RoomString, RowsShowTheCountAsTypedAndOnlyTheThreeStakes) {
    struct Case {
        const char* room;
        const char* monsters;
        const char* mode;
    };
    const Case cases[] = {
        {"r_fb-1_07_0_2_012345", "07", "Easy"},
        {"r_fb-1_20_1_2_012345", "20", "Normal"},
        {"r_fb-1_50_2_2_012345", "50", "Hard"},
        {"r_fb-1_50_3_2_012345", "50", ""},
        {"r_fb-1", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto row = Online::Wire::ParseRoomRow(c.room);
        EXPECT_EQ(row.Monsters, c.monsters) << c.room;
        EXPECT_EQ(row.ModeName, c.mode) << c.room;
    }
    // Read as a number, the same "07" becomes 7.
    EXPECT_EQ(Online::Wire::RoomStringNumber("r_x_07_x_2_1", Online::Wire::RoomField::Monsters), 7);
    EXPECT_EQ(Online::Wire::RoomStringNumber("r_x_07_x_2_1", Online::Wire::RoomField::Mode), std::nullopt);
    // The whole field has to be a number: "7a" gives no value, not 7.
    EXPECT_EQ(Online::Wire::RoomStringNumber("r_x_7a_1_2_1", Online::Wire::RoomField::Monsters), std::nullopt);
    EXPECT_EQ(Online::Wire::RoomStringField("r_x_7_1_2_123456", Online::Wire::RoomField::Code), "123456");
}

}  // namespace
}  // namespace OnlineTest
