// The socket session's routing rules and the fixed server-event handlers, on a scripted client.
#include "engine/store/PlayerPrefs.h"
#include "tests/online/OnlineFixture.h"

namespace OnlineTest {
namespace {

using Online::ResponseData;
using Online::SocketManager;

class Session : public OnlineFixture {};

TEST_F(Session, OpenAndCloseDriveIsConnectedAndTheLog) {
    // The capture starts before the connection is made, otherwise the open line would be logged
    // unheard.
    Engine::Log::Capture log;
    Connect("abc");
    EXPECT_TRUE(SocketManager::IsConnected());
    EXPECT_TRUE(log.Contains("[Socket Open] abc"));
    EXPECT_EQ(SocketManager::Instance()->GetSocketId(), "abc");
    socket->Drop();
    EXPECT_FALSE(SocketManager::IsConnected());
    EXPECT_TRUE(log.Contains("[Socket Close]"));
}

// Send files its callback under the event name and an index, here "list.rooms.0", once per key.
// The second Send finds the key taken: its request still goes out, but its callback is dropped and
// the first one hears both answers. A caller must therefore not count on what a later callback
// captures.
TEST_F(Session, TheFirstCallbackOfAKeyServesEveryLaterAnswer) {
    Connect();
    std::vector<std::string> heard;
    auto* sm = SocketManager::Instance();
    sm->Send("list.rooms", std::nullopt, [&](const ResponseData& d) { heard.push_back("first " + d.Data); });
    sm->Send("list.rooms", std::nullopt, [&](const ResponseData& d) { heard.push_back("second " + d.Data); });
    EXPECT_EQ(socket->Names(), (std::vector<std::string>{"list.rooms", "list.rooms"})) << "both requests are sent";
    Server("list.rooms.response", {{"rooms", {"a"}}});
    Server("list.rooms.response", {{"rooms", {"b"}}});
    EXPECT_EQ(heard, (std::vector<std::string>{R"(first {"rooms":["a"]})", R"(first {"rooms":["b"]})"}));
    EXPECT_EQ(sm->EventList, (std::vector<std::string>{"list.rooms.0"}));
    // A second handler on the event would run the callback twice for each answer.
    EXPECT_EQ(socket->HandlerCount("list.rooms.response"), 1u);
}

TEST_F(Session, RankListsAreAnsweredOnTheirOwnIndexedEvents) {
    Connect();
    std::vector<std::string> heard;
    auto* sm = SocketManager::Instance();
    // The index goes into the name of the answer, so it is mode plus one here: mode 0 is answered
    // on ".1" and mode 3 on ".4". Each list keeps its own callback, where one shared key would
    // hand every list to the first caller.
    sm->Send("list.ranks", Json{{"mode", 0}}, 1, [&](const ResponseData&) { heard.push_back("easy"); });
    sm->Send("list.ranks", Json{{"mode", 3}}, 4, [&](const ResponseData&) { heard.push_back("challenge"); });
    // The answers come in the reverse order of the requests, to show that the name routes them and
    // not their turn.
    Server("list.ranks.response.4", {{"list", Json::array()}});
    Server("list.ranks.response.1", {{"list", Json::array()}});
    Server("list.ranks.response", {{"list", Json::array()}});  // the unindexed name is not theirs
    EXPECT_EQ(heard, (std::vector<std::string>{"challenge", "easy"}));
    // The index stays on the client; the request body holds the mode alone.
    EXPECT_EQ(socket->Last("list.ranks")->Body->dump(), R"({"mode":3})");
}

TEST_F(Session, RequestsWhileDisconnectedAreDroppedAndRegisterNothing) {
    Connect();
    socket->Drop();
    int answers = 0;
    auto* sm = SocketManager::Instance();
    sm->Send("list.rooms", std::nullopt, [&](const ResponseData&) { ++answers; });
    sm->SendChat(Online::ChatMessage{});
    sm->GetChatList();
    EXPECT_TRUE(socket->Sent.empty());
    // A dropped request must not leave its key behind. A key without a handler would make the next
    // Send of the event look already registered, and its answer would be lost.
    EXPECT_TRUE(sm->EventList.empty());
    EXPECT_EQ(socket->HandlerCount("list.rooms.response"), 0u);

    socket->Open("again");
    // The same event now registers afresh. Exactly one answer is counted: the dropped request
    // neither blocks this one nor adds a call of its own.
    sm->Send("list.rooms", std::nullopt, [&](const ResponseData&) { ++answers; });
    Server("list.rooms.response", {{"rooms", Json::array()}});
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(sm->GetSocketId(), "again") << "a reconnection brings a new session id";
}

TEST_F(Session, LobbyChatLinesReachOnlyTheLobbyScreens) {
    Connect();
    std::vector<std::string> lines;
    SocketManager::OnChatMessage() = [&](const Online::ChatMessage& m) { lines.push_back(m.Message.value_or("")); };
    const Json line{{"FbId", "x"}, {"UserName", "X"}, {"Message", "hi"}};
    struct Case {
        const char* scene;
        bool shown;
    };
    // "OnlineScene_X" is let through, so the scene's name is not compared for equality. The other
    // two scenes get the same line and must pass nothing on.
    for (const Case c : {Case{"MenuScene", true}, Case{"OnlineScene", true}, Case{"OnlineScene_X", true},
                         Case{"MainGameScene", false}, Case{"ModeScene", false}}) {
        Load(c.scene);
        lines.clear();
        Server("send.chats.response", line);
        EXPECT_EQ(lines.size(), c.shown ? 1u : 0u) << c.scene;
    }
}

TEST_F(Session, AnEmptyChatHistoryChangesNothing) {
    Connect();
    int histories = 0;
    SocketManager::OnChatHistory() = [&](const Online::ChatResponse&) { ++histories; };
    Server("list.chats.response", {{"data", Json::array()}});
    EXPECT_EQ(histories, 0);
    // The braces matter: the innermost pair is a key and its value, the next makes an object of
    // it, and the outer one an array holding that single chat line.
    Server("list.chats.response", {{"data", {{{"Message", "m"}}}}});
    EXPECT_EQ(histories, 1);
}

TEST_F(Session, AOnePlayerJoinStoresTheListButOnlyTwoStartTheMatch) {
    Connect();
    // The room is set by hand because a join.rooms answer, as sent here, lists the players without
    // naming the room.
    Online::RoomManager::RoomInfo() = "r_fb-host_12_0_2_123456";
    Server("join.rooms.response", {{"players", Players({{"host", "Host"}})}});
    Step(0.2);
    // One player is enough to turn challenge mode on and store the list, while the scene stays
    // where it was. The load waits for the second player.
    EXPECT_TRUE(Puzzle::GameContext::IsChallenge());
    ASSERT_TRUE(Online::RoomManager::PlayerRoomList());
    EXPECT_EQ(Online::RoomManager::PlayerRoomList()->size(), 1u);
    EXPECT_EQ(Scene(), "MenuScene");

    // Raised by hand to stand for a host who hid the waiting popup, so that the start of the match
    // has something to take down.
    Online::IconWait::IsShow() = true;
    Server("join.rooms.response", {{"players", Players({{"host", "Host"}, {"me", "Me"}})}});
    Step(0.2);
    EXPECT_EQ(Scene(), "MainGameScene");
    EXPECT_EQ(Online::RoomManager::RoomStatus(), Online::RoomStatus::PLAY);
    EXPECT_FALSE(Online::IconWait::IsShow());
}

TEST_F(Session, AQuickJoinAnswerCarriesTheRoomItsPlayersPlayBy) {
    Connect();
    // An own room of 12 viruses in mode 0 is planted so that it differs from the host's 33 in mode
    // 2. If the answer's room did not replace it, the two players would play by different rules,
    // and the checks below would read 12 and 0.
    Online::RoomManager::RoomInfo() = "r_fb-me_12_0_2_000000";
    Server("quick.join.rooms.response",
           {{"room", "r_fb-host_33_2_2_111111"}, {"players", Players({{"host", "Host"}, {"me", "Me"}})}});
    Step(0.5);
    EXPECT_EQ(Scene(), "MainGameScene");
    EXPECT_EQ(Online::RoomManager::GetNumberMonster(), 33);
    EXPECT_EQ(Online::RoomManager::GetMode(), 2);
    EXPECT_EQ(Text("ChallengePanel/Panel/Player0/TxtMonster"), "33");
}

TEST_F(Session, AFullOrMissingRoomClosesTheJoinPopupWithAWarning) {
    Connect();
    SignIn();
    Load("OnlineScene");
    for (auto [event, text] : {std::pair{"full.rooms.response", "Room is full"}, std::pair{"empty.rooms.response", "Room not exist"}}) {
        Online::Live<Online::PopupJoinRoom>()->Show(Online::PopupJoinRoom::JoinMode::List);
        Step(0.5);
        // The body is null: the event's name alone decides the message. It arrives half a second
        // after the popup opened, before the join's own delay has run out.
        Server(event, Json());
        Step(0.5);
        EXPECT_FALSE(Shown("PopupJoinRoom/Dim")) << event;
        EXPECT_EQ(Text("PopupUI/Dim/Box/Title"), "Warning");
        EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), text);
        EXPECT_EQ(Online::RoomManager::RoomStatus(), Online::RoomStatus::NONE);
        // The message is put away so that the second event starts with a clear screen and its
        // texts cannot be left over from the first.
        Screens::PopupUI::Instance()->Hide();
        Step(0.5);
    }
}

// A join the server never answers closes with a message after its time-out, saying whether
// the server is unreachable; the player may also close it at once.
TEST_F(Session, AnUnansweredJoinTimesOutWithAMessageAndCanBeClosed) {
    Connect();
    SignIn();
    Load("OnlineScene");
    Online::Live<Online::PopupJoinRoom>()->Show(Online::PopupJoinRoom::JoinMode::List);
    Step(0.5);
    ASSERT_TRUE(Shown("PopupJoinRoom/Dim"));
    ASSERT_TRUE(ClickAndSettle("PopupJoinRoom/Dim/Box/Close"));
    EXPECT_FALSE(Shown("PopupJoinRoom/Dim"));
    // The join delay and the time-out run one after the other, and a second more passes both. A
    // close that left either of them running would bring up the message here.
    Step(Online::PopupJoinRoom::JoinDelay + Online::PopupJoinRoom::AnswerTimeout + 1.0);
    EXPECT_FALSE(Shown("PopupUI/Dim")) << "a closed wait says nothing later";

    Online::Live<Online::PopupJoinRoom>()->Show(Online::PopupJoinRoom::JoinMode::Code);
    // One second short of the limit, and the next step of two ends one second past it, so the
    // popup must close within that window.
    Step(Online::PopupJoinRoom::JoinDelay + Online::PopupJoinRoom::AnswerTimeout - 1.0);
    EXPECT_TRUE(Shown("PopupJoinRoom/Dim")) << "still waiting inside the time-out";
    Step(2.0);
    EXPECT_FALSE(Shown("PopupJoinRoom/Dim"));
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), Online::PopupJoinRoom::NoAnswerText);
}

TEST_F(Session, AMatchResultWithNoMatchLoadedIsDropped) {
    Connect();
    SignIn();
    // A copy taken before the events, so a win or loss booked without a match would show as a
    // difference.
    const auto before = Stats();
    Server("lose.games.response", {{"socketId", "rival"}});
    Server("win.games.response", {{"socketId", "rival"}});
    Server("eat.monster.games.response", {{"socketId", "rival"}, {"monster", 3}});
    EXPECT_EQ(Stats(), before);
    EXPECT_EQ(Scene(), "MenuScene");
}

TEST_F(Session, TheTokenIssuedForThePlayersIdIsKeptAndPresentedLater) {
    Connect();
    EXPECT_EQ(socket->Auth.dump(), R"({"races":1})") << "no id: only the races it takes part in";
    SignIn("fb-77");
    // The login data follows the player's id on a frame, not at the moment of signing in.
    Frames(1);
    EXPECT_EQ(socket->Auth.dump(), R"({"FbId":"fb-77","races":1})");
    // The token is both saved in the preferences and added to the login data for the next
    // connection.
    Server("connect", {{"sid", "me"}, {"token", "tok-A"}});
    EXPECT_EQ(Engine::PlayerPrefs::GetString(SocketManager::TokenKey), "tok-A");
    EXPECT_EQ(socket->Auth.dump(), R"({"FbId":"fb-77","races":1,"token":"tok-A"})");

    // A server without tokens answers with the sid only: nothing changes.
    Server("connect", {{"sid", "me2"}});
    EXPECT_EQ(socket->Auth.dump(), R"({"FbId":"fb-77","races":1,"token":"tok-A"})");
    // Another player on this device does not present the first one's token.
    Player::PlayerManager::SetFbId(std::string("fb-88"));
    Frames(1);
    // The token was issued for fb-77, so the login data leaves it out as soon as the id is another
    // one.
    EXPECT_EQ(socket->Auth.dump(), R"({"FbId":"fb-88","races":1})");
}

// A write that claimed the id before any CONNECT named it sends its token on an event: kept as
// a CONNECT's token would be; a malformed one changes nothing.
TEST_F(Session, ATokenAWriteClaimedIsKeptAndPresentedLater) {
    Connect();
    SignIn("fb-5");
    Frames(1);
    // Three ways to be malformed: an id that is a number, no token at all, and an array where an
    // object is expected. Each must be passed over without an exception or a saved token.
    for (const Json& bad : {Json{{"FbId", 5}, {"token", "tok-X"}}, Json{{"FbId", "fb-5"}}, Json::array()}) {
        Server("token.players", bad);
        EXPECT_EQ(Engine::PlayerPrefs::GetString(SocketManager::TokenKey), "") << bad.dump();
    }
    // The id matches the signed-in player, and the token then takes the same path as one that came
    // with a CONNECT: saved first, then presented.
    Server("token.players", {{"FbId", "fb-5"}, {"token", "tok-W"}});
    EXPECT_EQ(Engine::PlayerPrefs::GetString(SocketManager::TokenKey), "tok-W");
    EXPECT_EQ(socket->Auth.dump(), R"({"FbId":"fb-5","races":1,"token":"tok-W"})");
}

}  // namespace
}  // namespace OnlineTest
