// The session loop on hand-laid boards: batch scoring, clears at a lock, cascades, the won and
// lost sequences.
#include "PuzzleFixture.h"
#include "puzzle/GameLogic.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/PillManager.h"

#include <algorithm>
#include <functional>

namespace PuzzleTest {
namespace {

using Puzzle::GameLogic;
using Puzzle::PuzzlePopup;
using Puzzle::PuzzleSound;

// Records, at each refresh of a dying tile, whether the high score was already stored.
class HighScoreWitness : public Engine::Component, public Puzzle::IGameTileDisplay {
public:
    static inline int SeenHighScore = -1;
    void UpdateDisplay(Puzzle::TILE_DISPLAY_TYPE, const std::string&) override {
        if (SeenHighScore < 0) SeenHighScore = Puzzle::GlobalGameManager::Instance().GetHighScore();
    }
};

// The session loop with a capsule and no populator: the test lays the board and steers.
class Session : public PuzzleTestBase {
protected:
    Session() {
        Puzzle::GameManager::GameState() = Puzzle::GameState::PLAY;
        auto& gridObject = app.ActiveScene().Spawn("Grid");
        grid = &gridObject.Add<Puzzle::LayoutGrid>();
        auto& pillObject = app.ActiveScene().Spawn("Pill");
        pill = &pillObject.Add<Puzzle::PillManager>();
        pill->pillTemplate = Engine::Template("Half", [](Engine::GameObject& go) { go.Add<RecordingDisplay>(); });
        logic = &app.ActiveScene().Spawn("Logic").Add<GameLogic>();
        logic->pillManager = pill;
        logic->layoutGrid = grid;
        logic->OnLevelFinished.Subscribe([this](Puzzle::LevelOutcome o) { Outcomes.push_back(o); });
        app.Step(Frame);
        board = logic->Board();
    }

    Puzzle::GameboardTile* Virus(int x, int y, char c) { return Put(*board, x, y, c, true); }
    Puzzle::GameboardTile* Half(int x, int y, char c) { return Put(*board, x, y, c); }

    // Releases a capsule coloured (head, tail), turns it upright if asked (head below), moves it
    // to column x and drops it until it locks.
    void LockCapsule(int x, char head, char tail, bool vertical, const std::function<void()>& beforeLock = {}) {
        ASSERT_TRUE(pill->DropNextPill());
        auto* h = pill->HeadTile();
        h->TileValue = ColourName(head);
        h->RelatedTile()->TileValue = ColourName(tail);
        ASSERT_TRUE(pill->MoveTileUpDown(-1));
        ASSERT_TRUE(pill->MoveTileUpDown(-1));
        if (vertical) {
            ASSERT_TRUE(pill->RotateTile(-1));
        }
        while (pill->HeadTile()->GridXY.x > x) ASSERT_TRUE(pill->MoveTileLeftRight(-1));
        while (pill->HeadTile()->GridXY.x < x) ASSERT_TRUE(pill->MoveTileLeftRight(1));
        if (beforeLock) beforeLock();
        while (pill->MoveTileUpDown(-1)) {}
    }
    static std::string ColourName(char c) { return c == 'r' ? "red" : c == 'b' ? "blue" : "yellow"; }
    int Score() const { return Puzzle::GlobalGameManager::Instance().Score; }

    Puzzle::LayoutGrid* grid = nullptr;
    Puzzle::PillManager* pill = nullptr;
    GameLogic* logic = nullptr;
    Puzzle::GameboardLogic* board = nullptr;
    std::vector<Puzzle::LevelOutcome> Outcomes;
};

struct BatchCase {
    const char* name;
    int halves, viruses;
    int expected;
};

class BatchScore : public Session, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchScore, AddsSizeTimesWeights) {
    const BatchCase c = GetParam();
    EXPECT_EQ(GameLogic::BatchScore(c.halves, c.viruses), c.expected);
    // The same batch cleared off a board.
    std::vector<Puzzle::GameboardTile*> tiles;
    for (int i = 0; i < c.halves + c.viruses; ++i) tiles.push_back(Put(*board, i % 10, i / 10, 'r', i >= c.halves));
    Virus(9, 19, 'b');  // keeps the level going
    EXPECT_TRUE(logic->handleMatchedTiles(tiles));
    EXPECT_EQ(Score(), c.expected);
    EXPECT_EQ(board->CountTiles(), 1);
    EXPECT_EQ(CountSounds(PuzzleSound::Eat), 1);
}

INSTANTIATE_TEST_SUITE_P(GameLogic, BatchScore,
                         ::testing::Values(BatchCase{"four_halves", 4, 0, 32}, BatchCase{"three_halves_one_virus", 3, 1, 64},
                                           BatchCase{"two_and_two", 2, 2, 96}, BatchCase{"one_half_three_viruses", 1, 3, 128},
                                           BatchCase{"cross_of_seven", 7, 0, 98},
                                           BatchCase{"two_runs_of_four_in_one_scan", 8, 0, 128}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Session, TheRulesLeaveTheGridWhereTheSceneSetUpPutIt) {
    // The session was started with its grid at the origin: layout belongs to the scene set-up.
    const Engine::Vec3 at = grid->GetTransform().Position();
    EXPECT_FLOAT_EQ(at.x, 0.f);
    EXPECT_FLOAT_EQ(at.y, 0.f);
}

TEST_F(Session, FewerThanFourClearNothing) {
    std::vector<Puzzle::GameboardTile*> tiles{Half(0, 0, 'r'), Half(1, 0, 'r'), Half(2, 0, 'r')};
    EXPECT_FALSE(logic->handleMatchedTiles(tiles));
    EXPECT_EQ(board->CountTiles(), 3);
    EXPECT_EQ(Score(), 0);
    EXPECT_EQ(CountSounds(PuzzleSound::Eat), 0);
}

TEST_F(Session, LineOfThreeReleasesNextCapsuleInSameFrame) {
    Virus(9, 0, 'b');
    Half(7, 0, 'r');
    LockCapsule(7, 'r', 'y', true);  // red at (7, 1), yellow above: three reds at most
    EXPECT_NE(pill->HeadTile(), nullptr);
    EXPECT_EQ(pill->HeadTile()->GridXY, (Puzzle::GridCell{4, 20, 0}));
    EXPECT_EQ(Score(), 0);
    EXPECT_EQ(board->CountTiles(), 4);
}

TEST_F(Session, HeadAndTailLinesAreTwoBatches) {
    Virus(9, 0, 'y');
    for (int y = 0; y < 3; ++y) {
        Half(2, y, 'r');
        Half(3, y, 'b');
    }
    LockCapsule(2, 'r', 'b', false);
    EXPECT_EQ(Score(), 64);
    EXPECT_EQ(CountSounds(PuzzleSound::Eat), 2);
    EXPECT_EQ(board->CountTiles(), 1);
    // Nothing falls, so the cascade settles at once and the next capsule is in play.
    EXPECT_NE(pill->HeadTile(), nullptr);
}

TEST_F(Session, HeadLineHoldingTailIsOneBatch) {
    Virus(9, 0, 'b');
    for (int y = 0; y < 3; ++y) Half(5, y, 'y');
    LockCapsule(5, 'y', 'y', true);
    EXPECT_EQ(Score(), 5 * 10);
    EXPECT_EQ(CountSounds(PuzzleSound::Eat), 1);
}

TEST_F(Session, CrossOfSevenAtLockScores98) {
    Virus(9, 0, 'b');
    for (int x = 1; x <= 3; ++x)
        for (int y = 0; y <= 2; ++y) Virus(x, y, 'y');
    for (int y = 0; y <= 2; ++y) Half(4, y, 'r');
    for (int x = 1; x <= 3; ++x) Half(x, 3, 'r');
    Virus(5, 2, 'y');
    LockCapsule(4, 'r', 'b', false);
    EXPECT_EQ(Score(), 98);
    EXPECT_EQ(CountSounds(PuzzleSound::Eat), 1);
}

TEST_F(Session, CascadeScanClearsTwoSeparateRunsAsOneBatch) {
    Virus(9, 5, 'b');
    for (int x = 0; x < 4; ++x) Half(x, 0, 'r');      // already a line of four: left alone until a clear
    for (int x = 6; x < 10; ++x) Half(x, 0, 'b');
    for (int y = 0; y < 3; ++y) Half(5, y, 'y');
    LockCapsule(5, 'y', 'y', true);
    // The lock's own batch of five at once; the scan's batch of eight when the board settles.
    EXPECT_EQ(Score(), 50 + 128);
    EXPECT_EQ(CountSounds(PuzzleSound::Eat), 2);
    EXPECT_EQ(board->CountTiles(), 1);
}

TEST_F(Session, CascadeLetsHalvesFallEveryTenthOfASecondThenRescans) {
    std::vector<Puzzle::ClearedBatch> told;
    Puzzle::ScopedSubscription<const Puzzle::ClearedBatch&> cleared(
        Puzzle::PuzzleEvents::Cleared(), [&](const Puzzle::ClearedBatch& b) { told.push_back(b); });
    Virus(9, 0, 'b');
    for (int x : {0, 2, 3, 4}) Virus(x, 0, 'b');
    Virus(1, 0, 'r');
    for (int x = 0; x < 3; ++x) Half(x, 1, 'y');
    // Three loose reds over a gap in column 1: once the yellow row goes they fall two rows
    // onto the red virus and make a line of four.
    for (int y = 3; y <= 5; ++y) Half(1, y, 'r');
    LockCapsule(3, 'y', 'r', false);  // yellow (3, 1) completes the row, red (4, 1)
    EXPECT_EQ(Score(), 32);
    EXPECT_EQ(board->GetAtXY(1, 2)->TileValue, "red");  // the first step falls at once
    EXPECT_EQ(board->GetAtXY(1, 5), nullptr);
    app.StepSeconds(0.075, Frame);
    EXPECT_EQ(board->GetAtXY(1, 1), nullptr);
    app.StepSeconds(0.025, Frame);
    EXPECT_EQ(board->GetAtXY(1, 1)->TileValue, "red");  // second step after 0.1 s
    EXPECT_EQ(Score(), 32);
    EXPECT_EQ(pill->HeadTile(), nullptr);
    app.StepSeconds(0.075, Frame);
    EXPECT_EQ(Score(), 32);
    app.StepSeconds(0.025, Frame);
    // A step that moves nothing, then the scan: one virus and three halves.
    EXPECT_EQ(Score(), 32 + 64);
    EXPECT_EQ(CountSounds(PuzzleSound::Eat), 2);
    EXPECT_EQ(board->GetAtXY(1, 0), nullptr);
    EXPECT_NE(pill->HeadTile(), nullptr);
    // The presentation hears each batch with its cells, points and place in the cascade.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].Chain, 1);
    EXPECT_EQ(told[0].Points, 32);
    EXPECT_EQ(told[0].Cells.size(), 4u);
    EXPECT_EQ(told[1].Chain, 2);
    EXPECT_EQ(told[1].Points, 64);
    ASSERT_EQ(told[1].Cells.size(), 4u);
    EXPECT_EQ(std::count_if(told[1].Cells.begin(), told[1].Cells.end(), [](const Puzzle::ClearedCell& c) { return c.Virus; }), 1);
    EXPECT_EQ(told[1].Cells.front().Colour, "red");
}

TEST_F(Session, LastVirusClearedWinsAfterCascadeWithoutScoringLeftovers) {
    Virus(0, 0, 'r');
    Half(0, 1, 'r');
    Half(0, 2, 'r');
    Half(8, 0, 'b');
    LockCapsule(0, 'r', 'r', true);
    EXPECT_EQ(Score(), 5 * (10 + 4 * 2));
    EXPECT_TRUE(Popups.empty());
    EXPECT_EQ(board->CountTiles(), 0);  // the leftover half exploded at once
    EXPECT_EQ(pill->NextHeadTile(), nullptr);
    const size_t yeah = std::find(Sounds.begin(), Sounds.end(), PuzzleSound::Yeah) - Sounds.begin();
    const size_t stop = std::find(Sounds.begin(), Sounds.end(), PuzzleSound::StopAllMusic) - Sounds.begin();
    ASSERT_LT(yeah, Sounds.size());
    EXPECT_LT(stop, yeah);
    app.StepSeconds(0.95, Frame);
    EXPECT_TRUE(Popups.empty());
    app.StepSeconds(0.1, Frame);
    ASSERT_EQ(Popups.size(), 1u);
    EXPECT_EQ(Popups[0], PuzzlePopup::Win);
    EXPECT_EQ(Score(), 90);
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().GetHighScore(), 0);  // a win never stores it
    ASSERT_EQ(Outcomes.size(), 1u);
    EXPECT_EQ(Outcomes[0], Puzzle::LevelOutcome::Won);
    app.StepSeconds(3.0, Frame);
    EXPECT_EQ(Popups.size(), 1u);
}

TEST_F(Session, VirusLineWaitsForFirstCascadeScanThenWinsWhenItSettles) {
    for (int x = 0; x < 4; ++x) Virus(x, 0, 'b');  // placed in a line: not cleared by placing
    LockCapsule(6, 'r', 'y', false);                 // a lock without a clear leaves them
    EXPECT_EQ(board->CountTiles(), 6);
    EXPECT_NE(pill->HeadTile(), nullptr);
    // A clear elsewhere: the cascade's scan takes the viruses, the last ones, and the level is won.
    for (int y = 0; y < 3; ++y) Half(9, y, 'y');
    LockCapsule(9, 'y', 'r', true);  // yellow (9, 3) makes four, red (9, 4) is left single
    EXPECT_EQ(Score(), 32);
    EXPECT_EQ(board->CountTiles(), 7);  // the virus line is still there
    app.StepSeconds(0.3, Frame);       // the red half falls a row per step down to row 0
    EXPECT_EQ(board->CountTiles(), 7);
    app.StepSeconds(0.1, Frame);  // a step that moves nothing, then the scan
    EXPECT_EQ(Score(), 32 + 4 * 40);
    EXPECT_EQ(CountSounds(PuzzleSound::Eat), 2);
    EXPECT_EQ(CountSounds(PuzzleSound::Yeah), 1);
    EXPECT_EQ(board->CountTiles(), 0);  // leftovers explode without score
    EXPECT_EQ(Score(), 32 + 4 * 40);
    app.StepSeconds(1.0, Frame);
    EXPECT_EQ(Popups, (std::vector<PuzzlePopup>{PuzzlePopup::Win}));
}

TEST_F(Session, BlockedEntryLosesStoringHighScoreFirst) {
    HighScoreWitness::SeenHighScore = -1;
    Virus(9, 0, 'b');
    Puzzle::GlobalGameManager::Instance().Score = 250;
    LockCapsule(0, 'r', 'b', false, [&] {
        // A tile in the entry: the release after this lock is refused.
        auto& go = app.ActiveScene().Spawn("Witness");
        go.Add<HighScoreWitness>();
        auto& witness = go.Add<Puzzle::GameboardTile>();
        witness.Init({5, 20, 0}, grid, nullptr, false);
        witness.TileValue = "red";
        ASSERT_TRUE(board->SetAtXY(5, 20, &witness));
    });
    EXPECT_EQ(pill->HeadTile(), nullptr);
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().GetHighScore(), 250);
    // In the frame of the refused release the whole bottle explodes, with its sound.
    EXPECT_EQ(board->CountTiles(), 0);
    EXPECT_EQ(HighScoreWitness::SeenHighScore, 250) << "stored before anything explodes";
    EXPECT_EQ(CountSounds(PuzzleSound::Explosion), 1);
    app.StepSeconds(Puzzle::GameLogic::LostDelay - 0.05, Frame);
    EXPECT_TRUE(Popups.empty());
    app.StepSeconds(0.05, Frame);
    ASSERT_EQ(Popups.size(), 1u);
    EXPECT_EQ(Popups[0], PuzzlePopup::Lose);
    ASSERT_EQ(Outcomes.size(), 1u);
    EXPECT_EQ(Outcomes[0], Puzzle::LevelOutcome::Lost);
}

TEST_F(Session, OnlineLossTellsMatchBeforeItsPopup) {
    Puzzle::GameContext::GameChallenge();
    std::vector<std::string> order;
    Puzzle::ScopedSubscription<> lose(Puzzle::PuzzleEvents::ChallengeLose(), [&] { order.push_back("lose"); });
    Puzzle::ScopedSubscription<PuzzlePopup> popup(Puzzle::PuzzleEvents::Popup(), [&](PuzzlePopup p) {
        order.push_back(p == PuzzlePopup::LoseChallenge ? "popup" : "other");
    });
    int eaten = 0;
    Puzzle::ScopedSubscription<> eat(Puzzle::PuzzleEvents::ChallengeVirusEaten(), [&] { ++eaten; });
    Virus(9, 0, 'b');
    LockCapsule(0, 'r', 'b', false, [&] { Half(4, 20, 'r'); });
    // The rival hears of the loss with the popup, half a second after the refused release.
    app.StepSeconds(Puzzle::GameLogic::LostDelay - 0.05, Frame);
    EXPECT_TRUE(order.empty());
    app.StepSeconds(0.05, Frame);
    EXPECT_EQ(order, (std::vector<std::string>{"lose", "popup"}));
    EXPECT_EQ(eaten, 0);  // the exploding bottle counts for nothing online
}

// A result from outside decides the match: the capsule in play still steers and locks, but its
// clears end nothing here (no won sequence, no popup) and no next capsule comes.
TEST_F(Session, AfterAMatchIsDecidedElsewhereLateClearsEndNothing) {
    Puzzle::GameContext::GameChallenge();
    Virus(0, 0, 'y');
    Virus(0, 1, 'y');
    LockCapsule(0, 'y', 'y', true, [] { Puzzle::GameManager::GameState() = Puzzle::GameState::ENDGAME; });
    EXPECT_EQ(board->GetAtXY(0, 0), nullptr) << "the last viruses were cleared";
    app.StepSeconds(3.0, Frame);
    EXPECT_TRUE(Popups.empty());
    EXPECT_TRUE(Outcomes.empty());
    EXPECT_EQ(CountSounds(PuzzleSound::Yeah), 0);
    EXPECT_EQ(pill->HeadTile(), nullptr);
    EXPECT_TRUE(logic->LevelEnded());
}

TEST_F(Session, OnlineWinShowsChallengePopup) {
    Puzzle::GameContext::GameChallenge();
    int eaten = 0;
    Puzzle::ScopedSubscription<> eat(Puzzle::PuzzleEvents::ChallengeVirusEaten(), [&] { ++eaten; });
    Virus(0, 0, 'y');
    Virus(0, 1, 'y');
    LockCapsule(0, 'y', 'y', true);
    EXPECT_EQ(eaten, 2);
    app.StepSeconds(1.05, Frame);
    ASSERT_EQ(Popups.size(), 1u);
    EXPECT_EQ(Popups[0], PuzzlePopup::WinChallenge);
}

}  // namespace
}  // namespace PuzzleTest
