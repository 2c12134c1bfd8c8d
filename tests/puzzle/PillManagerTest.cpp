// The falling capsule: every row of the rotation tables, moves, the fall, locking and release.
#include "PuzzleFixture.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/PillManager.h"

#include <tuple>

namespace PuzzleTest {
namespace {

using Puzzle::GridCell;
using Puzzle::PILL_EVENT;
using Puzzle::PillManager;

// One row of the table: the capsule before the turn, the cells in its way and the result. aEnd and
// bEnd follow the halves A and B, not their roles: in cw_h_try1 A ends above at (3, 6) and B at
// (3, 5), and swaps tells that B is now the head.
struct RotateCase {
    const char* name;
    // 1 turns clockwise, -1 counterclockwise; 0 is no turn and must fail.
    int direction;
    bool vertical;   // B above A, else B right of A
    GridCell a;
    std::vector<GridCell> blocked;
    bool ok;
    // Left empty in rows that fail, where the test returns before comparing them.
    GridCell aEnd, bEnd;
    bool swaps;
};

class RotationTable : public PuzzleTestBase, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(RotationTable, TakesFirstFreeTry) {
    const RotateCase c = GetParam();
    Puzzle::GameboardLogic board;
    board.InitBoard(10, 22, 4, 2);
    for (GridCell b : c.blocked) Put(board, b.x, b.y, 'r');
    // B follows from A: for A at (3, 5) it is (3, 6) when vertical and (4, 5) when horizontal.
    const GridCell b = c.vertical ? GridCell{c.a.x, c.a.y + 1, 0} : GridCell{c.a.x + 1, c.a.y, 0};
    // TryRotate works on cells alone, so no capsule or scene object is needed; only the blocked
    // cells hold tiles.
    const auto r = PillManager::TryRotate(board, c.a, b, c.direction);
    // Must stop the test on a mismatch, because the lines below read the result.
    ASSERT_EQ(r.has_value(), c.ok);
    if (!c.ok) return;
    EXPECT_EQ(r->HeadEnd, c.aEnd);
    EXPECT_EQ(r->TailEnd, c.bEnd);
    EXPECT_EQ(r->HeadSwaps, c.swaps);
}

// A cell with its third member 0, like the cells the test builds itself.
constexpr GridCell C(int x, int y) { return {x, y, 0}; }

// Within a group each row blocks what the tries before it need, so exactly the next one is left.
// Clockwise from horizontal, (3, 6) rules out try 1, (4, 6) try 2, (3, 4) try 3 and (4, 4) try 4.
// In the rows at columns 9 and 0 the wall does the blocking: at column 9 try 1 would need column
// 10. The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    PillManager, RotationTable,
    ::testing::Values(
        // Clockwise, horizontal at (3, 5)-(4, 5): B, the lower half, becomes the head.
        RotateCase{"cw_h_try1", 1, false, C(3, 5), {}, true, C(3, 6), C(3, 5), true},
        RotateCase{"cw_h_try2", 1, false, C(3, 5), {C(3, 6)}, true, C(4, 6), C(4, 5), true},
        RotateCase{"cw_h_try3", 1, false, C(3, 5), {C(3, 6), C(4, 6)}, true, C(3, 5), C(3, 4), true},
        RotateCase{"cw_h_try4", 1, false, C(3, 5), {C(3, 6), C(4, 6), C(3, 4)}, true, C(4, 5), C(4, 4), true},
        RotateCase{"cw_h_blocked", 1, false, C(3, 5), {C(3, 6), C(4, 6), C(3, 4), C(4, 4)}, false, {}, {}, false},
        // Clockwise, vertical: A stays the head.
        RotateCase{"cw_v_try1", 1, true, C(3, 5), {}, true, C(3, 5), C(4, 5), false},
        RotateCase{"cw_v_try2", 1, true, C(3, 5), {C(4, 5)}, true, C(2, 5), C(3, 5), false},
        RotateCase{"cw_v_blocked", 1, true, C(3, 5), {C(4, 5), C(2, 5)}, false, {}, {}, false},
        RotateCase{"cw_v_rightmost", 1, true, C(9, 5), {}, true, C(8, 5), C(9, 5), false},
        RotateCase{"cw_v_leftmost", 1, true, C(0, 5), {}, true, C(0, 5), C(1, 5), false},
        // Counterclockwise, horizontal: A stays the head.
        RotateCase{"ccw_h_try1", -1, false, C(3, 5), {}, true, C(3, 5), C(3, 6), false},
        RotateCase{"ccw_h_try2", -1, false, C(3, 5), {C(3, 6)}, true, C(4, 5), C(4, 6), false},
        RotateCase{"ccw_h_try3", -1, false, C(3, 5), {C(3, 6), C(4, 6)}, true, C(3, 4), C(3, 5), false},
        RotateCase{"ccw_h_try4", -1, false, C(3, 5), {C(3, 6), C(4, 6), C(3, 4)}, true, C(4, 4), C(4, 5), false},
        RotateCase{"ccw_h_blocked", -1, false, C(3, 5), {C(3, 6), C(4, 6), C(3, 4), C(4, 4)}, false, {}, {}, false},
        // Counterclockwise, vertical: B, the left half, becomes the head.
        RotateCase{"ccw_v_try1", -1, true, C(3, 5), {}, true, C(4, 5), C(3, 5), true},
        RotateCase{"ccw_v_try2", -1, true, C(3, 5), {C(4, 5)}, true, C(3, 5), C(2, 5), true},
        RotateCase{"ccw_v_blocked", -1, true, C(3, 5), {C(4, 5), C(2, 5)}, false, {}, {}, false},
        RotateCase{"ccw_v_rightmost", -1, true, C(9, 5), {}, true, C(9, 5), C(8, 5), true},
        RotateCase{"ccw_v_leftmost", -1, true, C(0, 5), {}, true, C(1, 5), C(0, 5), true},
        // Horizontal on the floor: tries 3 and 4 lead below row 0, which is not a cell.
        RotateCase{"cw_h_floor_blocked_above", 1, false, C(3, 0), {C(3, 1), C(4, 1)}, false, {}, {}, false},
        RotateCase{"direction_zero", 0, false, C(3, 5), {}, false, {}, {}, false}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(PillManagerRules, RotationOfMisshapenCapsuleFails) {
    Puzzle::GameboardLogic board;
    board.InitBoard(10, 22, 4, 2);
    // The tail left of the head: neither orientation with the head first.
    EXPECT_FALSE(PillManager::TryRotate(board, C(4, 5), C(3, 5), 1));
    // Here the tail is below the head, which is refused as well: only a tail directly right of or
    // above the head counts as a capsule.
    EXPECT_FALSE(PillManager::TryRotate(board, C(4, 5), C(4, 4), -1));
}

// A capsule manager on a 10 x 22 board, released and steerable.
class Capsule : public PuzzleTestBase {
protected:
    // The state is set to PLAY first because it is shared between scenes and the capsule falls
    // only in PLAY. Init and the subscription come before the first frame, so the manager starts
    // with its grid and board and no event is lost.
    Capsule() {
        Puzzle::GameManager::GameState() = Puzzle::GameState::PLAY;
        board.InitBoard(10, 22, 4, 2);
        auto& gridObject = app.ActiveScene().Spawn("Grid");
        grid = &gridObject.Add<Puzzle::LayoutGrid>();
        auto& pillObject = app.ActiveScene().Spawn("Pill");
        pill = &pillObject.Add<PillManager>();
        // Each half gets a display that remembers the last type it was told to show, which the
        // tests read back.
        pill->pillTemplate = Engine::Template("Half", [](Engine::GameObject& go) { go.Add<RecordingDisplay>(); });
        pill->Init(grid, &board);
        pill->OnPillEvent.Subscribe([this](PILL_EVENT e, Puzzle::GameboardTile* h, Puzzle::GameboardTile* t) {
            Events.push_back({e, h, t});
        });
        app.Step(Frame);  // Start: the fall interval of the difficulty
    }

    // Releases a capsule and moves it so that its head is at (x, y), horizontal.
    void ReleaseAt(int x, int y) {
        // The capsule goes down before it goes sideways, because the neck at the entry allows only
        // columns 3 to 6. For (0, 10) that is ten moves down from row 20 and then four left from
        // column 4. Reaching a resting place does not lock it; only a further move down does.
        ASSERT_TRUE(pill->DropNextPill());
        while (pill->HeadTile()->GridXY.y > y) ASSERT_TRUE(pill->MoveTileUpDown(-1));
        while (pill->HeadTile()->GridXY.x > x) ASSERT_TRUE(pill->MoveTileLeftRight(-1));
        while (pill->HeadTile()->GridXY.x < x) ASSERT_TRUE(pill->MoveTileLeftRight(1));
        // The moves made on the way are dropped, so a test sees only the events it causes itself.
        Events.clear();
    }
    // Head and Tail may be called only while a capsule is in play, as they read through HeadTile()
    // unchecked.
    GridCell Head() const { return pill->HeadTile()->GridXY; }
    GridCell Tail() const { return pill->HeadTile()->RelatedTile()->GridXY; }

    // The pointers serve to tell which tiles were reported; a tile may be gone by the time the
    // event is looked at.
    struct Raised {
        PILL_EVENT Event;
        Puzzle::GameboardTile* Head;
        Puzzle::GameboardTile* Tail;
    };
    Puzzle::GameboardLogic board;
    // The grid and the manager belong to the scene, the board to this fixture.
    Puzzle::LayoutGrid* grid = nullptr;
    PillManager* pill = nullptr;
    std::vector<Raised> Events;
};

TEST_F(Capsule, PreviewAndReleasePositions) {
    EXPECT_EQ(pill->SpawnLocation(), C(4, 20));
    pill->SpawnNextDropablePill();
    auto* preview = pill->NextHeadTile();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GridXY, C(4, 21));
    EXPECT_EQ(preview->RelatedTile()->GridXY, C(5, 21));
    EXPECT_EQ(preview->GetGameObject().Get<RecordingDisplay>()->Last, Puzzle::TILE_DISPLAY_TYPE::LEFT);
    EXPECT_EQ(preview->RelatedTile()->GetGameObject().Get<RecordingDisplay>()->Last, Puzzle::TILE_DISPLAY_TYPE::RIGHT);
    pill->SpawnNextDropablePill();  // one preview only
    EXPECT_EQ(pill->NextHeadTile(), preview);

    ASSERT_TRUE(pill->DropNextPill());
    // The preview's own tiles enter the game, one row lower; no new capsule is made for it.
    EXPECT_EQ(pill->HeadTile(), preview);
    EXPECT_EQ(Head(), C(4, 20));
    EXPECT_EQ(Tail(), C(5, 20));
    EXPECT_EQ(pill->NextHeadTile(), nullptr);
    // The preview place stays empty for a second.
    app.StepSeconds(0.95, Frame);
    EXPECT_EQ(pill->NextHeadTile(), nullptr);
    app.StepSeconds(0.1, Frame);
    EXPECT_NE(pill->NextHeadTile(), nullptr);
}

TEST_F(Capsule, ClockwiseAtEntryLiftsIntoPreviewRow) {
    ASSERT_TRUE(pill->DropNextPill());
    ASSERT_TRUE(pill->RotateTile(1));
    // The old head goes up to (4, 21) and the other half moves under it to (4, 20) as the new
    // head. Row 21 is a real cell, so the turn works right at the entry.
    EXPECT_EQ(Head(), C(4, 20));
    EXPECT_EQ(Tail(), C(4, 21));
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Event, PILL_EVENT::ROTATE);
    // The event already carries the new head, so the swap is done before listeners are called.
    EXPECT_EQ(Events[0].Head, pill->HeadTile());
    EXPECT_EQ(pill->HeadTile()->GetGameObject().Get<RecordingDisplay>()->Last, Puzzle::TILE_DISPLAY_TYPE::BELOW);
}

TEST_F(Capsule, FourClockwiseTurnsComeBack) {
    ReleaseAt(3, 10);
    auto* a = pill->HeadTile();
    auto* b = a->RelatedTile();
    const std::string ca = a->TileValue;
    // With A at (3, 10) and B at (4, 10), the turns give B below A, then B left of A, then A below
    // B, then the start again. The first and third swap the head, so A ends as the head.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pill->RotateTile(1));
    EXPECT_EQ(pill->HeadTile(), a);
    EXPECT_EQ(a->GridXY, C(3, 10));
    EXPECT_EQ(b->GridXY, C(4, 10));
    // One turn each way cancels, without lifting the capsule.
    ASSERT_TRUE(pill->RotateTile(1));
    // The turn back sends B to (4, 10) and brings A down to (3, 10), where it is the head again.
    ASSERT_TRUE(pill->RotateTile(-1));
    EXPECT_EQ(pill->HeadTile(), a);
    EXPECT_EQ(a->GridXY, C(3, 10));
}

TEST_F(Capsule, BlockedBothWaysFailsAndStays) {
    ReleaseAt(3, 10);
    // These four cells, two above and two below, take away all four tries in both directions.
    for (GridCell c : {C(3, 11), C(4, 11), C(3, 9), C(4, 9)}) Put(board, c.x, c.y, 'r');
    auto* head = pill->HeadTile();
    EXPECT_FALSE(pill->RotateTile(1));
    EXPECT_FALSE(pill->RotateTile(-1));
    EXPECT_EQ(pill->HeadTile(), head);
    EXPECT_EQ(Head(), C(3, 10));
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Event, PILL_EVENT::ROTATE_FAIL);
    EXPECT_EQ(Events[1].Event, PILL_EVENT::ROTATE_FAIL);
}

TEST_F(Capsule, VerticalWithBothSidesTakenCannotRotate) {
    ReleaseAt(3, 10);
    ASSERT_TRUE(pill->RotateTile(-1));  // vertical in column 3, rows 10-11
    // Only the cells beside the lower half matter, as a vertical capsule lies down in its lower
    // row; the free cells in row 11 do not help.
    Put(board, 2, 10, 'b');
    Put(board, 4, 10, 'b');
    EXPECT_FALSE(pill->RotateTile(1));
    EXPECT_FALSE(pill->RotateTile(-1));
    EXPECT_EQ(Head(), C(3, 10));
    EXPECT_EQ(Tail(), C(3, 11));
}

TEST_F(Capsule, SideMovesStopAtWallsAndTiles) {
    ReleaseAt(0, 10);
    EXPECT_FALSE(pill->MoveTileLeftRight(-1));
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Event, PILL_EVENT::MOVE_FAIL);
    // The capsule covers columns 0 and 1, so a move to the right needs (2, 10) for its tail.
    Put(board, 2, 10, 'y');
    EXPECT_FALSE(pill->MoveTileLeftRight(1));
    // Clearing only takes the tile off the board and hands it back; Die then removes the tile
    // itself.
    board.ClearTileAtXY(2, 10)->Die();
    EXPECT_TRUE(pill->MoveTileLeftRight(1));
    EXPECT_EQ(Events.back().Event, PILL_EVENT::MOVE);
    EXPECT_EQ(Head(), C(1, 10));
    // In the neck only its four columns exist.
    Events.clear();
}

TEST_F(Capsule, NeckLimitsSideMovesAtEntry) {
    // The capsule enters in columns 4 and 5 of a neck from 3 to 6, so there is one move to the
    // left, and from there two to the right.
    ASSERT_TRUE(pill->DropNextPill());
    EXPECT_TRUE(pill->MoveTileLeftRight(-1));  // columns 3-4
    EXPECT_FALSE(pill->MoveTileLeftRight(-1));
    EXPECT_TRUE(pill->MoveTileLeftRight(1));
    EXPECT_TRUE(pill->MoveTileLeftRight(1));  // columns 5-6
    EXPECT_FALSE(pill->MoveTileLeftRight(1));
}

TEST_F(Capsule, SoftDropOnRestingCapsuleLocksWithSetThenDrop) {
    ReleaseAt(2, 1);
    // A tile under one half is enough to make the capsule rest; the tail has nothing below it.
    Put(board, 2, 0, 'r');
    // Both halves are noted before the lock, since HeadTile() is null afterwards.
    auto* head = pill->HeadTile();
    auto* tail = head->RelatedTile();
    // False means that the capsule did not move down; that it locked is told by the events alone.
    EXPECT_FALSE(pill->MoveTileUpDown(-1));
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Event, PILL_EVENT::SET);
    EXPECT_EQ(Events[0].Head, head);
    EXPECT_EQ(Events[0].Tail, tail);
    EXPECT_EQ(Events[1].Event, PILL_EVENT::DROP);
    EXPECT_EQ(Events[1].Tail, tail);
    EXPECT_EQ(board.GetAtXY(2, 1), head);
    EXPECT_EQ(board.GetAtXY(3, 1), tail);
    EXPECT_EQ(pill->HeadTile(), nullptr);
    // With nothing in play the movers refuse quietly.
    Events.clear();
    EXPECT_FALSE(pill->MoveTileUpDown(-1));
    EXPECT_FALSE(pill->MoveTileLeftRight(1));
    EXPECT_FALSE(pill->RotateTile(1));
    EXPECT_TRUE(Events.empty());
}

TEST_F(Capsule, SetListenerMayReleaseNextBeforeClosingDrop) {
    ReleaseAt(0, 0);
    pill->OnPillEvent.Subscribe([this](PILL_EVENT e, Puzzle::GameboardTile*, Puzzle::GameboardTile*) {
        // Only SET releases the next capsule. The fixture's listener was subscribed earlier and
        // has already noted this SET.
        if (e == PILL_EVENT::SET) pill->DropNextPill();
    });
    EXPECT_FALSE(pill->MoveTileUpDown(-1));
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[1].Event, PILL_EVENT::DROP);
    // The closing DROP reports whatever is in play at that moment, here the capsule the listener
    // has just released.
    EXPECT_EQ(Events[1].Head, pill->HeadTile());
    EXPECT_EQ(Head(), C(4, 20));
}

TEST_F(Capsule, LockIntoTakenCellFailsAndRemovesCapsule) {
    ReleaseAt(2, 1);
    Put(board, 2, 0, 'r');
    // The capsule in play is not stored on the board, so its cells count as free until it locks
    // and a tile can be put there.
    auto* squatter = Put(board, 3, 1, 'b');  // under the tail: only a board edit can do this
    auto* head = pill->HeadTile();
    // The reference turns false once the object is destroyed, so it can be tested at the end where
    // a plain pointer could not.
    Engine::Ref<Engine::GameObject> headObject(head->gameObject());
    Engine::Log::Capture log;
    EXPECT_FALSE(pill->MoveTileUpDown(-1));
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Event, PILL_EVENT::SET_FAIL);
    EXPECT_EQ(Events[1].Event, PILL_EVENT::DROP);
    EXPECT_TRUE(log.Contains("TILE PLACEMENT ERROR!", Engine::LogLevel::Error));
    EXPECT_EQ(board.GetAtXY(2, 1), nullptr);  // the stored half is taken back
    EXPECT_EQ(board.GetAtXY(3, 1), squatter);
    EXPECT_EQ(pill->HeadTile(), nullptr);
    EXPECT_FALSE(headObject);
}

TEST_F(Capsule, UpwardMoveIsRefusedSilently) {
    ReleaseAt(3, 10);
    // Only -1 moves the capsule. Up and 0 return false without a MOVE_FAIL, unlike a side move
    // into a wall.
    EXPECT_FALSE(pill->MoveTileUpDown(1));
    EXPECT_FALSE(pill->MoveTileUpDown(0));
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Head(), C(3, 10));
}

TEST_F(Capsule, FallsOneRowPerIntervalAndSoftDropRestartsIt) {
    Puzzle::GameContext::GameNormal();
    app.StepFrames(1, Frame);
    // The interval is taken when the component starts; a fresh manager for Normal.
    auto& obj = app.ActiveScene().Spawn("Pill2");
    // Both managers share the board, but the fixture's own has released no capsule, so only this
    // one is watched.
    auto* normal = &obj.Add<PillManager>();
    normal->Init(grid, &board);
    app.Step(Frame);
    EXPECT_FLOAT_EQ(normal->DropDelay(), 0.7f);
    ASSERT_TRUE(normal->DropNextPill());
    // 27 frames are 0.675 s, just short of the interval; the 28th reaches 0.7 s and brings the
    // row.
    app.StepSeconds(0.675, Frame);
    EXPECT_EQ(normal->HeadTile()->GridXY.y, 20);
    app.Step(Frame);  // 0.7 s
    EXPECT_EQ(normal->HeadTile()->GridXY.y, 19);
    app.StepSeconds(0.5, Frame);
    EXPECT_TRUE(normal->MoveTileUpDown(-1));  // restarts the countdown
    EXPECT_EQ(normal->HeadTile()->GridXY.y, 18);
    // Counted from the soft drop. Had the old countdown gone on, the next row would have come 0.2
    // s after it, long before this check.
    app.StepSeconds(0.675, Frame);
    EXPECT_EQ(normal->HeadTile()->GridXY.y, 18);
    app.Step(Frame);
    EXPECT_EQ(normal->HeadTile()->GridXY.y, 17);
}

TEST_F(Capsule, PauseStopsFallButNotSteering) {
    ASSERT_TRUE(pill->DropNextPill());
    Puzzle::GameManager::GameState() = Puzzle::GameState::PAUSE;
    app.StepSeconds(3.0, Frame);
    EXPECT_EQ(Head(), C(4, 20));
    EXPECT_TRUE(pill->MoveTileLeftRight(-1));
    // The turn lifts the other half into row 21, so the head stays in row 20 and the checks below
    // can still tell a fall from a turn.
    EXPECT_TRUE(pill->RotateTile(1));
    Puzzle::GameManager::GameState() = Puzzle::GameState::ENDGAME;
    app.StepSeconds(3.0, Frame);
    EXPECT_EQ(Head().y, 20);
    // A decided match stops the fall only: the capsule still steers and drops.
    EXPECT_TRUE(pill->MoveTileLeftRight(1));
    EXPECT_TRUE(pill->RotateTile(-1));
    const int row = Head().y;
    EXPECT_TRUE(pill->MoveTileUpDown(-1));
    EXPECT_EQ(Head().y, row - 1);
    Puzzle::GameManager::GameState() = Puzzle::GameState::PLAY;
    app.StepSeconds(1.0, Frame);
    // One row for the soft drop and one for the second of play. The six seconds during which the
    // fall was stopped are not made up for.
    EXPECT_EQ(Head().y, row - 2);
}

TEST_F(Capsule, BlockedEntryRefusesReleaseAndNoNewPreviewAfterLevelOver) {
    // Only the tail's entry cell is taken; (4, 20) is free, yet both must be for a release.
    Put(board, 5, 20, 'r');
    pill->SpawnNextDropablePill();
    auto* preview = pill->NextHeadTile();
    EXPECT_FALSE(pill->DropNextPill());
    EXPECT_EQ(pill->HeadTile(), nullptr);
    EXPECT_EQ(pill->NextHeadTile(), preview);  // stays in the preview place
    EXPECT_EQ(preview->GridXY, C(4, 21));
    pill->LevelOver();
    EXPECT_EQ(pill->NextHeadTile(), nullptr);
    // Twice the second after which a new preview would normally appear.
    app.StepSeconds(2.0, Frame);
    EXPECT_EQ(pill->NextHeadTile(), nullptr);
}

TEST_F(Capsule, FullyFilledCapsuleStackReachingNeckStillReleases) {
    // A stack up to row 19 in columns 4 and 5 leaves the entry free.
    for (int y = 0; y < 20; ++y) {
        // The colours alternate both upwards and sideways, so no two neighbours match. Row 19 is
        // the highest row filled, and a release needs only the two cells in row 20.
        Put(board, 4, y, y % 2 ? 'r' : 'b');
        Put(board, 5, y, y % 2 ? 'b' : 'r');
    }
    EXPECT_TRUE(pill->DropNextPill());
}

}  // namespace
}  // namespace PuzzleTest
