// Room strings and codes, the lobby's checks and messages, and the three ways into a room.
#include "engine/ui/Controls.h"
#include "online/OnlinePopups.h"
#include "tests/online/OnlineFixture.h"

#include <set>

namespace OnlineTest {
namespace {

using Online::RoomManager;

// Seeding before each draw makes the run repeatable, so a code that fails comes up again on the
// next run. 3000 codes of six digits are 18,000 draws, plenty for the set to collect all nine
// digits. A 9 would stop the test at once at the range check; a digit that is never drawn shows up
// only in the final count.
TEST(RoomCode, SixDigitsDrawnFromZeroToEight) {
    std::set<char> digits;
    for (uint64_t seed = 1; seed <= 3000; ++seed) {
        Engine::Random::Seed(seed);
        const std::string code = RoomManager::GenerateRoomCode();
        ASSERT_EQ(code.size(), 6u);
        for (char c : code) {
            ASSERT_TRUE(c >= '0' && c <= '8') << code;
            digits.insert(c);
        }
    }
    EXPECT_EQ(digits.size(), 9u) << "every digit from 0 to 8 is drawn";
}

TEST(RoomString, FieldsModeAndCodeWithAndWithoutARoom) {
    Engine::App app;  // the room is the app's
    RoomManager::DeleteRoom();
    EXPECT_EQ(RoomManager::GetMode(), -1);
    EXPECT_EQ(RoomManager::GetRoomCode(), "");
    // The room string is an optional, and an absent one must read as mode -1 just as the state
    // left by DeleteRoom does.
    RoomManager::RoomInfo().reset();
    EXPECT_EQ(RoomManager::GetMode(), -1);
    // Split at the underscores, the parts are 0 "r", 1 the host's id, 2 the virus count, 3 the
    // mode and 5 the code. Count and code go in as text: "07" keeps its zero in the string and
    // becomes 7 only when GetNumberMonster parses it, and the code "012345" would lose its first
    // digit if it were handled as a number.
    RoomManager::RoomInfo() = RoomManager::MakeRoomString("fb-1", "07", 2, "012345");
    EXPECT_EQ(*RoomManager::RoomInfo(), "r_fb-1_07_2_2_012345") << "the count travels as typed";
    EXPECT_EQ(RoomManager::GetNumberMonster(), 7);
    EXPECT_EQ(RoomManager::GetMode(), 2);
    EXPECT_EQ(RoomManager::GetRoomCode(), "012345");
    RoomManager::DeleteRoom();
}

TEST(MonsterCount, WholeNumbersFromFiveToFifty) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The whole text has to be a number within the bounds, both ends included. " 7" and "7.0"
    // matter because std::stoi would read 7 from either, so a check built on parsing alone would
    // let them through. "07" passes, and the room string then carries it with its zero.
    for (const Case c : {Case{"5", true}, Case{"50", true}, Case{"07", true}, Case{"4", false}, Case{"51", false},
                         Case{"", false}, Case{"abc", false}, Case{"7.0", false}, Case{" 7", false}, Case{"-5", false}})
        EXPECT_EQ(Online::PopupHostMatch::IsValidMonsterCount(c.text), c.valid) << '"' << c.text << '"';
}

class Lobby : public OnlineFixture {
protected:
    // The sign-in comes before the scene is loaded, so the lobby opens with a known player. The
    // sent list is emptied last: whatever the scene asked for while loading is gone, and a test
    // can compare the complete list of requests with what its own clicks caused.
    void EnterLobby(bool signedIn = true) {
        Connect("me");
        if (signedIn) SignIn();
        Load("OnlineScene");
        socket->Sent.clear();
    }
};

// This test does its own set-up because EnterLobby empties the sent list, and here it is what
// loading the scene sent, namely nothing, that is checked.
TEST_F(Lobby, WithoutLoginTheLobbyAsksForItAndRefusesRooms) {
    Connect();
    Load("OnlineScene");
    EXPECT_TRUE(Shown("PanelLogin"));
    EXPECT_FALSE(Shown("PanelRoom"));
    EXPECT_TRUE(socket->Sent.empty()) << "no room list without a login";
    Online::Live<Online::OnlineScreen>()->OnClickHost();
    Step(0.5);
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), "You must login facebook first.");
    EXPECT_EQ(Text("PopupUI/Dim/Box/Title"), "");
    EXPECT_FALSE(Shown("PopupHostMatch/Dim"));
}

TEST_F(Lobby, ALostConnectionIsToldAndSoIsItsRecovery) {
    EnterLobby();
    socket->Drop();
    Step(0.5);
    // The escapes are a dash and an ellipsis. The text is compared whole, so plain "-" or "..." in
    // the message would fail here.
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), "Connection lost \u2014 reconnecting\u2026");
    socket->Open("me", true);
    Step(0.5);
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), "Back online");
}

TEST_F(Lobby, TheRoomListFillsRowsInOrderAndKeepsTheMarkerWhenEmpty) {
    EnterLobby();
    Online::Live<Online::PopupRoomList>()->Show();
    EXPECT_EQ(socket->Names(), std::vector<std::string>{"list.rooms"});
    // The empty answer comes first so that the second one has to take the marker away again as
    // well as add rows to the same open popup.
    Server("list.rooms.response", {{"rooms", Json::array()}});
    EXPECT_TRUE(Shown("PopupRoomList/Empty"));
    // Each row is read from its room string: "r_a_12_0_2_111111" gives count 12 and mode 0, shown
    // as Easy, and mode 2 shows as Hard. The third room has mode 7, which has no name, so its row
    // still appears with the bare "Mode : ".
    Server("list.rooms.response", {{"rooms", {"r_a_12_0_2_111111", "r_b_30_2_2_222222", "r_c_9_7_2_333333"}}});
    Step(0.2);
    EXPECT_FALSE(Shown("PopupRoomList/Empty"));
    EXPECT_EQ(Text("PopupRoomList/Content/Room0/TxtMonster"), "Monster : 12");
    EXPECT_EQ(Text("PopupRoomList/Content/Room0/TxtMode"), "Mode : Easy");
    EXPECT_EQ(Text("PopupRoomList/Content/Room1/TxtMode"), "Mode : Hard");
    EXPECT_EQ(Text("PopupRoomList/Content/Room2/TxtMode"), "Mode : ") << "an unknown mode leaves the label";
}

TEST_F(Lobby, HostingSendsTheRulesThenWaitsWithTheCode) {
    EnterLobby();
    ASSERT_TRUE(ClickAndSettle("Host"));
    ASSERT_TRUE(Shown("PopupHostMatch/Dim/Box/HostMatchCreate/Rules"));
    ASSERT_TRUE(ClickAndSettle("PopupHostMatch/Dim/Box/HostMatchCreate/Rules/Hard"));
    auto* host = Online::Live<Online::PopupHostMatch>();
    // One below the lowest count of 5, so the press must be stopped in the popup before a request
    // is built.
    host->InputMonster->SetText("4");
    host->OnClickCreate();
    EXPECT_TRUE(socket->Sent.empty()) << "4 viruses: the button does nothing";
    host->InputMonster->SetText("07");
    host->OnClickCreate();
    ASSERT_EQ(socket->Names(), std::vector<std::string>{"create.rooms"});
    const Json& body = *socket->Sent[0].Body;
    const std::string room = body["room"];
    // Only the start can be compared, as the six digits after it are drawn at random. The "07" is
    // the text typed above and the 2 after it is the Hard button pressed earlier.
    EXPECT_TRUE(room.starts_with("r_fb-me_07_2_2_")) << room;
    // The dumped text is compared, so the order of the keys counts as well as their values.
    EXPECT_EQ(body["player"].dump(), R"({"FbId":"fb-me","Username":"Me","CountryCode":"US","SocketId":"me"})");
    EXPECT_EQ(body["maxPlayers"], 2);

    // One player in the answer, the host alone, means the room exists but has no rival yet, hence
    // WAIT and the waiting panel.
    Server("create.rooms.response", {{"players", Players({{"me", "Me"}})}});
    Step(0.3);
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::WAIT);
    EXPECT_TRUE(Shown("PopupHostMatch/Dim/Box/HostMatchWaitPlayer"));
    EXPECT_EQ(Text("PopupHostMatch/Dim/Box/HostMatchWaitPlayer/TxtCode"), "Code : " + room.substr(room.size() - 6));

    // Hidden to roam: the icon follows to the menu with the code, and hosting again is refused.
    host->OnClickHideWait();
    Load("MenuScene");
    EXPECT_TRUE(Shown("IconWait/Icon"));
    EXPECT_EQ(Text("IconWait/Icon/TxtCode"), "Code : " + room.substr(room.size() - 6));
    Load("OnlineScene");
    // The screen is looked up again after the loads; host was fetched in the earlier lobby scene
    // and is not used past this point.
    Online::Live<Online::OnlineScreen>()->OnClickHost();
    Step(0.5);
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), "You are waiting for player join.");

    socket->Sent.clear();
    Online::Live<Online::IconWait>()->OnClickLeave();
    ASSERT_EQ(socket->Names(), std::vector<std::string>{"leave.rooms"});
    // Leaving names the room by its full string, the same one that was sent to create it, and
    // carries no player.
    EXPECT_EQ(socket->Sent[0].Body->dump(), Json({{"room", room}}).dump());
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::NONE);
    EXPECT_FALSE(Online::IconWait::IsShow());
}

TEST_F(Lobby, ClosingTheHostPopupWhileNotWaitingSendsNothingButClearsTheRoom) {
    EnterLobby();
    // The string is planted by hand while the status is not WAIT, so there is a room to clear but
    // none the server was told of. That is why closing must send no leave.rooms.
    RoomManager::RoomInfo() = "r_x_5_0_2_000000";
    Online::Live<Online::PopupHostMatch>()->OnClickClose();
    EXPECT_TRUE(socket->Sent.empty());
    // The "?" tells an empty string from an absent one: closing must leave the string present and
    // empty, and a reset optional would fail here.
    EXPECT_EQ(RoomManager::RoomInfo().value_or("?"), "");
}

TEST_F(Lobby, QuickJoinNeverAsksForFiftyAndWaitsInTheSearchingPanel) {
    EnterLobby();
    ASSERT_TRUE(ClickAndSettle("QuickJoin"));
    auto* quick = Online::Live<Online::PopupQuickJoin>();
    std::set<int> counts, modes;
    // The counts run from 5 to 49, 45 values, so 400 presses give each about nine if the draw is
    // even. That makes it very unlikely that an end of the range is missed by chance. The set is
    // sorted, so its first and last elements are the lowest and highest count drawn.
    for (int i = 0; i < 400; ++i) {
        quick->OnClickRandom();
        // Each press sends a request of its own, so the newest one is the one to read.
        const std::string room = (*socket->Last("quick.rooms")->Body)["room"];
        counts.insert(std::stoi(RoomManager::Field(room, 2)));
        modes.insert(std::stoi(RoomManager::Field(room, 3)));
    }
    EXPECT_EQ(*counts.begin(), 5);
    EXPECT_EQ(*counts.rbegin(), 49);
    EXPECT_EQ(modes, (std::set<int>{0, 1, 2}));
    Server("quick.rooms.response", {{"players", Players({{"me", "Me"}})}});
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::WAIT);
    EXPECT_TRUE(Shown("PopupQuickJoin/Dim/Box/PanelSearching"));
}

// CREATE with no server yet: the popup says why it waits, sends once a connection comes, and a
// room that never comes gives the rules back with a message.
TEST_F(Lobby, CreatingWithoutAServerSaysWhySendsOnceConnectedAndTimesOut) {
    Boot();
    // The session is started but the scripted socket is not opened. It has therefore never been
    // connected, which is why the note below shows the unreachable text and not the
    // connection-lost one that follows a drop.
    Online::SocketManager::Instance()->StartSession("127.0.0.1:1");
    ASSERT_NE(socket, nullptr);
    SignIn();
    Load("OnlineScene");
    const std::string box = "PopupHostMatch/Dim/Box/HostMatchCreate";
    Online::Live<Online::PopupHostMatch>()->Show();
    Step(0.5);
    ASSERT_TRUE(ClickAndSettle(box + "/Create"));
    EXPECT_TRUE(socket->Sent.empty());
    EXPECT_TRUE(Shown(box + "/Creating/Wait"));
    EXPECT_FALSE(Shown(box + "/Create")) << "one room per press";
    EXPECT_EQ(Text(box + "/Creating/WaitNote/Text"), Online::PopupRoomList::UnreachableText);
    EXPECT_TRUE(Engine::UiTest::IsClickable(app, "PopupHostMatch/Dim/Box/Close"));

    // No second press follows: the request held back since the click must go out by itself once
    // the socket opens.
    socket->Open("me");
    Step(0.2);
    EXPECT_EQ(socket->Names(), std::vector<std::string>{"create.rooms"});
    EXPECT_FALSE(Shown(box + "/Creating/WaitNote/Text"));
    Step(Screens::WaitNote::Timeout);
    EXPECT_FALSE(Shown(box + "/Creating"));
    EXPECT_TRUE(Shown(box + "/Rules"));
    EXPECT_TRUE(Shown(box + "/Create"));
    // The socket is open by now, so the message blames a missing answer. With the connection still
    // down, the same time-out gives UnreachableText, as the random match test shows.
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), Screens::WaitNote::NoAnswerText);
    EXPECT_EQ(socket->Names(), std::vector<std::string>{"create.rooms"}) << "sent once";
}

// A random match whose queueing is never answered ends with a message; once queued, the search
// for a rival waits as long as the player likes.
TEST_F(Lobby, ARandomMatchOfflineSaysWhyAndTimesOutButAQueuedOneWaitsOn) {
    EnterLobby();
    auto* quick = Online::Live<Online::PopupQuickJoin>();
    quick->Show();
    // Dropping a connection that did exist, unlike a session that never had one, is what selects
    // ConnectionLostText for the note.
    socket->Drop();
    Step(0.5);
    quick->OnClickRandom();
    Step(0.2);
    const std::string panel = "PopupQuickJoin/Dim/Box/PanelSearching";
    EXPECT_TRUE(socket->Sent.empty());
    EXPECT_EQ(Text(panel + "/WaitNote/Text"), Online::ConnectionLostText);
    Step(Screens::WaitNote::Timeout);
    EXPECT_FALSE(Shown(panel));
    EXPECT_TRUE(Shown("PopupQuickJoin/Dim/Box/PanelControl"));
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), Screens::WaitNote::UnreachableText);
    // Giving up must also clear the room string made for the request, or the lobby would still
    // hold a room that was never queued.
    EXPECT_EQ(RoomManager::RoomInfo().value_or(""), "");

    socket->Open("me", true);
    Step(0.5);
    quick->OnClickRandom();
    // The list holds exactly one request, from the press just made. The press that timed out
    // offline was given up and is not sent late on reconnection.
    ASSERT_EQ(socket->Names(), std::vector<std::string>{"quick.rooms"});
    Server("quick.rooms.response", {{"players", Players({{"me", "Me"}})}});
    // Five seconds past the limit: the queueing answer must have ended the time-out, or the panel
    // would be closed by now.
    Step(Screens::WaitNote::Timeout + 5.0);
    EXPECT_TRUE(Shown(panel + "/Wait")) << "queued: still searching";
    EXPECT_FALSE(Shown(panel + "/WaitNote/Text"));
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::WAIT);
}

TEST_F(Lobby, JoinByCodeLeavesTheRoomStringEmptyUntilTheServerFillsIt) {
    EnterLobby();
    auto* quick = Online::Live<Online::PopupQuickJoin>();
    quick->OnClickJoinCode();
    // Longer than the two-second join delay, so an empty list here means that nothing was
    // scheduled, not that it is still to come.
    Step(3.0);
    EXPECT_TRUE(socket->Sent.empty()) << "an empty code does nothing";
    quick->InputCode->SetText("123456");
    quick->OnClickJoinCode();
    // The code alone does not tell the virus count or mode, so the room string stays empty and the
    // code is kept apart in RoomCode.
    EXPECT_EQ(RoomManager::RoomInfo().value_or("?"), "");
    EXPECT_EQ(RoomManager::RoomCode().value_or(""), "123456");
    Step(1.5);
    EXPECT_TRUE(socket->Sent.empty()) << "the join waits two seconds";
    // 1.5 and 1.0 seconds make 2.5 since the press, just past the delay of two.
    Step(1.0);
    ASSERT_EQ(socket->Names(), std::vector<std::string>{"join.code.rooms"});
    EXPECT_EQ(socket->Sent[0].Body->dump(),
              R"({"code":"123456","player":{"FbId":"fb-me","Username":"Me","CountryCode":"US","SocketId":"me"},"maxPlayers":2})");
}

// 20,000 rooms would hold their rows' memory: the newest rows up to the bound are shown, each
// with its maker's picture asked for.
TEST_F(Lobby, AHugeRoomListShowsTheNewestRowsUpToTheBound) {
    EnterLobby();
    Online::Live<Online::PopupRoomList>()->Show();
    Json rooms = Json::array();
    for (int i = 0; i < 20000; ++i) rooms.push_back("r_host" + std::to_string(i) + "_12_1_2_454545");
    // The capture has to exist before the answer is handled, since the line about rows left out is
    // logged during that.
    Engine::Log::Capture log;
    Server("list.rooms.response", {{"rooms", rooms}});
    auto* list = Online::Live<Online::PopupRoomList>();
    ASSERT_EQ(list->Rows.size(), Online::PopupRoomList::MaxRows);
    EXPECT_EQ(list->Rows.back()->Room, "r_host19999_12_1_2_454545");
    // The list keeps the server's order and drops rows from its front. Were the bound 100, the
    // rows would run from r_host19900 to r_host19999.
    EXPECT_EQ(list->Rows.front()->Room, "r_host" + std::to_string(20000 - Online::PopupRoomList::MaxRows) + "_12_1_2_454545");
    EXPECT_TRUE(log.Contains("are not shown"));
}

TEST_F(Lobby, JoinFromTheListSendsThePickedRoom) {
    EnterLobby();
    Online::Live<Online::PopupRoomList>()->Show();
    Server("list.rooms.response", {{"rooms", {"r_host_12_1_2_454545"}}});
    Step(0.2);
    // The answer held a single room, so there is one row and no doubt which item is pressed.
    Online::Live<Online::RoomItem>()->OnClickJoin();
    // The join is sent after its two-second delay, so a shorter step would find no request yet.
    Step(2.5);
    const auto* join = socket->Last("join.rooms");
    ASSERT_NE(join, nullptr);
    EXPECT_EQ((*join->Body)["room"], "r_host_12_1_2_454545");
}

// The lobby's list says the server cannot be reached only while no connection was ever made;
// a dropped one is told by its own banner, and a live one shows the list as it is.
TEST(RoomListConnection, SaysUnreachableOnlyBeforeTheFirstConnection) {
    struct Case {
        bool connected, ever;
        bool unreachable;
    };
    // Connected without ever having been connected contradicts itself, so three of the four
    // combinations are enough. The text depends on these two flags alone and needs no app or
    // socket.
    for (const Case c : {Case{false, false, true}, Case{true, true, false}, Case{false, true, false}}) {
        const std::string text = Online::PopupRoomList::ConnectionText(c.connected, c.ever);
        EXPECT_EQ(text.empty(), !c.unreachable) << c.connected << c.ever;
        if (c.unreachable) {
            EXPECT_EQ(text, "Can't reach the game server \u2014 retrying\u2026");
        }
    }
}

}  // namespace
}  // namespace OnlineTest
