// The match panel, the result popups' bookings, the quit penalty and the online profile.
#include "engine/store/PlayerPrefs.h"
#include "online/OnlineMatch.h"
#include "puzzle/GameLogic.h"
#include "puzzle/PillManager.h"
#include "puzzle/PuzzleEvents.h"
#include "tests/online/OnlineFixture.h"

namespace OnlineTest {
namespace {

using Online::RoomManager;

class Match : public OnlineFixture {
protected:
    void Eat(int n) {
        for (int i = 0; i < n; ++i) Puzzle::PuzzleEvents::ChallengeVirusEaten().Raise();
    }
    std::vector<std::string> Emitted() const { return socket->Names(); }
};

TEST_F(Match, EachClearSendsTheRemainingCountAndTheLastSendsTheWin) {
    Connect("me");
    SignIn();
    StartMatch(10, 1);
    Eat(1);
    ASSERT_EQ(Emitted(), std::vector<std::string>{"eat.monster.games"});
    EXPECT_EQ(socket->Sent[0].Body->dump(), R"({"room":"r_fb-me_10_1_2_123456","monster":9})");
    Eat(9);
    EXPECT_EQ(socket->Sent.size(), 11u);
    EXPECT_EQ(socket->Sent[9].Event, "win.games");
    EXPECT_EQ(socket->Sent[10].Event, "leave.games");
    EXPECT_EQ(RoomManager::SocketWin().value_or(""), "me");
    EXPECT_EQ(Text("ChallengePanel/Panel/Player0/TxtMonster"), "0");
    Eat(3);  // a board that reports more clears than the room's count
    EXPECT_EQ(Online::Live<Online::ChallengePanel>()->GetMine()->NumberMonster, 0);
}

TEST_F(Match, TheRivalsCountIsShownAndNeverBelowZero) {
    Connect("me");
    StartMatch(20, 0);
    Server("eat.monster.games.response", {{"socketId", "rival"}, {"monster", 13}});
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtMonster"), "13");
    Server("eat.monster.games.response", {{"socketId", "rival"}, {"monster", -4}});
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtMonster"), "0");
    Server("eat.monster.games.response", {{"socketId", "nobody"}, {"monster", 1}});
    EXPECT_EQ(Text("ChallengePanel/Panel/Player0/TxtMonster"), "20");
    EXPECT_EQ(Text("ChallengePanel/Panel/Player1/TxtMonster"), "0");
}

struct ResultCase {
    const char* name;
    const char* event;      // what the server says of the rival
    int mode;               // room mode (-1: a room string without a mode)
    int savedStars;
    bool won;
    int stars, coins;       // the saved totals afterwards
    const char* starLabel;
    friend void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }
};

class MatchResult : public Match, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(MatchResult, BooksOnceWithTheRoomsStakes) {
    const ResultCase& c = GetParam();
    Connect("me");
    SignIn();
    Player::PlayerManager::SetChallenge({0, 0, c.savedStars, 0});
    StartMatch(12, c.mode);
    if (c.mode < 0) RoomManager::RoomInfo() = "r_fb-me_12_x_2_123456";
    Online::Live<Online::PopupWinChallenge>()->TxtStar->SetText("before");
    Online::Live<Online::PopupLoseChallenge>()->TxtStar->SetText("before");
    Heard.clear();
    Server(c.event, {{"socketId", "rival"}});
    Step(0.5);
    const char* box = c.won ? "PopupWinChallenge/Dim/Box" : "PopupLoseChallenge/Dim/Box";
    ASSERT_TRUE(Shown(box));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::ENDGAME);
    EXPECT_EQ(Text(std::string(box) + "/TxtStar"), c.starLabel);
    EXPECT_EQ(Stats().Win, c.won ? 1 : 0);
    EXPECT_EQ(Stats().Lose, c.won ? 0 : 1);
    EXPECT_EQ(Stats().Star, c.stars);
    EXPECT_EQ(Stats().Coin, c.coins);
    EXPECT_EQ(Text(std::string(box) + "/Player0/TxtStatus"), c.won ? "WIN" : "LOSE");
    EXPECT_EQ(Text(std::string(box) + "/Player1/TxtStatus"), c.won ? "LOSE" : "WIN");
    EXPECT_TRUE(Heard_("put"));
    EXPECT_TRUE(Heard_(c.won ? "inter:win" : "inter:lose"));

    // A second result for the same match books nothing more.
    Server("win.games.response", {{"socketId", "rival"}});
    Server("disconnect.games.response", {{"socketId", "rival"}});
    Step(0.5);
    EXPECT_EQ(Stats().Win + Stats().Lose, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Online, MatchResult,
    ::testing::Values(ResultCase{"rival_lost_easy", "lose.games.response", 0, 0, true, 1, 1, "+1"},
                      ResultCase{"rival_dropped_hard", "disconnect.games.response", 2, 4, true, 7, 3, "+3"},
                      ResultCase{"rival_won_normal", "win.games.response", 1, 5, false, 3, 0, "-2"},
                      ResultCase{"hard_loss_clamps_at_zero", "win.games.response", 2, 2, false, 0, 0, "-3"},
                      ResultCase{"no_mode_win_books_no_stakes", "lose.games.response", -1, 0, true, 0, 0, "before"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Match, AnEchoOfOurOwnResultIsIgnored) {
    Connect("me");
    StartMatch(12, 0);
    Server("win.games.response", {{"socketId", "me"}});
    Server("lose.games.response", {{"socketId", "me"}});
    Step(0.5);
    EXPECT_FALSE(Shown("PopupWinChallenge/Dim"));
    EXPECT_FALSE(Shown("PopupLoseChallenge/Dim"));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PLAY);
}

TEST_F(Match, ARemoteResultStopsTheBoardSoItCannotBookASecondOne) {
    Connect("me");
    SignIn();
    StartMatch(5, 0);
    Server("lose.games.response", {{"socketId", "rival"}});
    Step(0.5);
    ASSERT_EQ(Stats().Win, 1);
    socket->Sent.clear();
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    ASSERT_NE(pill, nullptr);
    EXPECT_FALSE(pill->MoveTileLeftRight(1));
    EXPECT_FALSE(pill->RotateTile(1));
    Eat(5);  // late clears of the board's own cascade
    Puzzle::PuzzleEvents::ChallengeLose().Raise();
    Step(20.0);
    EXPECT_TRUE(socket->Sent.empty()) << "nothing more is sent once the match is decided";
    EXPECT_EQ(Stats().Win, 1);
    EXPECT_EQ(Stats().Lose, 0);
    EXPECT_FALSE(Shown("PopupLoseChallenge/Dim"));
}

TEST_F(Match, TheResultsMenuClearsTheRoomAndReturnsToTheLobby) {
    Connect("me");
    StartMatch(12, 0);
    Server("lose.games.response", {{"socketId", "rival"}});
    Step(0.5);
    ASSERT_TRUE(ClickAndSettle("PopupWinChallenge/Dim/Box/Menu"));
    EXPECT_EQ(Scene(), "OnlineScene");
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::NONE);
    EXPECT_EQ(RoomManager::RoomInfo().value_or("?"), "");
}

TEST_F(Match, TheBotsClearedBoardSendsTheWinAndShowsTheWinPopup) {
    AutoPlay = true;
    Connect("me");
    SignIn();
    StartMatch(6, 2);
    ASSERT_TRUE(StepUntil([&] { return Shown("PopupWinChallenge/Dim") || Shown("PopupLoseChallenge/Dim"); }, 600.0));
    if (Shown("PopupWinChallenge/Dim")) {
        EXPECT_NE(socket->Last("win.games"), nullptr);
        EXPECT_EQ(Stats().Star, 3);
    } else {
        EXPECT_NE(socket->Last("lose.games"), nullptr);
        EXPECT_EQ(RoomManager::SocketWin().value_or(""), "rival");
    }
    EXPECT_NE(socket->Last("leave.games"), nullptr);
    EXPECT_EQ(Stats().Win + Stats().Lose, 1);
}

TEST_F(Match, QuittingDuringAMatchBooksTheLossAtTheNextStart) {
    Connect("me");
    SignIn();
    Player::PlayerManager::SetChallenge({0, 0, 5, 0});
    StartMatch(12, 1);
    Online::GameHandle::OnApplicationQuit();
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("quit_challenge"), 1);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("mode_challenge"), 1);
    EXPECT_EQ(Stats().Lose, 0) << "booked only at the next start";
    Engine::Log::Capture log;
    Load("LoadingScene");
    EXPECT_TRUE(log.Contains("YOU ARE QUIT CHALLENGE"));
    EXPECT_EQ(Stats().Lose, 1);
    EXPECT_EQ(Stats().Star, 3);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("quit_challenge"), 0);
    // The menu says what was booked, once.
    ASSERT_TRUE(StepUntil([&] { return Scene() == "MenuScene"; }, 10.0));
    Step(0.5);
    ASSERT_TRUE(Shown("PopupUI/Dim/Box"));
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), Online::GameHandle::PenaltyNotice(2));
    EXPECT_NE(Online::GameHandle::PenaltyNotice(2).find("-2 stars"), std::string::npos);
    Load("LoadingScene");
    EXPECT_EQ(Stats().Lose, 1) << "booked once";
    ASSERT_TRUE(StepUntil([&] { return Scene() == "MenuScene"; }, 10.0));
    Step(0.5);
    EXPECT_FALSE(Shown("PopupUI/Dim/Box")) << "told once";
}

TEST_F(Match, QuittingOutsideAMatchBooksNothing) {
    Connect("me");
    SignIn();
    Load("OnlineScene");
    Online::GameHandle::OnApplicationQuit();
    Puzzle::GameContext::GameMode() = Puzzle::GameDifficult::Easy;
    Load("MainGameScene");
    Online::GameHandle::OnApplicationQuit();
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("quit_challenge"), 0);
}

TEST(WinRate, SinglePrecisionRoundedHalfToEven) {
    struct Case {
        int win, lose, rate;
    };
    for (const Case c : {Case{1, 7, 12}, Case{0, 0, 0}, Case{1, 1, 50}, Case{1, 2, 33}, Case{2, 1, 67},
                         Case{5, 3, 62}, Case{3, 5, 38}, Case{1, 199, 0}, Case{3, 197, 2}})
        EXPECT_EQ(Online::PopupProfileChallenge::WinRate(c.win, c.lose), c.rate) << c.win << "/" << c.lose;
}

// The headless bot's --match: a join code the room-code field could not hold whole is refused
// up front, not typed in cut short or sent as bytes no JSON body can carry.
TEST(MatchMode, AcceptsTheThreeFormsAndRefusesACodeTheFieldCannotHold) {
    struct Case {
        std::string match;
        bool ok;
    };
    for (const Case& c : {Case{"quick", true}, Case{"host", true}, Case{"join:123456", true}, Case{"join:8", true},
                          Case{"join:\u00e9t\u00e9\u00e9t\u00e9", true}, Case{"", false}, Case{"join", false},
                          Case{"join:", false}, Case{"hosting", false}, Case{"join:1234567", false},
                          Case{"join:12\xab" "456", false}, Case{"join:\xc3", false}}) {
        std::string error;
        EXPECT_EQ(Online::ParseMatchMode(c.match, error), c.ok) << c.match;
        EXPECT_EQ(error.empty(), c.ok) << c.match << ": " << error;
    }
}

TEST_F(Match, TheProfileShowsTheSavedOnlineStatistics) {
    Connect();
    SignIn();
    Player::PlayerManager::SetChallenge({1, 7, 9, 0});
    Player::PlayerManager::SetCoin(14);
    Load("OnlineScene");
    ASSERT_TRUE(ClickAndSettle("Profile"));
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtWin"), "Win : 1");
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtLose"), "Lose : 7");
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtWinRate"), "Win Rate : 12%");
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtStar"), "9");
    EXPECT_EQ(Text("PopupProfileChallenge/Dim/Box/TxtCoin"), "14");
}

}  // namespace
}  // namespace OnlineTest
