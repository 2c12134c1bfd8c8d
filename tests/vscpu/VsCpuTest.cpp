// VS CPU played through its buttons, headless: the menu's entry, the screen's strength and virus
// count, a race on one seeded bottle for both sides to its booked result, the pause that stops
// both sides and the player's moves, and leaving, which books a loss and says so.
#include "engine/ui/Controls.h"
#include "online/ChallengePopups.h"
#include "playerdata/CpuResults.h"
#include "puzzle/EnemyPopulator.h"
#include "puzzle/MainPlayInputHandler.h"
#include "rules/BottleDraw.h"
#include "tests/screens_flow/ScreensFixture.h"
#include "vscpu/RivalViews.h"
#include "vscpu/VsCpuRace.h"
#include "vscpu/VsCpuScreen.h"

namespace ScreensTest {
namespace {

class VsCpuRace : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        Puzzle::MainGameSceneOptions game;
        game.Decorate = VsCpu::DecorateRaceOr(Screens::DecorateWithGameScreens({}), Screens::DecorateWithGameScreens({}));
        Puzzle::RegisterPuzzleScenes(app, game);
        VsCpu::RegisterVsCpuScreen(app);
        VsCpu::InstallRaces(app);
    }

    Engine::InputField* Field() {
        auto* go = Engine::UiTest::Find(app, "Canvas/InputViruses");
        return go ? go->Get<Engine::InputField>() : nullptr;
    }
    // The menu, VS CPU, a strength, a count and Play: the race's scene with the viruses in.
    void StartRace(const std::string& strength, const std::string& count) {
        ASSERT_NO_FATAL_FAILURE(Boot());
        ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Cpu"));
        ASSERT_EQ(Scene(), "VsCpuScene");
        ASSERT_TRUE(ClickAndSettle("Canvas/Strengths/" + strength));
        ASSERT_NE(Field(), nullptr);
        Field()->SetText(count);
        ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
        ASSERT_EQ(Scene(), "MainGameScene");
        ASSERT_NE(VsCpu::CpuRace::Instance(), nullptr);
    }
    void Escape() {
        Engine::Input::InjectKey(Engine::Key::Escape, true);
        Frames(1);
        Engine::Input::InjectKey(Engine::Key::Escape, false);
        Frames(1);
    }
    static std::pair<int, int> Record(int strength) {
        const Player::CpuScore s = Player::CpuResults::Of(strength);
        return {s.Win, s.Lose};
    }
    const char* Message = "PopupUI/Dim/Box/Message";
};

TEST_F(VsCpuRace, FromTheMenuARaceOnOneBottleForBothEndsInItsResultBookedOnce) {
    ASSERT_NO_FATAL_FAILURE(Boot());
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Cpu"));
    ASSERT_EQ(Scene(), "VsCpuScene");
    EXPECT_EQ(Text("Canvas/TxtSelected"), "0 wins, 0 losses against Casual");
    ASSERT_TRUE(ClickAndSettle("Canvas/Strengths/Expert"));
    EXPECT_TRUE(Shown("Canvas/Strengths/Expert/Tick"));
    EXPECT_FALSE(Shown("Canvas/Strengths/Casual/Tick"));
    EXPECT_EQ(Text("Canvas/TxtSelected"), "0 wins, 0 losses against Expert");

    // The count stays within a room's, whatever is pressed or typed.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Click("Canvas/More"));
    EXPECT_EQ(Field()->GetText(), "50");
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Click("Canvas/Fewer"));
    EXPECT_EQ(Field()->GetText(), "5");
    for (const char* bad : {"4", "51", "", "x7"}) {
        SCOPED_TRACE(bad);
        Field()->SetText(bad);
        ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
        EXPECT_EQ(Scene(), "VsCpuScene");
        EXPECT_EQ(Text(std::string("Canvas/") + Message), VsCpu::VsCpuScreen::BadCountText);
        ASSERT_TRUE(ClickAndSettle("Canvas/PopupUI/Dim/Box/Buttons/Yes"));
    }

    Field()->SetText("8");
    AutoPlay = true;  // the game's bot steers the player's board
    ASSERT_TRUE(ClickAndSettle("Canvas/Play", 0.1));
    ASSERT_EQ(Scene(), "MainGameScene");
    auto* race = VsCpu::CpuRace::Instance();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->Settings().Strength, Rules::Strength::Expert);
    EXPECT_EQ(Puzzle::GameContext::BottleSeed(), race->Settings().Seed);
    EXPECT_EQ(Text("CpuRace/Panel/Player1/TxtUsername"), "CPU Expert");

    // Both bottles are dealt alike, virus by virus, and the capsules come in the seed's order.
    auto* populator = app.FindObjectOfType<Puzzle::EnemyPopulator>();
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    ASSERT_TRUE(populator && pill);
    ASSERT_TRUE(StepUntil([&] { return race->RivalBoard()->CurrentPhase() != Rules::Phase::Placing; }, 5.0));
    Step(0.2);
    EXPECT_EQ(populator->Placed(), race->RivalBoard()->Placement());
    EXPECT_EQ(std::count(populator->Placed().begin(), populator->Placed().end(), ';'), 8);
    Rules::CapsuleSequence sequence(race->Settings().Seed);
    const std::string dealt = pill->Dealt();
    for (size_t i = 0; i + 1 < dealt.size(); i += 3) {
        const auto next = sequence.Next();
        const std::string expected{Rules::ColourLetter(next.Head), Rules::ColourLetter(next.Tail)};
        EXPECT_EQ(dealt.substr(i, 2), expected) << "capsule " << i / 3;
    }

    // To the end: one result, booked once, shown with the record.
    ASSERT_TRUE(StepUntil([&] { return Shown("CpuRace/PopupCpuResult/Dim/Box"); }, 900.0));
    ASSERT_TRUE(race->Outcome());
    const bool won = *race->Outcome();
    EXPECT_EQ(Record(3), (won ? std::pair{1, 0} : std::pair{0, 1}));
    EXPECT_EQ(Text("CpuRace/PopupCpuResult/Dim/Box/Title"), won ? "YOU WIN!" : "YOU LOSE");
    EXPECT_EQ(Text("CpuRace/PopupCpuResult/Dim/Box/TxtRecord"),
              won ? "1 win, 0 losses against Expert" : "0 wins, 1 loss against Expert");
    EXPECT_EQ(Text("CpuRace/PopupCpuResult/Dim/Box/Player0/TxtStatus"), won ? "WIN" : "LOSE");
    Step(3.0);  // nothing late counts twice
    EXPECT_EQ(Record(3).first + Record(3).second, 1);
    EXPECT_EQ(Profile().ModeChallenge, Player::ChallengeConfig{}) << "no stars, no coins";

    ASSERT_TRUE(ClickAndSettle("CpuRace/PopupCpuResult/Dim/Box/Menu"));
    EXPECT_EQ(Scene(), "VsCpuScene");
    EXPECT_FALSE(VsCpu::Races::Current()) << "the race is over once its scene is left";
    EXPECT_EQ(Text("Canvas/Strengths/Expert/Record"), won ? "1 W   0 L" : "0 W   1 L");
    EXPECT_TRUE(Shown("Canvas/Strengths/Expert/Tick")) << "the last choice is kept";
    EXPECT_EQ(Field()->GetText(), "8");
}

TEST_F(VsCpuRace, PauseStopsBothBottlesAndThePlayersMovesUntilResumed) {
    ASSERT_NO_FATAL_FAILURE(StartRace("Casual", "10"));
    auto* race = VsCpu::CpuRace::Instance();
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    auto* input = app.FindObjectOfType<Puzzle::MainPlayInputHandler>();
    ASSERT_TRUE(pill && input);
    ASSERT_TRUE(StepUntil([&] { return pill->HeadTile() && pill->HeadTile()->GridXY.y < 18; }, 10.0));

    Escape();
    ASSERT_TRUE(Shown("CpuRace/PopupCpuPause/Dim/Box"));
    ASSERT_TRUE(race->Paused());
    const int64_t rivalStep = race->RivalBoard()->StepNumber();
    const std::string rivalBoard = race->RivalBoard()->Picture();
    Puzzle::GameboardTile* head = pill->HeadTile();
    const Puzzle::GridCell at = head->GridXY;
    const std::string time = Text("CpuRace/Panel/TxtTime");

    // Held keys and the on-screen buttons reach nothing while paused, however long.
    Engine::Input::InjectKey(Engine::Key::Left, true);
    input->OnMoveDown();
    input->OnMoveRotate();
    Frames(160);
    Engine::Input::InjectKey(Engine::Key::Left, false);
    input->OnMoveDownUp();
    Frames(40);
    EXPECT_EQ(race->RivalBoard()->StepNumber(), rivalStep);
    EXPECT_EQ(race->RivalBoard()->Picture(), rivalBoard);
    EXPECT_EQ(pill->HeadTile(), head);
    EXPECT_EQ(head->GridXY, at);
    EXPECT_EQ(Text("CpuRace/Panel/TxtTime"), time);

    // Resumed, both run on at the rival's own pace: 240 steps a second of game time.
    ASSERT_TRUE(Click("CpuRace/PopupCpuPause/Dim/Box/Resume"));
    EXPECT_FALSE(race->Paused());
    EXPECT_EQ(Engine::Time::TimeScale(), 1.f);
    const int64_t resumedAt = race->RivalBoard()->StepNumber();
    Step(2.0);
    EXPECT_NEAR(static_cast<double>(race->RivalBoard()->StepNumber() - resumedAt), 480.0, 6.0);
    EXPECT_TRUE(pill->HeadTile() != head || pill->HeadTile()->GridXY.y < at.y) << "the player's capsule fell on";
    EXPECT_EQ(Record(1), (std::pair{0, 0})) << "a pause books nothing";
}

TEST_F(VsCpuRace, LeavingARaceBooksALossAndTellsThePlayer) {
    ASSERT_NO_FATAL_FAILURE(StartRace("Skilled", "20"));
    Step(3.0);
    Escape();
    ASSERT_TRUE(ClickAndSettle("CpuRace/PopupCpuPause/Dim/Box/Leave"));
    EXPECT_EQ(Scene(), "VsCpuScene");
    EXPECT_EQ(Record(2), (std::pair{0, 1}));
    EXPECT_EQ(Engine::Time::TimeScale(), 1.f) << "the pause's freeze does not outlive the race";
    EXPECT_TRUE(Shown("Canvas/PopupUI/Dim/Box"));
    EXPECT_EQ(Text(std::string("Canvas/") + Message), "You left the race: it counts as a loss against Skilled.");
    EXPECT_EQ(Text("Canvas/Strengths/Skilled/Record"), "0 W   1 L");

    // Any other way out of a running race is a loss too, told on the next menu.
    ASSERT_TRUE(ClickAndSettle("Canvas/PopupUI/Dim/Box/Buttons/Yes"));
    ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
    ASSERT_EQ(Scene(), "MainGameScene");
    Step(1.0);
    Load("MenuScene");
    Step(0.5);
    EXPECT_EQ(Record(2), (std::pair{0, 2}));
    EXPECT_EQ(Text(std::string("Canvas/") + Message), "You left the race: it counts as a loss against Skilled.");

    // Quitting the game during a race books it at once, and leaves no online quit penalty behind.
    ASSERT_TRUE(ClickAndSettle("Canvas/PopupUI/Dim/Box/Buttons/Yes"));
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Cpu"));
    ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
    ASSERT_EQ(Scene(), "MainGameScene");
    Step(1.0);
    VsCpu::CpuRace::OnApplicationQuit();
    Online::GameHandle::OnApplicationQuit();
    EXPECT_EQ(Record(2), (std::pair{0, 3}));
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey(Online::GameHandle::QuitKey)) << "a race is no online match";
}

TEST_F(VsCpuRace, TheRivalClearingFirstStopsThePlayersBoardAndAgainDealsAFreshBottle) {
    uint32_t next = 41;
    VsCpu::Races::SeedSource() = [&] { return next++; };
    ASSERT_NO_FATAL_FAILURE(StartRace("Expert", "5"));  // nobody steers the player's capsules
    auto* race = VsCpu::CpuRace::Instance();
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    EXPECT_EQ(race->Settings().Seed, 41u);
    ASSERT_TRUE(StepUntil([&] { return race->Outcome().has_value(); }, 300.0));
    EXPECT_FALSE(*race->Outcome());
    EXPECT_EQ(race->RivalBoard()->CurrentPhase(), Rules::Phase::Won);
    EXPECT_EQ(Text("CpuRace/Panel/Player1/TxtMonster"), "0");
    EXPECT_EQ(Text("CpuRace/Panel/Player0/TxtMonster"), std::to_string(race->MyViruses()));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::ENDGAME);
    EXPECT_EQ(Record(3), (std::pair{0, 1}));

    // The player's board stops as it is; the result follows a moment later.
    Puzzle::GameboardTile* head = pill->HeadTile();
    const Puzzle::GridCell at = head ? head->GridXY : Puzzle::GridCell{};
    EXPECT_FALSE(Shown("CpuRace/PopupCpuResult/Dim/Box"));
    ASSERT_TRUE(StepUntil([&] { return Shown("CpuRace/PopupCpuResult/Dim/Box"); }, 2.0));
    EXPECT_EQ(Text("CpuRace/PopupCpuResult/Dim/Box/Title"), "YOU LOSE");
    EXPECT_EQ(Text("CpuRace/PopupCpuResult/Dim/Box/Player1/TxtStatus"), "WIN");
    Step(4.0);
    EXPECT_EQ(pill->HeadTile(), head);
    if (head) {
        EXPECT_EQ(head->GridXY, at) << "the capsule fell on after the race was decided";
    }
    EXPECT_EQ(Record(3), (std::pair{0, 1}));

    // Again: another race on the next bottle, the record kept.
    ASSERT_TRUE(ClickAndSettle("CpuRace/PopupCpuResult/Dim/Box/Again"));
    ASSERT_EQ(Scene(), "MainGameScene");
    auto* again = VsCpu::CpuRace::Instance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Settings().Seed, 43u);
    EXPECT_FALSE(again->Outcome());
    EXPECT_EQ(Record(3), (std::pair{0, 1}));
}

// What the rival's views draw comes from its session alone: viruses, capsule halves joined to
// their other half (a single half once it is gone), the capsule in play and the next one.
TEST(RivalLooks, FollowTheSessionCellByCell) {
    Rules::Session board(VsCpu::RaceBottle(7, 6));
    while (board.CurrentPhase() == Rules::Phase::Placing) board.Advance();
    const int w = board.Width(), h = board.Height();
    auto at = [&](const std::vector<VsCpu::CellLook>& looks, int x, int y) { return looks[static_cast<size_t>(y * w + x)]; };
    auto looks = VsCpu::LooksOf(board);
    int viruses = 0;
    for (const auto& l : looks) viruses += l.What == VsCpu::CellLook::Kind::Virus;
    EXPECT_EQ(viruses, board.VirusesLeft());

    // The capsule in play lies across, its left half joined to the right and back.
    const auto falling = board.InPlay();
    ASSERT_TRUE(falling);
    const auto head = at(looks, falling->Head.X, falling->Head.Y), tail = at(looks, falling->Tail.X, falling->Tail.Y);
    EXPECT_EQ(head.What, VsCpu::CellLook::Kind::Half);
    EXPECT_EQ(head.Join, static_cast<int>(Puzzle::TILE_DISPLAY_TYPE::LEFT));
    EXPECT_EQ(tail.Join, static_cast<int>(Puzzle::TILE_DISPLAY_TYPE::RIGHT));
    EXPECT_EQ(VsCpu::HalfSprite(head, 0), "pill_" + head.Colour + "_left");

    // Turned upright and dropped to the floor of its column: the lower half joins upwards.
    board.Apply(Rules::Input::RotateCw);
    for (int i = 0; i < 40 && board.InPlay(); ++i) board.Apply(Rules::Input::Down), board.Advance();
    looks = VsCpu::LooksOf(board);
    int upright = 0;
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto lower = at(looks, x, y), upper = at(looks, x, y + 1);
            if (lower.Join == static_cast<int>(Puzzle::TILE_DISPLAY_TYPE::BELOW) &&
                upper.Join == static_cast<int>(Puzzle::TILE_DISPLAY_TYPE::ABOVE))
                ++upright;
        }
    EXPECT_GE(upright, 1) << board.Picture();

    // The next capsule waits in the neck's top row once it is shown again.
    for (int i = 0; i < Rules::PreviewSteps + 1; ++i) board.Advance();
    looks = VsCpu::LooksOf(board);
    ASSERT_TRUE(board.Preview());
    EXPECT_EQ(at(looks, w / 2 - 1, h - 1).What, VsCpu::CellLook::Kind::Half);
    EXPECT_EQ(at(looks, w / 2, h - 1).Join, static_cast<int>(Puzzle::TILE_DISPLAY_TYPE::RIGHT));
}

}  // namespace
}  // namespace ScreensTest
