// End to end: whole levels played headless in the game scene.
#include "PuzzleFixture.h"
#include "puzzle/Autoplay.h"
#include "puzzle/GameLogic.h"
#include "puzzle/HudManager.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/PillManager.h"

namespace PuzzleTest {
namespace {

using Puzzle::GameDifficult;

class AutoPlayerLevels : public PuzzleTestBase, public ::testing::WithParamInterface<int> {};

TEST_P(AutoPlayerLevels, WinsEasyLevelWithFixedSeed) {
    const int level = GetParam();
    Puzzle::RegisterPuzzleScenes(app);
    const auto result = Puzzle::RunAutoplay(app, GameDifficult::Easy, level, 42);
    EXPECT_TRUE(result.Ended) << result.Error;
    EXPECT_TRUE(result.Won) << Puzzle::FormatAutoplayResult(result);
    EXPECT_GT(result.Score, 0);
    ASSERT_EQ(Popups.size(), 1u);
    EXPECT_EQ(Popups[0], Puzzle::PuzzlePopup::Win);
    // The won sequence never touches the high score.
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().GetHighScore(), 0);
    RecordProperty("result", Puzzle::FormatAutoplayResult(result));
}

INSTANTIATE_TEST_SUITE_P(Easy, AutoPlayerLevels, ::testing::Range(1, 11));

}  // namespace
}  // namespace PuzzleTest
