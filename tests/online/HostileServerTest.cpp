// A match against a server that answers badly: malformed results, room answers in the middle
// of play, room strings with absurd rules, a connection that goes and comes back with another
// id. Whatever it sends, a match is booked once, as the server decides it, and never as a win
// for both players.
#include "engine/input/Input.h"
#include "engine/ui/Controls.h"
#include "engine/ui/UiImage.h"
#include "engine/store/PlayerPrefs.h"
#include "puzzle/GameContext.h"
#include "puzzle/HudManager.h"
#include "puzzle/AutoPlayer.h"
#include "puzzle/PillManager.h"
#include "puzzle/PuzzleEvents.h"
#include "rules/Session.h"
#include "tests/online/OnlineFixture.h"

#include <chrono>
#include <thread>

namespace OnlineTest {
namespace {

using Online::RoomManager;

class Hostile : public OnlineFixture {
protected:
    void Eat(int n) {
        for (int i = 0; i < n; ++i) Puzzle::PuzzleEvents::ChallengeVirusEaten().Raise();
    }
    int Bookings() { return Stats().Win + Stats().Lose; }
    bool Sent(const std::string& ev) const { return socket->Last(ev) != nullptr; }
    std::string Message() {
        auto* ui = Online::Live<Screens::PopupUI>();
        return ui && ui->PopupBase && ui->PopupBase->IsOpen() && ui->TxtMessage ? ui->TxtMessage->GetText() : "";
    }
};

// ---- answers a running match must not take --------------------------------------------------

struct IgnoredCase {
    const char* name;
    const char* event;
    const char* body;  // JSON
    friend void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }
};

class IgnoredAnswer : public Hostile, public ::testing::WithParamInterface<IgnoredCase> {};

// The answer changes nothing: no booking, the same board, the same room; the rival's real loss
// afterwards is booked once, with the room's stakes.
TEST_P(IgnoredAnswer, ChangesNothingAndTheRealResultIsBookedOnce) {
    const IgnoredCase& c = GetParam();
    Connect("me");
    SignIn();
    StartMatch(12, 1);
    const std::string room = RoomManager::RoomInfo().value_or("");
    auto* board = app.FindObjectOfType<Online::ChallengePanel>();
    Engine::Log::Capture log;
    Server(c.event, Json::parse(c.body));
    Step(1.0);
    EXPECT_EQ(Bookings(), 0);
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PLAY);
    EXPECT_FALSE(Shown("PopupWinChallenge/Dim"));
    EXPECT_FALSE(Shown("PopupLoseChallenge/Dim"));
    EXPECT_EQ(app.FindObjectOfType<Online::ChallengePanel>(), board) << "the game scene was not loaded again";
    EXPECT_EQ(RoomManager::RoomInfo().value_or(""), room);
    EXPECT_EQ(RoomManager::PlayerRoomList()->size(), 2u);
    EXPECT_TRUE(log.Contains("ignored")) << "a log line says why";

    Eat(1);
    ASSERT_TRUE(Sent("eat.monster.games"));
    EXPECT_EQ((*socket->Last("eat.monster.games")->Body)["room"], room) << "later events still name the room";

    Server("lose.games.response", {{"socketId", "rival"}});
    Step(0.5);
    EXPECT_TRUE(Shown("PopupWinChallenge/Dim"));
    EXPECT_EQ(Stats().Win, 1);
    EXPECT_EQ(Stats().Lose, 0);
    EXPECT_EQ(Stats().Star, 2);
    EXPECT_EQ(Stats().Coin, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Online, IgnoredAnswer,
    ::testing::Values(
        IgnoredCase{"win_without_socket_id", "win.games.response", "{}"},
        IgnoredCase{"lose_with_null_socket_id", "lose.games.response", R"({"socketId":null})"},
        IgnoredCase{"lose_with_empty_socket_id", "lose.games.response", R"({"socketId":""})"},
        IgnoredCase{"lose_naming_a_stranger", "lose.games.response", R"({"socketId":"stranger"})"},
        IgnoredCase{"win_naming_a_stranger", "win.games.response", R"({"socketId":"stranger"})"},
        IgnoredCase{"disconnect_without_socket_id", "disconnect.games.response", "{}"},
        IgnoredCase{"two_player_join_mid_match", "join.rooms.response",
                    R"({"players":[{"SocketId":"me","Username":"Me"},{"SocketId":"rival","Username":"Rival"}]})"},
        IgnoredCase{"malformed_quick_join_mid_match", "quick.join.rooms.response", R"({"room":null,"players":[]})"},
        IgnoredCase{"quick_join_of_another_room_mid_match", "quick.join.rooms.response",
                    R"({"room":"r_x_30_2_2_777777","players":[{"SocketId":"me"},{"SocketId":"x"}]})"}),
    [](const auto& p) { return std::string(p.param.name); });

// A result whose socketId is of another type names no player: nothing is booked.
TEST_F(Hostile, AResultWhoseSocketIdIsNoStringCountsForNothing) {
    Connect("me");
    SignIn();
    StartMatch(12, 0);
    for (const char* body : {R"({"socketId":7})", R"({"socketId":["rival"]})", R"({"socketId":{"id":"rival"}})", "[]",
                             R"("rival")"}) {
        Server("lose.games.response", Json::parse(body));
        Server("win.games.response", Json::parse(body));
    }
    Step(0.5);
    EXPECT_EQ(Bookings(), 0);
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PLAY);
}

// ---- a seeded race ---------------------------------------------------------------------------

// In a seeded match the game streams what it plays, in step order and small batches; a stream the
// server refuses is the match lost (popup and booking), and a refusal it cannot read is ignored.
TEST_F(Hostile, ARacersStreamGoesInStepOrderAndARefusedStreamLosesTheMatch) {
    Connect("me");
    SignIn();
    Online::RoomManager::RoomInfo() = "r_fb-me_10_0_2_123456";
    Server("join.rooms.response", {{"players", Players({{"me", "Me"}, {"rival", "Rival"}})}, {"seed", 26u}, {"rules", 1}});
    Step(0.5);
    ASSERT_EQ(Scene(), "MainGameScene");
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>(true);
    ASSERT_TRUE(pill);
    pill->GetGameObject().Add<Puzzle::AutoPlayer>();
    // Batches are paced on the wall clock: the play is stepped a quarter second at a time.
    for (int i = 0; i < 12; ++i) {
        Step(0.25);
        std::this_thread::sleep_for(std::chrono::milliseconds(260));
    }
    int64_t last = -1;
    size_t batches = 0, inputs = 0;
    for (const auto& sent : socket->Sent) {
        if (sent.Event != "input.games") continue;
        ++batches;
        ASSERT_TRUE(sent.Body);
        EXPECT_EQ((*sent.Body)["room"], "r_fb-me_10_0_2_123456");
        const Json& list = (*sent.Body)["inputs"];
        ASSERT_TRUE(list.is_array() && !list.empty() && list.size() <= 64) << *sent.Body;
        for (const Json& in : list) {
            EXPECT_GE(in[0].get<int64_t>(), last);
            EXPECT_TRUE(in[1].get<int>() >= 0 && in[1].get<int>() < Rules::InputKinds) << in;
            last = in[0].get<int64_t>();
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 10u) << "the bot played three seconds";
    EXPECT_GE(batches, 4u);
    EXPECT_LE(batches, 13u) << "at most one batch a quarter second";

    for (const char* bad : {R"({"room":"r_fb-me_10_0_2_123456"})", R"({"room":7,"reason":"x"})", "[]",
                            R"({"room":"r_other_10_0_2_654321","reason":"not this match"})"})
        Server("input.games.refused", Json::parse(bad));
    Step(0.5);
    EXPECT_EQ(Bookings(), 0);
    Server("input.games.refused", {{"room", "r_fb-me_10_0_2_123456"}, {"reason", "inputs ahead of the match's time"}});
    Step(0.5);
    EXPECT_TRUE(Shown("PopupLoseChallenge/Dim"));
    EXPECT_EQ(Stats().Lose, 1);
    EXPECT_EQ(Stats().Win, 0);
}

// ---- the room's virus count ------------------------------------------------------------------

struct CountCase {
    const char* name;
    const char* room;
    bool starts;
    int monsters;
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};
class RoomCount : public Hostile, public ::testing::WithParamInterface<CountCase> {};

// Cards, board and win read one count: a room outside 5-50 is refused where it is read.
TEST_P(RoomCount, OutsideFiveToFiftyStartsNoMatchInsideCardsAndBoardAgree) {
    const CountCase& c = GetParam();
    Connect("me");
    RoomManager::RoomInfo() = "r_fb-me_12_0_2_000000";
    Server("quick.join.rooms.response", {{"room", c.room}, {"players", Players({{"h", "Host"}, {"me", "Me"}})}});
    Step(0.5);
    EXPECT_EQ(Scene() == "MainGameScene", c.starts);
    EXPECT_EQ(RoomManager::GetNumberMonster(), c.starts ? c.monsters : 12) << "a refused room leaves ours as it was";
    if (!c.starts) return;
    auto* panel = Online::Live<Online::ChallengePanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetMine()->NumberMonster, c.monsters) << "the card starts at the board's count";
    const auto* level = Puzzle::GameManager::Current();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->NumberEnemy, c.monsters) << "the board has the room's count";
    socket->Sent.clear();
    Eat(c.monsters);
    EXPECT_TRUE(Sent("win.games")) << "the last of the room's viruses sends the win";
}
INSTANTIATE_TEST_SUITE_P(Online, RoomCount,
                         ::testing::Values(CountCase{"huge", "r_h_9999_0_2_111111", false, 0},
                                           CountCase{"four", "r_h_4_0_2_111111", false, 0},
                                           CountCase{"fifty_one", "r_h_51_0_2_111111", false, 0},
                                           CountCase{"negative", "r_h_-5_0_2_111111", false, 0},
                                           CountCase{"no_number", "r_h_x_0_2_111111", false, 0},
                                           CountCase{"five", "r_h_5_0_2_111111", true, 5},
                                           CountCase{"leading_zero", "r_h_07_1_2_111111", true, 7},
                                           CountCase{"fifty", "r_h_50_2_2_111111", true, 50}),
                         [](const auto& p) { return std::string(p.param.name); });

// The host's own room string (or a picked row's) is checked when the match would start on it.
TEST_F(Hostile, AJoinAnswerForARoomWithAnAbsurdCountStartsNothing) {
    Connect("me");
    RoomManager::RoomInfo() = "r_fb-host_9999_0_2_123456";
    Engine::Log::Capture log;
    Server("join.rooms.response", {{"players", Players({{"host", "Host"}, {"me", "Me"}})}});
    Step(0.5);
    EXPECT_EQ(Scene(), "MenuScene");
    EXPECT_NE(RoomManager::RoomStatus(), Online::RoomStatus::PLAY);
    EXPECT_TRUE(log.Contains("match refused"));
}

// ---- the connection goes during the match ----------------------------------------------------

// After a drop the server has given the rival the match: this player's board, cleared later,
// books the loss and says why; no win goes out.
TEST_F(Hostile, AReconnectWithANewIdMidMatchBooksTheLossNotALocalWin) {
    Connect("me");
    SignIn();
    Player::PlayerManager::SetChallenge({0, 0, 4, 0});
    StartMatch(5, 1);
    Eat(2);
    socket->Drop();
    Frames(1);
    socket->Open("me-again");
    Frames(2);
    EXPECT_EQ(Message(), Online::ChallengePanel::LostConnectionText);
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::ENDGAME) << "the board stops";
    Eat(3);  // the board runs out its cascade
    Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::WinChallenge);
    Step(2.0);
    EXPECT_FALSE(Sent("win.games"));
    EXPECT_FALSE(Shown("PopupWinChallenge/Dim"));
    EXPECT_EQ(Stats().Win, 0);
    EXPECT_EQ(Stats().Lose, 1);
    EXPECT_EQ(Stats().Star, 2);
    EXPECT_EQ(Stats().Coin, 0);
    EXPECT_EQ(RoomManager::SocketWin().value_or(""), "rival");
    EXPECT_TRUE(Heard_("put")) << "the record is uploaded as after any result";
    ASSERT_TRUE(ClickAndSettle("PopupUI/Dim/Box/Buttons/Yes"));
    Step(1.0);
    EXPECT_EQ(Scene(), "OnlineScene");
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::NONE);
}

// Cleared while the link is down: nothing is booked until the link is back. Back on a new socket
// (the server did not keep ours), the server has decided the match as this player's loss.
TEST_F(Hostile, ABoardClearedWhileDisconnectedIsALossWithAMessageWhenANewSocketComesBack) {
    Connect("me");
    SignIn();
    StartMatch(5, 0);
    socket->Drop();
    Frames(1);
    Eat(5);
    Step(0.5);
    EXPECT_EQ(Bookings(), 0) << "no result while the server cannot hear it";
    EXPECT_FALSE(Sent("win.games"));
    socket->Open("fresh");
    Frames(2);
    EXPECT_EQ(Stats().Win, 0);
    EXPECT_EQ(Stats().Lose, 1);
    EXPECT_EQ(Stats().Coin, 0);
    EXPECT_FALSE(Sent("win.games"));
    EXPECT_EQ(Message(), Online::ChallengePanel::LostConnectionText);
}

// Cleared while the link is down and the server kept the socket: the win goes out once it is
// back, and counts.
TEST_F(Hostile, ABoardClearedWhileDisconnectedWinsWhenTheSameSocketComesBack) {
    Connect("me");
    SignIn();
    StartMatch(5, 0);
    socket->Drop();
    Frames(1);
    Eat(5);
    Step(0.5);
    EXPECT_EQ(Bookings(), 0);
    socket->Open("me");
    Frames(2);
    EXPECT_TRUE(Sent("win.games"));
    EXPECT_EQ(Stats().Win, 1);
    EXPECT_EQ(Stats().Lose, 0);
}

// A connection that comes back under the same id (the server kept it) goes on with the match.
TEST_F(Hostile, AConnectionRecoveredWithTheSameIdPlaysOn) {
    Connect("me");
    SignIn();
    StartMatch(5, 0);
    socket->Drop();
    Frames(1);
    socket->Open("me");
    Frames(2);
    EXPECT_EQ(Bookings(), 0);
    Eat(5);
    EXPECT_TRUE(Sent("win.games"));
    EXPECT_EQ(Stats().Win, 1);
}

// ---- leaving through the pause button or Escape -------------------------------------------------

struct LeaveCase {
    const char* name;
    bool escape;  // Escape, else the HUD's pause button
    friend void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }
};
class Leave : public Hostile, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(Leave, AsksWhilePlayGoesOnAndYesBooksTheLossAndTellsTheServer) {
    Connect("me");
    SignIn();
    Player::PlayerManager::SetChallenge({0, 0, 5, 0});
    StartMatch(12, 2);
    auto ask = [&] {
        if (GetParam().escape) {
            Engine::Input::InjectKey(Engine::Key::Escape, true);
            Frames(1);
            Engine::Input::InjectKey(Engine::Key::Escape, false);
            Frames(1);
        } else {
            Puzzle::HudManager::Instance()->OnClickPause();
        }
        Step(0.5);
    };
    ask();
    EXPECT_FALSE(Shown("PopupPause/Dim/Box")) << "a match is not paused";
    EXPECT_EQ(Message(), Online::ChallengePanel::LeaveText);
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PLAY) << "the rival keeps playing, so do we";
    ASSERT_TRUE(ClickAndSettle("PopupUI/Dim/Box/Buttons/No"));
    EXPECT_EQ(Bookings(), 0);
    EXPECT_TRUE(socket->Sent.empty());

    ask();
    ASSERT_TRUE(ClickAndSettle("PopupUI/Dim/Box/Buttons/Yes"));
    Step(1.0);
    const auto sent = socket->Names();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2), (std::vector<std::string>{"lose.games", "leave.games"}));
    EXPECT_EQ(Stats().Lose, 1);
    EXPECT_EQ(Stats().Star, 2);
    EXPECT_EQ(Scene(), "OnlineScene");
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::NONE);
    Online::GameHandle::OnApplicationQuit();
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("quit_challenge"), 0) << "no second penalty";
}
INSTANTIATE_TEST_SUITE_P(Online, Leave, ::testing::Values(LeaveCase{"pause_button", false}, LeaveCase{"escape", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A result that arrives while the question is open decides the match; yes then leaves nothing
// more to book.
TEST_F(Hostile, AResultWhileTheLeaveQuestionIsOpenIsTheOneBooked) {
    Connect("me");
    SignIn();
    StartMatch(12, 0);
    Puzzle::HudManager::Instance()->OnClickPause();
    Step(0.3);
    Server("lose.games.response", {{"socketId", "rival"}});
    Step(0.5);
    Online::Live<Online::ChallengePanel>()->LeaveMatch();
    EXPECT_EQ(Stats().Win, 1);
    EXPECT_EQ(Stats().Lose, 0);
    EXPECT_FALSE(Sent("lose.games"));
}

// ---- the booking ----------------------------------------------------------------------------------

// The win is in the stored document the moment "win.games" goes out, coins with it; quitting
// before the popup books no loss on top.
TEST_F(Hostile, AWinThatWasSentIsBookedEvenIfTheGameQuitsBeforeThePopup) {
    Connect("me");
    SignIn();
    StartMatch(5, 2);
    Eat(5);
    ASSERT_TRUE(Sent("win.games"));
    const Json stored = Json::parse(Engine::PlayerPrefs::GetString("veskConfig"));
    const Json& online = stored["playerData"]["ModeChallenge"];
    EXPECT_EQ(online["Win"], 1);
    EXPECT_EQ(online["Coin"], 3);
    EXPECT_EQ(online["Star"], 3);
    Online::GameHandle::OnApplicationQuit();
    Load("LoadingScene");
    EXPECT_EQ(Stats().Win, 1);
    EXPECT_EQ(Stats().Lose, 0);
    EXPECT_EQ(Stats().Coin, 3);
}

// The rival's win arriving after ours went out is not booked on top of it.
TEST_F(Hostile, TheRivalsWinAfterOursWasSentBooksNothingMore) {
    Connect("me");
    SignIn();
    StartMatch(5, 0);
    Eat(5);
    Server("win.games.response", {{"socketId", "rival"}});
    Step(2.0);
    EXPECT_FALSE(Shown("PopupLoseChallenge/Dim"));
    EXPECT_EQ(Stats().Win, 1);
    EXPECT_EQ(Stats().Lose, 0);
}

// ---- a waiting host across a reconnection ----------------------------------------------------------

TEST_F(Hostile, AWaitingHostsRoomIsMadeAgainAfterAReconnectWithANewId) {
    Connect("me");
    SignIn();
    Load("OnlineScene");
    Online::Live<Online::OnlineScreen>()->OnClickHost();
    auto* host = Online::Live<Online::PopupHostMatch>();
    ASSERT_NE(host, nullptr);
    host->InputMonster->SetText("20");
    host->OnClickCreate();
    const std::string room = RoomManager::RoomInfo().value_or("");
    Server("create.rooms.response", {{"players", Players({{"me", "Me"}})}});
    ASSERT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::WAIT);
    socket->Sent.clear();

    socket->Drop();
    Frames(1);
    socket->Open("me-2");
    Frames(2);
    ASSERT_TRUE(Sent("create.rooms"));
    const Json& body = *socket->Last("create.rooms")->Body;
    EXPECT_EQ(body["room"], room) << "the same rules and code";
    EXPECT_EQ(body["player"]["SocketId"], "me-2");
    Server("create.rooms.response", {{"players", Players({{"me-2", "Me"}})}});
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::WAIT);
    EXPECT_EQ(RoomManager::GetRoomCode(), room.substr(room.size() - 6));

    socket->Sent.clear();
    socket->Drop();
    Frames(1);
    socket->Open("me-2");  // kept by the server: nothing to make again
    Frames(2);
    EXPECT_FALSE(Sent("create.rooms"));
}

// ---- avatars ---------------------------------------------------------------------------------------

// The pictures come from where the rankings get theirs, by each player's social id.
struct AvatarSpy : Screens::RankService {
    std::vector<std::pair<std::string, std::string>> Asked;  // (object, id)
    void ShowAvatar(Engine::Ref<Engine::UiImage> image, const std::optional<std::string>& fbId) override {
        auto* i = image.Get();
        Asked.emplace_back(i ? i->GetGameObject().Parent()->Name : "?", fbId.value_or(""));
    }
    bool AskedFor(const std::string& object, const std::string& id) const {
        return std::find(Asked.begin(), Asked.end(), std::pair(object, id)) != Asked.end();
    }
};

TEST_F(Hostile, CardsResultLinesAndRoomRowsShowThePlayersOwnPictures) {
    AvatarSpy spy;
    Screens::ScreenServices::SetRanks(&spy);
    Connect("me");
    SignIn();
    Load("OnlineScene");
    Online::Live<Online::PopupRoomList>()->Show();
    Server("list.rooms.response", {{"rooms", {"r_fb-maker_12_1_2_454545"}}});
    EXPECT_TRUE(spy.AskedFor("Room0", "fb-maker"));
    StartMatch(12, 0);
    EXPECT_TRUE(spy.AskedFor("Player0", "fb-Me"));
    EXPECT_TRUE(spy.AskedFor("Player1", "fb-Rival"));
    spy.Asked.clear();
    Server("lose.games.response", {{"socketId", "rival"}});
    Step(0.5);
    EXPECT_TRUE(spy.AskedFor("Player0", "fb-Me")) << "the result popup's lines";
    EXPECT_TRUE(spy.AskedFor("Player1", "fb-Rival"));
    Screens::ScreenServices::SetRanks(nullptr);
}

}  // namespace
}  // namespace OnlineTest
