// One level of play as pure rules on a fixed simulation step: virus placement, the capsule's
// release, fall, moves and turns, locking, clears, the cascade's gravity and the end of the
// level. Every wait is a whole number of steps (240 a second: the game's 0.1 s, 0.5 s, 0.7 s
// and 1 s are exact), inputs carry the step they act at, and nothing here reads a clock, a
// float or an unordered container, so the same seed and inputs give the same game anywhere.
#pragma once
#include "rules/BottleDraw.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Rules {

inline constexpr int32_t StepsPerSecond = 240;

// Waits of the level, in steps.
inline constexpr int32_t PlaceSteps = 24;     // one virus every 0.1 s
inline constexpr int32_t CascadeSteps = 24;   // one gravity row every 0.1 s
inline constexpr int32_t PreviewSteps = 240;  // the preview comes back 1 s after a release

// The numbers of GameDifficult.
enum class Mode : uint8_t { Easy = 0, Normal = 1, Hard = 2, Challenge = 3 };
// Steps between two automatic falls: 1 s, 0.7 s, 0.5 s, 1 s.
int32_t FallSteps(Mode mode);

enum class Input : uint8_t { Left = 0, Right = 1, RotateCw = 2, RotateCcw = 3, Down = 4 };
inline constexpr int InputKinds = 5;

struct SessionConfig {
    uint32_t Seed = 0;
    Rules::Mode Difficulty = Rules::Mode::Easy;
    int32_t Viruses = 0;
    int32_t SpaceTop = 0;   // rows of the 16-row virus band left free at its top
    int32_t Width = 10;
    int32_t BodyHeight = 20;
    int32_t NeckHeight = 2;
    int32_t NeckWidth = 4;
};

enum class Phase : uint8_t { Placing, Falling, Cascade, Won, Lost };

struct GridPos {
    int X = 0;
    int Y = 0;
    bool operator==(const GridPos&) const = default;
};

// The turn tables of the capsule: where each half ends, tried in order against free cells.
struct Turn {
    GridPos HeadEnd, TailEnd;
    bool HeadSwaps = false;   // the old tail becomes the head
};
template <class IsFree>
std::optional<Turn> TryTurn(const IsFree& isFree, GridPos a, GridPos b, int direction);

// What one cell holds, as the game's view reads it.
struct CellView {
    uint8_t Colour = 0;   // 0 empty, 1 + Rules::Colour
    bool Virus = false;
    int8_t PartnerDx = 0, PartnerDy = 0;   // a capsule half's other half; 0,0: none
    bool operator==(const CellView&) const = default;
};

struct CapsuleView {
    GridPos Head, Tail;
    uint8_t HeadColour = 0, TailColour = 0;   // 1 + Rules::Colour
};

// One thing that happened in a step, in the order it happened: what a view needs to follow the
// session tile by tile (which cells went, which fell) without re-deriving any rule.
struct Change {
    enum class Kind : uint8_t {
        Placed,     // Cells[0] got a virus of Colour
        Preview,    // a new preview was made
        Released,   // the preview entered the bottle
        Dropped,    // the capsule in play went one row down
        Locked,     // the capsule settled: Cells = head, tail
        Cleared,    // Cells went, scoring Points, Chain 1 at a lock and one more per cascade scan
        Fell,       // each of Cells went one row down, in this order
        Won,
        Lost,
    };
    Kind What = Kind::Placed;
    std::vector<GridPos> Cells;
    uint8_t Colour = 0;
    int32_t Points = 0;
    int32_t Chain = 0;
    uint8_t TailColour = 0;   // Preview: Colour is the head's
};

class Session {
public:
    static constexpr int BandRows = 16;

    explicit Session(const SessionConfig& config);

    // Acts at the current step (before Advance); false when it changed nothing.
    bool Apply(Input input);
    // One simulation step.
    void Advance();

    int64_t StepNumber() const { return step; }
    Phase CurrentPhase() const { return phase; }
    bool Ended() const { return phase == Phase::Won || phase == Phase::Lost; }
    int32_t VirusesLeft() const;
    int32_t VirusesPlaced() const { return placed; }
    int32_t Score() const { return score; }
    uint32_t CapsulesDealt() const { return capsules.Dealt(); }   // the preview counts once made
    uint32_t CapsulesLocked() const { return locked; }
    // The colours of the "next" capsule as the player sees it; none while it is not shown (the
    // first second after a release, and once the game has ended).
    std::optional<CapsuleColours> PreviewColours() const;
    // The board as rows of text, top row first: '.' empty, 'R','B','Y' viruses, 'r','b','y'
    // capsule halves, '1','2','3' the capsule in play (red, blue, yellow); then the phase.
    std::string Picture() const;
    // The viruses placed, "x,y,c;" each in placing order, as the game's populator tells it.
    const std::string& Placement() const { return placementLog; }

    // Rows from the bottom up to the highest tile; empty cells under a tile in their column.
    int32_t StackHeight() const;
    int32_t Holes() const;
    // Neighbouring cells of one colour, across and up: how near the bottle is to its next clears.
    int32_t Alignment() const;

    // A settled cell, bottom row 0 (the capsule in play is not in it): 0 empty or outside the
    // bottle, else 1 + its Colour.
    uint8_t ColourAt(int x, int y) const { return Valid(x, y) ? At(x, y).Colour : 0; }
    bool VirusAt(int x, int y) const { return Valid(x, y) && At(x, y).Virus; }

    int Width() const { return width; }
    int Height() const { return height; }

    // Inside the bottle's shape.
    bool IsCell(int x, int y) const { return Valid(x, y); }
    // A settled cell (empty outside the bottle); the capsule in play is not in it.
    CellView CellAt(int x, int y) const { return Valid(x, y) ? At(x, y) : CellView{}; }
    std::optional<CapsuleView> InPlay() const { return inPlay; }
    std::optional<CapsuleView> Preview() const { return preview; }
    // The step of the next automatic fall while a capsule is in play.
    int64_t NextFallStep() const { return nextFall; }

    // Keeps a list of changes from now on, for a view to follow; off by default (a re-play
    // that only wants the result pays nothing for it).
    void WatchChanges() { watching = true; }
    std::vector<Change> TakeChanges() { return std::exchange(changes, {}); }

    // Sets a settled cell from outside the rules (a board laid by hand). A game edited so is
    // no longer the game its inputs tell; the caller keeps no replay of it.
    void Put(int x, int y, const CellView& cell);

private:
    using Cell = CellView;
    using Capsule = CapsuleView;
    bool Valid(int x, int y) const;
    bool Free(int x, int y) const;
    Cell& At(int x, int y) { return cells[static_cast<size_t>(y * width + x)]; }
    const Cell& At(int x, int y) const { return cells[static_cast<size_t>(y * width + x)]; }
    void PlaceOne();
    void MakePreview();
    void Release();
    void Lock();
    bool ClearBatch(const std::vector<GridPos>& run);
    std::vector<GridPos> MatchedAt(int x, int y) const;
    void CollectAllRuns(std::vector<GridPos>& out) const;
    bool Gravity();
    void SettleOrNext();
    bool AnyVirus() const;
    void Tell(Change::Kind what, std::vector<GridPos> cells = {}, uint8_t colour = 0) {
        if (watching) changes.push_back(Change{what, std::move(cells), colour, 0, 0, 0});
    }

    SessionConfig config;
    int width = 0, height = 0, neckLeft = 0;
    std::vector<Cell> cells;
    VirusDraw virusDraw;
    CapsuleSequence capsules;
    Phase phase = Phase::Placing;
    int64_t step = 0;
    int32_t toPlace = 0, placed = 0, score = 0;
    uint32_t locked = 0;
    int64_t nextPlace = 0;       // Placing: the step of the next virus (or of the first release)
    int64_t nextFall = 0;        // Falling: the step of the next automatic fall
    int64_t nextGravity = 0;     // Cascade: the step of the next gravity row
    int64_t previewAt = -1;      // the step a new preview is made; -1: none due
    std::optional<Capsule> inPlay;
    std::optional<Capsule> preview;
    std::string placementLog;
    int32_t chain = 0;
    bool watching = false;
    std::vector<Change> changes;
};

template <class IsFree>
std::optional<Turn> TryTurn(const IsFree& isFree, GridPos a, GridPos b, int direction) {
    const int x = a.X, y = a.Y;
    const bool horizontal = b.X == x + 1 && b.Y == y;
    const bool vertical = b.X == x && b.Y == y + 1;
    struct Try {
        GridPos Test, AEnd, BEnd;
    };
    auto first = [&](std::initializer_list<Try> tries, bool swaps) -> std::optional<Turn> {
        for (const Try& t : tries)
            if (isFree(t.Test)) return Turn{t.AEnd, t.BEnd, swaps};
        return std::nullopt;
    };
    auto c = [](int cx, int cy) { return GridPos{cx, cy}; };
    if (direction == 1 && horizontal)
        return first({{c(x, y + 1), c(x, y + 1), c(x, y)},
                      {c(x + 1, y + 1), c(x + 1, y + 1), c(x + 1, y)},
                      {c(x, y - 1), c(x, y), c(x, y - 1)},
                      {c(x + 1, y - 1), c(x + 1, y), c(x + 1, y - 1)}},
                     true);
    if (direction == 1 && vertical)
        return first({{c(x + 1, y), c(x, y), c(x + 1, y)}, {c(x - 1, y), c(x - 1, y), c(x, y)}}, false);
    if (direction == -1 && horizontal)
        return first({{c(x, y + 1), c(x, y), c(x, y + 1)},
                      {c(x + 1, y + 1), c(x + 1, y), c(x + 1, y + 1)},
                      {c(x, y - 1), c(x, y - 1), c(x, y)},
                      {c(x + 1, y - 1), c(x + 1, y - 1), c(x + 1, y)}},
                     false);
    if (direction == -1 && vertical)
        return first({{c(x + 1, y), c(x + 1, y), c(x, y)}, {c(x - 1, y), c(x, y), c(x - 1, y)}}, true);
    return std::nullopt;
}

// Turns frames of any length into whole simulation steps, in integer nanoseconds so no
// rounding of a frame's length can skip or repeat a step over a long game.
class FixedStepClock {
public:
    static constexpr int64_t NanosPerSecond = 1'000'000'000LL;
    // The number of steps due after a frame of `frameNanos` (a negative frame counts as none).
    int64_t Frame(int64_t frameNanos);

private:
    int64_t totalNanos = 0;
    int64_t given = 0;
};

}  // namespace Rules
