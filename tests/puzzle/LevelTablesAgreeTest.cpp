// The rules keep their own copy of the level table (the server holds a level's replay to it):
// it must deal every level exactly as the game does.
#include "puzzle/LevelChart.h"
#include "rules/Levels.h"

#include <gtest/gtest.h>

namespace {

TEST(LevelTables, TheRulesAndTheGameDealEveryLevelAlike) {
    const auto& game = Puzzle::LevelChart::LevelList();
    ASSERT_EQ(game.size(), static_cast<size_t>(Rules::LevelCount));
    for (const auto& row : game) {
        const auto rules = Rules::SingleLevel(row.Level);
        ASSERT_TRUE(rules) << "level " << row.Level;
        EXPECT_EQ(rules->Viruses, row.NumberEnemy) << "level " << row.Level;
        EXPECT_EQ(rules->SpaceTop, row.SpaceTop) << "level " << row.Level;
    }
}

}  // namespace
