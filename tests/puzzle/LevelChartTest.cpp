// The level table, fall speeds, online configurations and virus placement.
#include "PuzzleFixture.h"
#include "puzzle/EnemyPopulator.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/LevelChart.h"
#include "rules/Levels.h"

namespace PuzzleTest {
namespace {

using Puzzle::LevelChart;
using Puzzle::LevelConfig;

// Levels count from 1, so row i of the list holds level i + 1, and GetLevel gives an empty result
// on both sides of the range: 0 and negatives below it, 131 just past the 130 rows.
TEST(LevelChartTable, HasOneRowPerLevelInOrder) {
    const auto& rows = LevelChart::LevelList();
    ASSERT_EQ(rows.size(), 130u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].Level, static_cast<int>(i) + 1);
    EXPECT_FALSE(LevelChart::GetLevel(0));
    EXPECT_FALSE(LevelChart::GetLevel(131));
    EXPECT_FALSE(LevelChart::GetLevel(-5));
}

// The parameter is both key and answer: its Level picks the row to look up, and its other two
// fields are what that row must hold. LevelConfig{1, 2, 7} reads as level 1, two viruses, SpaceTop
// 7.
class LevelRow : public ::testing::TestWithParam<LevelConfig> {};

TEST_P(LevelRow, MatchesTable) {
    const LevelConfig want = GetParam();
    const auto got = LevelChart::GetLevel(want.Level);
    // Stops the test here on a missing level, since the lines below dereference the result.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->NumberEnemy, want.NumberEnemy) << "level " << want.Level;
    EXPECT_EQ(got->SpaceTop, want.SpaceTop) << "level " << want.Level;
}

// The first and last level of every band.
INSTANTIATE_TEST_SUITE_P(
    BandEdges, LevelRow,
    ::testing::Values(LevelConfig{1, 2, 7}, LevelConfig{2, 3, 6}, LevelConfig{3, 4, 6}, LevelConfig{4, 6, 7},
                      LevelConfig{5, 6, 6}, LevelConfig{6, 8, 6}, LevelConfig{7, 8, 6}, LevelConfig{8, 9, 6},
                      LevelConfig{10, 11, 6}, LevelConfig{11, 12, 7}, LevelConfig{18, 19, 7}, LevelConfig{19, 20, 6},
                      LevelConfig{27, 28, 6}, LevelConfig{28, 29, 5}, LevelConfig{40, 41, 5}, LevelConfig{41, 42, 4},
                      LevelConfig{49, 50, 4}, LevelConfig{50, 51, 3}, LevelConfig{56, 57, 3}, LevelConfig{57, 59, 3},
                      LevelConfig{58, 61, 3}, LevelConfig{59, 63, 3}, LevelConfig{60, 65, 3}, LevelConfig{78, 83, 3},
                      LevelConfig{79, 85, 3}, LevelConfig{89, 95, 3}, LevelConfig{90, 95, 3}, LevelConfig{95, 95, 3},
                      LevelConfig{100, 95, 3}, LevelConfig{101, 100, 3}, LevelConfig{111, 100, 3},
                      LevelConfig{112, 102, 3}, LevelConfig{122, 102, 3}, LevelConfig{123, 104, 3},
                      LevelConfig{130, 104, 3}),
    [](const auto& i) { return "level_" + std::to_string(i.param.Level); });

// Viruses go in the 16 lowest rows less SpaceTop, ten cells to a row. Level 130 has 16 - 3 = 13
// rows, so 130 cells for its 104 viruses. A row that broke this would ask for more viruses than
// there are cells.
TEST(LevelChartTable, EveryRowFitsItsBand) {
    for (const auto& row : LevelChart::LevelList())
        EXPECT_LE(row.NumberEnemy, 10 * (16 - row.SpaceTop)) << "level " << row.Level;
}

TEST(LevelChartSpeed, PerDifficulty) {
    using Puzzle::GameDifficult;
    Engine::App app;  // the run that holds the difficulty
    // Easy's 1.0 is the row a second that the held-Down board tests count on when they wait 0.7 s
    // and expect no fall.
    EXPECT_FLOAT_EQ(LevelChart::GetSpeed(GameDifficult::Easy), 1.0f);
    EXPECT_FLOAT_EQ(LevelChart::GetSpeed(GameDifficult::Normal), 0.7f);
    EXPECT_FLOAT_EQ(LevelChart::GetSpeed(GameDifficult::Hard), 0.5f);
    // Without an argument GetSpeed follows the difficulty currently set in GameContext, so the
    // same call answers 1.0 here and 0.5 after GameHard.
    Puzzle::GameContext::GameChallenge();
    EXPECT_FLOAT_EQ(LevelChart::GetSpeed(), 1.0f);
    Puzzle::GameContext::GameHard();
    EXPECT_FLOAT_EQ(LevelChart::GetSpeed(), 0.5f);
    EXPECT_TRUE(Puzzle::GameContext::IsHard());
}

// A virus count asked for, with the SpaceTop and the number of viruses expected back. placed
// differs from count only where the request is out of bounds: 500 comes back as 120, and -3 as 0.
struct OnlineCase {
    int count;
    int spaceTop;
    int placed;
};

class OnlineConfig : public ::testing::TestWithParam<OnlineCase> {};

// SpaceTop does not simply shrink as the count grows: 4 viruses get 4, 5 to 28 get 6, 29 to 41 get
// 5, and from 42 on it is 4 again. The cases sit on both sides of each change.
TEST_P(OnlineConfig, SpaceTopAndCap) {
    const OnlineCase c = GetParam();
    Engine::Log::Capture log;
    const LevelConfig cfg = LevelChart::ChallengeConfig(c.count);
    // Level 0 marks a configuration that is not a row of the table, where GetLevel(0) finds
    // nothing.
    EXPECT_EQ(cfg.Level, 0);
    EXPECT_EQ(cfg.SpaceTop, c.spaceTop);
    EXPECT_EQ(cfg.NumberEnemy, c.placed);
    // The log carries the count as asked, before the cap: 500 viruses log "4 || 500" although 120
    // are placed.
    EXPECT_TRUE(log.Contains(std::to_string(c.spaceTop) + " || " + std::to_string(c.count)));
    // The rules deal the same bottle for the room, so the server and the rival race the game's.
    EXPECT_EQ(Rules::RaceBottle(0, c.count).SpaceTop, c.spaceTop);
}

INSTANTIATE_TEST_SUITE_P(LevelChart, OnlineConfig,
                         ::testing::Values(OnlineCase{4, 4, 4}, OnlineCase{5, 6, 5}, OnlineCase{28, 6, 28},
                                           OnlineCase{29, 5, 29}, OnlineCase{41, 5, 41}, OnlineCase{42, 4, 42},
                                           OnlineCase{50, 4, 50},
                                           // More than a band of 12 rows by 10 columns holds: capped.
                                           OnlineCase{121, 4, 120}, OnlineCase{500, 4, 120}, OnlineCase{-3, 4, 0}),
                         [](const auto& i) {
                             // GoogleTest allows no minus sign in a test name, so -3 becomes
                             // count_minus3.
                             return "count_" + std::string(i.param.count < 0 ? "minus" : "") +
                                    std::to_string(std::abs(i.param.count));
                         });

// Placement on a 10 x 22 board.
class Placement : public PuzzleTestBase {
protected:
    // Wires the populator straight to a bare board, with no GameLogic. The template gives each
    // virus a RecordingDisplay, which the first test reads back.
    Placement() {
        board.InitBoard(10, 22, 4, 2);
        auto& go = app.ActiveScene().Spawn("Grid");
        grid = &go.Add<Puzzle::LayoutGrid>();
        populator = &go.Add<Puzzle::EnemyPopulator>();
        populator->EnemyTemplate = Engine::Template("Virus", [](Engine::GameObject& v) { v.Add<RecordingDisplay>(); });
        populator->Init(&board, grid);
        // Subscribed before any StartLevel, because a level without viruses completes inside that
        // call. No frame has run yet, so completedAt also measures time since the start of the
        // level.
        populator->OnPopulateComplete.Subscribe([this] {
            ++completions;
            completedAt = app.GetClock().Now().GameTime;
        });
    }
    // Rows are scanned from the bottom, row 0, upwards, so the last hit is the highest; an empty
    // board gives -1.
    int HighestRow() const {
        int top = -1;
        for (int y = 0; y < board.Height(); ++y)
            for (int x = 0; x < board.Width(); ++x)
                if (board.GetAtXY(x, y)) top = y;
        return top;
    }
    Puzzle::GameboardLogic board;
    Puzzle::LayoutGrid* grid = nullptr;
    Puzzle::EnemyPopulator* populator = nullptr;
    int completions = 0;
    double completedAt = -1;
};

// Level 1 has two viruses, placed at 0 and 0.1 s. Completion comes one interval after the last
// virus, at 0.2 s, not together with it.
TEST_F(Placement, OneVirusEveryTenthThenCompleteOnce) {
    const auto level = *LevelChart::GetLevel(1);
    populator->StartLevel(level);
    EXPECT_EQ(board.CountTiles(), 1);  // the first at once
    app.StepSeconds(0.1, Frame);
    EXPECT_EQ(board.CountTiles(), 2);
    EXPECT_EQ(completions, 0);
    // Stops at 0.175 s, one frame short of completion, so the next single frame must bring it.
    app.StepSeconds(0.075, Frame);
    EXPECT_EQ(completions, 0);
    app.StepSeconds(0.025, Frame);
    EXPECT_EQ(completions, 1);
    EXPECT_NEAR(completedAt, 0.2, 1e-4);
    app.StepSeconds(2.0, Frame);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(board.CountTiles(), 2);
    // SpaceTop 7 leaves 16 - 7 = 9 rows, numbered 0 to 8.
    EXPECT_LE(HighestRow(), 8);
    for (int y = 0; y < board.Height(); ++y)
        for (int x = 0; x < board.Width(); ++x)
            if (auto* t = board.GetAtXY(x, y)) {
                EXPECT_TRUE(t->IsEnemy());
                EXPECT_EQ(t->GetGameObject().Get<RecordingDisplay>()->Last, Puzzle::TILE_DISPLAY_TYPE::ENEMY);
                EXPECT_EQ(t->GridXY, (Puzzle::GridCell{x, y, 0}));
            }
}

// With a virus every tenth, 104 of them complete at 10.4 s, just inside the 10.5 s stepped. Rows 0
// to 12 are the 13 that SpaceTop 3 leaves.
TEST_F(Placement, LastLevelFillsThirteenRows) {
    populator->StartLevel(*LevelChart::GetLevel(130));
    app.StepSeconds(10.5, Frame);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(board.CountTiles(), 104);
    EXPECT_LE(HighestRow(), 12);
    EXPECT_NEAR(completedAt, 10.4, 1e-3);
}

TEST_F(Placement, CountIsCutToNinetyPercentOfBand) {
    Engine::Log::Capture log;
    // 144 is 90% of the 160 cells in 16 rows of 10. With SpaceTop 6 below, the band has 100 cells,
    // fewer than 144, so the band itself is the limit.
    EXPECT_EQ(Puzzle::EnemyPopulator::CountToPlace(board, {0, 150, 0}), 144);
    EXPECT_TRUE(log.Contains("cut to 144", Engine::LogLevel::Warning));
    // A band with fewer free cells than asked for still finishes.
    EXPECT_EQ(Puzzle::EnemyPopulator::CountToPlace(board, {0, 150, 6}), 100);
    // 100 viruses in 100 cells leave no gap, so placement has to find the very last free cell and
    // still complete, at 10 s.
    populator->StartLevel(LevelConfig{0, 150, 6});
    app.StepSeconds(10.2, Frame);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(board.CountTiles(), 100);
    EXPECT_LE(HighestRow(), 9);
}

// No frame is stepped: the completion has to arrive during StartLevel, or a caller waiting for it
// would see nothing until later.
TEST_F(Placement, NoVirusesCompletesAtOnce) {
    populator->StartLevel(LevelConfig{0, 0, 6});
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(board.CountTiles(), 0);
}

TEST_F(Placement, ColoursAreDrawnPerVirus) {
    populator->StartLevel(*LevelChart::GetLevel(130));
    app.StepSeconds(10.5, Frame);
    int red = 0, blue = 0, yellow = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 10; ++x)
            if (auto* t = board.GetAtXY(x, y)) {
                red += t->TileValue == "red";
                blue += t->TileValue == "blue";
                yellow += t->TileValue == "yellow";
            }
    // The sum shows that no virus has a fourth value. An even split would be about 35 of each
    // colour, so the floor of 15 leaves wide room for chance while still catching a colour that is
    // hardly drawn.
    EXPECT_EQ(red + blue + yellow, 104);
    EXPECT_GT(red, 15);
    EXPECT_GT(blue, 15);
    EXPECT_GT(yellow, 15);
}

}  // namespace
}  // namespace PuzzleTest
