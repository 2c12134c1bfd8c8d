// "Watch again" on a match's result popups: the room goes, this match's own board is played
// back on the single-play screens with nothing sent to the server, and its way out is the lobby.
#include "puzzle/GameContext.h"
#include "puzzle/GameLogic.h"
#include "puzzle/HudManager.h"
#include "rules/Replay.h"
#include "tests/online/OnlineFixture.h"

namespace OnlineTest {
namespace {

using Online::RoomManager;

struct WatchCase {
    const char* name;
    const char* result;  // what the server tells of the rival, while our board is still in play
    const char* box;     // the popup it opens
    bool escape;         // the way out: Escape, else the Back button
    friend void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.name; }
};
class WatchMatch : public OnlineFixture, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(WatchMatch, TheMatchsOwnBoardIsPlayedBackSendingNothingThenTheLobby) {
    const WatchCase& c = GetParam();
    Connect("me");
    SignIn();
    RoomManager::RoomInfo() = "r_fb-me_8_1_2_123456";
    Server("join.rooms.response", {{"players", Players({{"me", "Me"}, {"rival", "Rival"}})}, {"seed", 77u}, {"rules", 1}});
    Step(6.0);  // the viruses placed and a few capsules down
    ASSERT_EQ(Scene(), "MainGameScene");
    Server(c.result, {{"socketId", "rival"}});
    Step(0.5);
    const std::string box = c.box;
    ASSERT_TRUE(Shown(box));
    ASSERT_TRUE(Shown(box + "/WatchAgain"));
    ASSERT_TRUE(Shown(box + "/Menu"));
    const auto& last = Puzzle::GameLogic::LastGame();
    ASSERT_TRUE(last.has_value()) << "the board decided elsewhere is kept as far as it went";
    EXPECT_EQ(last->Seed, 77u);
    EXPECT_EQ(last->Difficulty, Rules::Mode::Challenge);
    EXPECT_GE(last->EndStep, int64_t{5} * Rules::StepsPerSecond);
    const Rules::Replay played = *last;
    const Player::ChallengeConfig booked = Stats();

    ASSERT_TRUE(ClickAndSettle(box + "/WatchAgain", 0.5));
    EXPECT_EQ(RoomManager::RoomStatus(), Online::RoomStatus::NONE);
    EXPECT_EQ(RoomManager::RoomInfo().value_or("?"), "");
    socket->Sent.clear();
    ASSERT_EQ(Scene(), "MainGameScene");
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    ASSERT_TRUE(logic && logic->PlayingBack());
    EXPECT_EQ(*logic->Playback, played);
    EXPECT_FALSE(Puzzle::GameContext::IsChallenge()) << "a replay is no match";
    EXPECT_EQ(Puzzle::GameContext::GameMode(), Puzzle::GameDifficult::Normal) << "the bottle shows the room's two stars";
    EXPECT_FALSE(Shown("ChallengePanel/Panel"));
    EXPECT_EQ(Puzzle::HudManager::Instance()->TxtLevel, "ONLINE");
    EXPECT_EQ(Text("ReplayCanvas/Back/Text"), "LOBBY");
    ASSERT_TRUE(ClickAndSettle("ReplayCanvas/Buttons/Speed4", 0.1));
    ASSERT_TRUE(StepUntil([&] { return logic->LevelEnded(); }, 60.0));
    EXPECT_EQ(logic->PlaybackGame()->StepNumber(), played.EndStep);
    Step(1.0);
    EXPECT_TRUE(socket->Sent.empty()) << "first sent: " << socket->Sent.front().Event;
    EXPECT_FALSE(Shown("PopupWinChallenge/Dim") || Shown("PopupLoseChallenge/Dim"));

    if (c.escape) {
        Engine::Input::InjectKey(Engine::Key::Escape, true);
        Frames(1);
        Engine::Input::InjectKey(Engine::Key::Escape, false);
        Step(0.5);
    } else {
        ASSERT_TRUE(ClickAndSettle("ReplayCanvas/Back", 0.5));
    }
    EXPECT_EQ(Scene(), "OnlineScene");
    EXPECT_TRUE(Puzzle::GameContext::IsChallenge()) << "the lobby as the menu button leaves it";
    EXPECT_EQ(Stats().Win, booked.Win);
    EXPECT_EQ(Stats().Lose, booked.Lose);
    EXPECT_EQ(Stats().Star, booked.Star);
}

INSTANTIATE_TEST_SUITE_P(Online, WatchMatch,
                         ::testing::Values(WatchCase{"lost_back_button", "win.games.response", "PopupLoseChallenge/Dim/Box", false},
                                           WatchCase{"won_escape", "lose.games.response", "PopupWinChallenge/Dim/Box", true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace OnlineTest
