// The bottle's grid: shape, storing, run queries, gravity, display types and relations.
#include "PuzzleFixture.h"

#include <algorithm>

namespace PuzzleTest {
namespace {

using Puzzle::GameboardLogic;
using Puzzle::GameboardTile;
using Puzzle::TILE_DISPLAY_TYPE;

// Shares one empty bottle per test. Put and PutPill lay tiles straight into cells, so a test
// starts from an exact layout without playing capsules.
class Board : public PuzzleTestBase {
protected:
    // Ten columns and 22 rows, of which the top 2 form a neck 4 wide. The neck is centred: (10 -
    // 4) / 2 = 3, so it spans columns 3 to 6, and the body takes rows 0 to 19.
    Board() { board.InitBoard(10, 22, 4, 2); }
    GameboardLogic board;
};

TEST_F(Board, ShapeIsBodyPlusNeck) {
    EXPECT_TRUE(board.IsXYValid(0, 0));
    // The top right corner of the body; one column further is outside.
    EXPECT_TRUE(board.IsXYValid(9, 19));
    EXPECT_FALSE(board.IsXYValid(10, 0));
    EXPECT_FALSE(board.IsXYValid(-1, 5));
    EXPECT_FALSE(board.IsXYValid(0, -1));
    // The neck is columns 3 to 6 of rows 20 and 21.
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(board.IsXYValid(x, 20), x >= 3 && x <= 6) << x;
        EXPECT_EQ(board.IsXYValid(x, 21), x >= 3 && x <= 6) << x;
    }
    EXPECT_FALSE(board.IsXYValid(4, 22));
}

TEST_F(Board, SetIntoTakenOrInvalidCellIsRefused) {
    auto* a = Put(board, 2, 3, 'r');
    auto& go = app.ActiveScene().Spawn("Other");
    auto& other = go.Add<GameboardTile>();
    // A refused tile leaves the board as it was: the first tile keeps its cell.
    EXPECT_FALSE(board.SetAtXY(2, 3, &other));
    EXPECT_EQ(board.GetAtXY(2, 3), a);
    EXPECT_FALSE(board.SetAtXY(0, 21, &other));  // beside the neck
    EXPECT_FALSE(board.SetAtXY(10, 0, &other));
    // Reading or clearing a cell outside the shape gives null, so callers can probe beside the
    // neck without checking first.
    EXPECT_EQ(board.GetAtXY(0, 21), nullptr);
    EXPECT_EQ(board.ClearTileAtXY(0, 21), nullptr);
    // Clearing hands back the tile that was in the cell. It empties the cell without destroying
    // the tile, which is what Die is for.
    EXPECT_EQ(board.ClearTileAtXY(2, 3), a);
    EXPECT_EQ(board.GetAtXY(2, 3), nullptr);
}

TEST_F(Board, QueryOnEmptyOrInvalidCellIsEmpty) {
    // No tile gives an empty list, unlike a tile in too short a run, which gives a list holding
    // just itself.
    EXPECT_TRUE(board.GetMatchedTilesAtXY(3, 3).empty());
    EXPECT_TRUE(board.GetMatchedTilesAtXY(-1, 0).empty());
    EXPECT_TRUE(board.GetMatchedTilesAtXY(0, 21).empty());
}

struct RunCase {
    const char* name;
    int length;        // tiles of one colour in a row through the queried cell
    bool vertical;
    int queriedIndex;  // which of them is queried
    // Below four this is 1, because the result then holds the queried tile alone.
    size_t expected;
};

class RunLength : public Board, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunLength, CountsOnlyFourOrMore) {
    const RunCase c = GetParam();
    // The run starts at index 1, which leaves an empty cell before it, so both ways of ending a
    // run are covered: a gap at one end and another colour at the other.
    for (int i = 0; i < c.length; ++i) c.vertical ? Put(board, 2, 1 + i, 'b') : Put(board, 1 + i, 2, 'b');
    // A different colour right after the run stops it.
    c.vertical ? Put(board, 2, 1 + c.length, 'r') : Put(board, 1 + c.length, 2, 'r');
    // Turns the index into a cell. For five_vertical, index 4 is (2, 5): the blues fill rows 1 to
    // 5 and the red sits at row 6.
    const int qx = c.vertical ? 2 : 1 + c.queriedIndex, qy = c.vertical ? 1 + c.queriedIndex : 2;
    const auto& run = board.GetMatchedTilesAtXY(qx, qy);
    EXPECT_EQ(run.size(), c.expected);
    // front() on an empty list is undefined, so the test has to stop here if nothing came back.
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(run.front(), board.GetAtXY(qx, qy));
}

// Lengths three, four and five surround the limit in both directions, and the queried index moves
// between the ends and the middle because a run has to be followed both ways from the cell.
INSTANTIATE_TEST_SUITE_P(
    GameboardLogic, RunLength,
    ::testing::Values(RunCase{"three_vertical", 3, true, 1, 1}, RunCase{"four_vertical_from_bottom", 4, true, 0, 4},
                      RunCase{"four_vertical_from_middle", 4, true, 2, 4}, RunCase{"five_vertical", 5, true, 4, 5},
                      RunCase{"three_horizontal", 3, false, 0, 1}, RunCase{"four_horizontal", 4, false, 3, 4},
                      RunCase{"five_horizontal_middle", 5, false, 2, 5}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Board, CrossCountsSharedTileOnce) {
    // Vertical 4 in column 4 (rows 0..3) and horizontal 4 in row 2 (columns 2..5), sharing (4, 2).
    for (int y = 0; y < 4; ++y) Put(board, 4, y, 'y');
    // Column 4 is left out because the vertical run already filled (4, 2).
    for (int x : {2, 3, 5}) Put(board, x, 2, 'y');
    const auto& run = board.GetMatchedTilesAtXY(4, 2);
    // 4 + 4 tiles less the shared one.
    ASSERT_EQ(run.size(), 7u);
    EXPECT_EQ(std::count(run.begin(), run.end(), board.GetAtXY(4, 2)), 1);
    // Order: the tile, up, down, right, left.
    EXPECT_EQ(run[1], board.GetAtXY(4, 3));
    EXPECT_EQ(run[2], board.GetAtXY(4, 1));
    EXPECT_EQ(run[3], board.GetAtXY(4, 0));
    EXPECT_EQ(run[4], board.GetAtXY(5, 2));
    EXPECT_EQ(run[5], board.GetAtXY(3, 2));
    EXPECT_EQ(run[6], board.GetAtXY(2, 2));
}

TEST_F(Board, ShortSidePairIsNotIncluded) {
    for (int y = 0; y < 4; ++y) Put(board, 4, y, 'r');
    Put(board, 5, 1, 'r');
    Put(board, 6, 1, 'r');
    // Row 1 has three reds, (4, 1) to (6, 1), which is too short. The two directions are judged
    // separately, so the pair does not join the column's four.
    EXPECT_EQ(board.GetMatchedTilesAtXY(4, 1).size(), 4u);
}

TEST_F(Board, VirusAndHalfOfOneColourMatch) {
    Put(board, 0, 0, 'r', true);
    Put(board, 0, 1, 'r');
    Put(board, 0, 2, 'r', true);
    Put(board, 0, 3, 'r');
    // Matching goes by colour alone; viruses in rows 0 and 2 do not break the run.
    EXPECT_EQ(board.GetMatchedTilesAtXY(0, 0).size(), 4u);
}

TEST_F(Board, NeckWallsStopHorizontalRun) {
    // Row 20 holds only columns 3..6: four in the neck is a run, nothing beside it can join.
    for (int x = 3; x <= 6; ++x) Put(board, x, 20, 'b');
    EXPECT_EQ(board.GetMatchedTilesAtXY(3, 20).size(), 4u);
    board.ClearTileAtXY(6, 20);
    // Three are left in columns 3 to 5, so the result falls back to the queried tile.
    EXPECT_EQ(board.GetMatchedTilesAtXY(3, 20).size(), 1u);
    // Below the neck the same three continue into the body row.
    for (int x = 2; x <= 4; ++x) Put(board, x, 19, 'b');
    // Completes columns 1 to 4 of row 19, where the body is ten wide and the neck's walls no
    // longer apply.
    Put(board, 1, 19, 'b');
    EXPECT_EQ(board.GetMatchedTilesAtXY(1, 19).size(), 4u);
}

TEST_F(Board, EmptyGapStopsRun) {
    for (int x : {0, 1, 3, 4, 5}) Put(board, x, 0, 'y');
    // Five yellows share the row, but the gap at column 2 splits them into two and three, and
    // neither part reaches four.
    EXPECT_EQ(board.GetMatchedTilesAtXY(1, 0).size(), 1u);
    EXPECT_EQ(board.GetMatchedTilesAtXY(3, 0).size(), 1u);
}

TEST_F(Board, QueryListIsReusedByNextQuery) {
    for (int y = 0; y < 4; ++y) Put(board, 1, y, 'r');
    const auto& first = board.GetMatchedTilesAtXY(1, 0);
    EXPECT_EQ(first.size(), 4u);
    const auto& second = board.GetMatchedTilesAtXY(7, 7);
    // Both references name one list owned by the board. A caller that needs a result after the
    // next query has to copy it.
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(first.empty());
}

TEST_F(Board, HorizontalCapsuleHeldUpByOneCell) {
    Put(board, 3, 0, 'r');
    auto [left, right] = PutPill(board, 3, 1, 'b', 4, 1, 'y');
    // The red at (3, 0) blocks the left half. The cell under the right half is free, but a capsule
    // moves as a whole or not at all.
    EXPECT_FALSE(board.CompressBoard());
    EXPECT_EQ(board.GetAtXY(3, 1), left);
    EXPECT_EQ(board.GetAtXY(4, 1), right);
}

TEST_F(Board, HorizontalCapsuleFallsWhenBothCellsFree) {
    auto [left, right] = PutPill(board, 3, 2, 'b', 4, 2, 'y');
    // One call is one step of a single row, and the return value tells whether anything moved.
    EXPECT_TRUE(board.CompressBoard());
    EXPECT_EQ(board.GetAtXY(3, 1), left);
    EXPECT_EQ(board.GetAtXY(4, 1), right);
    // The tile's own coordinates have to follow its cell, or later queries and displays would work
    // from the old place.
    EXPECT_EQ(left->GridXY, (Puzzle::GridCell{3, 1, 0}));
    EXPECT_EQ(board.GetAtXY(3, 2), nullptr);
}

TEST_F(Board, VerticalCapsuleFallsTogether) {
    auto [low, high] = PutPill(board, 6, 3, 'r', 6, 4, 'b');
    // A virus at row 1 stops the fall: the capsule goes from rows 3 and 4 to rows 2 and 3, and the
    // second call finds nothing to move.
    Put(board, 6, 1, 'y', true);
    EXPECT_TRUE(board.CompressBoard());
    EXPECT_EQ(board.GetAtXY(6, 2), low);
    EXPECT_EQ(board.GetAtXY(6, 3), high);
    EXPECT_EQ(board.GetAtXY(6, 4), nullptr);
    EXPECT_FALSE(board.CompressBoard());
}

TEST_F(Board, StackOfLooseHalvesFallsTogether) {
    // Three loose halves at rows 2..4 over an empty column: two steps to the bottom.
    Put(board, 8, 2, 'r');
    Put(board, 8, 3, 'b');
    Put(board, 8, 4, 'y');
    // All three halves drop in the same step, as each frees its cell for the one above. Rows 2 to
    // 4 reach rows 0 to 2 after two calls, and the third reports no movement.
    EXPECT_TRUE(board.CompressBoard());
    EXPECT_TRUE(board.CompressBoard());
    EXPECT_FALSE(board.CompressBoard());
    EXPECT_EQ(board.GetAtXY(8, 0)->TileValue, "red");
    EXPECT_EQ(board.GetAtXY(8, 1)->TileValue, "blue");
    EXPECT_EQ(board.GetAtXY(8, 2)->TileValue, "yellow");
}

TEST_F(Board, VirusesAndBottomRowNeverMove) {
    auto* virus = Put(board, 2, 5, 'r', true);
    auto* bottom = Put(board, 3, 0, 'b');
    // The virus has free cells beneath it and still stays, while the half is already on the floor.
    EXPECT_FALSE(board.CompressBoard());
    EXPECT_EQ(board.GetAtXY(2, 5), virus);
    EXPECT_EQ(board.GetAtXY(3, 0), bottom);
}

TEST_F(Board, HalfWithRemovedPartnerBecomesSingleAndFalls) {
    // Supports the right half only. Once that half is gone, the left one has the free cell (4, 0)
    // below it.
    Put(board, 5, 0, 'y');
    auto [left, right] = PutPill(board, 4, 1, 'b', 5, 1, 'r');
    // Clearing the cell and removing the tile are separate steps: this one frees the cell, and Die
    // then breaks the link to the partner.
    board.ClearTileAtXY(5, 1);
    right->Die();
    EXPECT_EQ(left->RelatedTile(), nullptr);
    EXPECT_EQ(left->GetTileDisplayType(), TILE_DISPLAY_TYPE::NONE);
    // The display was told as part of the removal, without a call to UpdateDisplay from the test.
    EXPECT_EQ(left->GetGameObject().Get<RecordingDisplay>()->Last, TILE_DISPLAY_TYPE::NONE);
    EXPECT_TRUE(board.CompressBoard());
    EXPECT_EQ(board.GetAtXY(4, 0), left);
}

TEST_F(Board, DisplayTypes) {
    auto [left, right] = PutPill(board, 1, 1, 'r', 2, 1, 'b');
    auto [low, high] = PutPill(board, 5, 1, 'r', 5, 2, 'b');
    auto* single = Put(board, 8, 1, 'y');
    auto* virus = Put(board, 8, 0, 'y', true);
    EXPECT_EQ(left->GetTileDisplayType(), TILE_DISPLAY_TYPE::LEFT);
    EXPECT_EQ(right->GetTileDisplayType(), TILE_DISPLAY_TYPE::RIGHT);
    EXPECT_EQ(low->GetTileDisplayType(), TILE_DISPLAY_TYPE::BELOW);
    EXPECT_EQ(high->GetTileDisplayType(), TILE_DISPLAY_TYPE::ABOVE);
    EXPECT_EQ(single->GetTileDisplayType(), TILE_DISPLAY_TYPE::NONE);
    EXPECT_EQ(virus->GetTileDisplayType(), TILE_DISPLAY_TYPE::ENEMY);
    // A partner that is neither beside nor above nor below shows as single.
    right->SetXY(3, 4);
    // The type is worked out from both positions when asked. The partner is now 2 columns and 3
    // rows away, so none of the four sides fits.
    EXPECT_EQ(left->GetTileDisplayType(), TILE_DISPLAY_TYPE::NONE);
    left->UpdateDisplay();
    EXPECT_EQ(left->GetGameObject().Get<RecordingDisplay>()->Last, TILE_DISPLAY_TYPE::NONE);
    EXPECT_EQ(left->GetGameObject().Get<RecordingDisplay>()->LastValue, "red");
}

TEST_F(Board, RemoveRelationBreaksBothSidesOnlyWhenMutual) {
    auto [a, b] = PutPill(board, 1, 1, 'r', 2, 1, 'b');
    a->RemoveRelation();
    EXPECT_EQ(a->RelatedTile(), nullptr);
    // Both tiles referred to one another, so one call frees both and the partner's display changes
    // to single as well.
    EXPECT_EQ(b->RelatedTile(), nullptr);
    EXPECT_EQ(b->GetGameObject().Get<RecordingDisplay>()->Last, TILE_DISPLAY_TYPE::NONE);
    // One-sided: the other tile's reference points elsewhere and is left alone.
    auto* c = Put(board, 5, 5, 'y');
    auto* d = Put(board, 6, 5, 'y');
    auto* e = Put(board, 7, 5, 'y');
    c->SetRelatedTile(d);
    // The middle tile now points at the third one, so the first tile's reference to it is no
    // longer returned.
    d->SetRelatedTile(e);
    c->RemoveRelation();
    EXPECT_EQ(c->RelatedTile(), nullptr);
    EXPECT_EQ(d->RelatedTile(), e);
}

TEST_F(Board, RandomColourIsUniformOverThree) {
    int red = 0, blue = 0, yellow = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string v = GameboardTile::getRandomValue();
        red += v == "red";
        blue += v == "blue";
        yellow += v == "yellow";
    }
    // A value outside the three names would make this sum fall short.
    EXPECT_EQ(red + blue + yellow, 3000);
    for (int n : {red, blue, yellow}) {
        // 1000 of each are expected, with a standard deviation of about 26 (the root of 3000 * 1/3
        // * 2/3). The limits lie almost six deviations away, so a fair draw practically never
        // fails.
        EXPECT_GT(n, 850);
        EXPECT_LT(n, 1150);
    }
}

}  // namespace
}  // namespace PuzzleTest

#include "engine/core/Pool.h"
#include "puzzle/HudManager.h"

namespace PuzzleTest {
namespace {

// Removing a tile: its explosion, and who hears about a removed virus.
class TileDie : public Board {
protected:
    TileDie() {
        auto& pool = app.ActiveScene().Spawn("Pools").Add<Engine::SpawnPool>();
        pool.PoolName = "Pools";
        // Empty templates will do, because the tests just count how many were spawned under each
        // name.
        for (const char* name : {"VirusExplosion", "VirusExplosion_1", "VirusExplosion_2"})
            pool.AddItem(Engine::Template(name, [](Engine::GameObject&) {}));
        // The local reference hides the member of the same name, so this-> is needed to reach it.
        this->pool = &pool;
        eaten = Puzzle::ScopedSubscription<>(Puzzle::PuzzleEvents::ChallengeVirusEaten(), [this] { ++Eaten; });
    }
    Engine::SpawnPool* pool = nullptr;
    int Eaten = 0;
    // Declared last, so it is destroyed first and the handler ends before the counter it writes
    // to.
    Puzzle::ScopedSubscription<> eaten;
};

TEST_F(TileDie, ExplosionByColour) {
    // Plain halves explode too: red uses the first name, blue the second and yellow the third.
    Put(board, 0, 0, 'r')->Die();
    Put(board, 1, 0, 'b')->Die();
    Put(board, 2, 0, 'b')->Die();
    Put(board, 3, 0, 'y')->Die();
    EXPECT_EQ(pool->CountSpawned("VirusExplosion"), 1);
    EXPECT_EQ(pool->CountSpawned("VirusExplosion_1"), 2);
    EXPECT_EQ(pool->CountSpawned("VirusExplosion_2"), 1);
    auto* odd = Put(board, 4, 0, 'r');
    odd->TileValue = "green";
    odd->Die();
    // The green tile spawned nothing, so the total stays at 1 + 2 + 1.
    EXPECT_EQ(pool->CountSpawned("VirusExplosion") + pool->CountSpawned("VirusExplosion_1") +
                  pool->CountSpawned("VirusExplosion_2"),
              4);
}

TEST_F(TileDie, OnlineEatenVirusReportedOutsideGameOverSweep) {
    Puzzle::GameContext::GameChallenge();
    // The flag marks a removal in the sweep at the end of a game, which must not count as a virus
    // eaten by the player.
    Put(board, 0, 0, 'r', true)->Die(true);
    EXPECT_EQ(Eaten, 0);
    Put(board, 1, 0, 'r', true)->Die(false);
    EXPECT_EQ(Eaten, 1);
    Put(board, 2, 0, 'r', false)->Die(false);  // a capsule half is no virus
    EXPECT_EQ(Eaten, 1);
}

TEST_F(TileDie, SinglePlayHudCountsDownEitherWay) {
    auto* hud = Puzzle::HudManager::Instance();
    // The HUD is dereferenced from here on, so the test stops if there is none.
    ASSERT_NE(hud, nullptr);
    hud->TotalVirus = 5;
    Put(board, 0, 0, 'r', true)->Die(true);
    Put(board, 1, 0, 'r', true)->Die(false);
    Put(board, 2, 0, 'r')->Die(false);
    // Two viruses leave 5 - 2 = 3. Here the sweep flag makes no difference, unlike the online
    // report, and the half does not count.
    EXPECT_EQ(hud->TotalVirus, 3);
    EXPECT_EQ(hud->TxtVirus, "3");
    EXPECT_EQ(Eaten, 0);
}

TEST_F(TileDie, ObjectIsDestroyed) {
    auto* t = Put(board, 0, 0, 'r');
    // Taken before Die, because the raw pointer cannot be used afterwards. The reference turns
    // empty when its object is destroyed.
    Engine::Ref<Engine::GameObject> go(t->gameObject());
    board.ClearTileAtXY(0, 0);
    t->Die();
    EXPECT_FALSE(go);
}

}  // namespace
}  // namespace PuzzleTest

namespace PuzzleTest {
namespace {

// The cascade scan must equal its plain definition: a match query at every cell, rows from the
// bottom and columns from the left, keeping each tile of a result of four or more once.
std::vector<Puzzle::GameboardTile*> ScanByDefinition(Puzzle::GameboardLogic& board) {
    std::vector<Puzzle::GameboardTile*> out;
    for (int y = 0; y < board.Height(); ++y)
        for (int x = 0; x < board.Width(); ++x) {
            // Copied rather than bound by reference, since the board reuses its list at the next
            // query.
            const auto run = board.GetMatchedTilesAtXY(x, y);
            // Covers empty and invalid cells, which give 0, and short runs, which give 1.
            if (run.size() <= 3) continue;
            // Tiles keep the order in which they were first met. That order is part of the result,
            // because the comparison below is element by element.
            for (auto* t : run)
                if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
        }
    return out;
}

class ScanEquivalence : public Board, public ::testing::WithParamInterface<int> {};

TEST_P(ScanEquivalence, MatchesQueryAtEveryCell) {
    // The seed comes from the parameter, so a failing board can be built again by running the same
    // case.
    Engine::Random::Seed(static_cast<uint64_t>(GetParam()));
    // Dense random boards in two colours (many runs) or three, neck included, with an odd colour.
    const int colours = GetParam() % 2 ? 2 : 3;
    for (int y = 0; y < board.Height(); ++y)
        for (int x = 0; x < board.Width(); ++x)
            if (board.IsXYValid(x, y) && Engine::Random::Range(0, 10) < 7) {
                auto* t = Put(board, x, y, "rby"[Engine::Random::Range(0, colours)], Engine::Random::Range(0, 4) == 0);
                // A few tiles get a colour outside the usual three, which the fast scan has to
                // treat exactly as the plain query does.
                if (Engine::Random::Range(0, 50) == 0) t->TileValue = "green";
            }
    std::vector<Puzzle::GameboardTile*> fast;
    board.CollectAllRuns(fast);
    const auto plain = ScanByDefinition(board);
    // Compares the pointers in order, so a scan that finds the same tiles in another sequence
    // fails as well.
    EXPECT_EQ(fast, plain);
    if (colours == 2) {
        // Two empty lists would also be equal, so this makes sure that the comparison had
        // something to compare.
        EXPECT_FALSE(plain.empty());  // dense two-colour boards always hold runs
    }
}

// The end of Range is exclusive: seeds 1 to 12, six for each number of colours.
INSTANTIATE_TEST_SUITE_P(GameboardLogic, ScanEquivalence, ::testing::Range(1, 13));

TEST_F(Board, ScanOfBoardWithoutRunsIsEmpty) {
    // One step right or up moves to the next colour, so neighbours differ everywhere: row 0 reads
    // r, b, y, r and row 1 reads b, y, r, b.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 3; ++y) Put(board, x, y, "rby"[(x + y) % 3]);
    // Starts with a leftover entry to show that the scan empties the list it is given, even when
    // it finds no runs.
    std::vector<Puzzle::GameboardTile*> out{nullptr};
    board.CollectAllRuns(out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace PuzzleTest
