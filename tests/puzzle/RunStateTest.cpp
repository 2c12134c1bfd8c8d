// The game's state belongs to the running App: a second App (a nested one, or the next test's)
// starts with the start values, and the first App finds its own values again afterwards.
#include "engine/core/App.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/GlobalGameManager.h"

#include <gtest/gtest.h>

namespace {

using Puzzle::GameDifficult;

// What a run changes as it plays: the difficulty, the session state, the level source and the
// score.
void PlayARound() {
    Puzzle::GameContext::GameHard();
    Puzzle::GameManager::GameState() = Puzzle::GameState::PAUSE;
    Puzzle::GameManager::SavedLevelSource() = [](GameDifficult) { return 42; };
    Puzzle::GlobalGameManager::Instance().Score = 1200;
}

TEST(GameRunState, ASecondAppStartsCleanAndTheFirstKeepsItsValues) {
    Engine::App first;
    PlayARound();
    {
        Engine::App second;
        EXPECT_TRUE(Puzzle::GameContext::IsEasy());
        EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::NONE);
        EXPECT_FALSE(Puzzle::GameManager::SavedLevelSource());
        EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Score, 0);
        Puzzle::GameContext::GameNormal();
    }
    EXPECT_TRUE(Puzzle::GameContext::IsHard()) << "the nested run's choice stayed there";
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PAUSE);
    ASSERT_TRUE(Puzzle::GameManager::SavedLevelSource());
    EXPECT_EQ(Puzzle::GameManager::SavedLevelSource()(GameDifficult::Hard), 42);
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Score, 1200);
}

}  // namespace
