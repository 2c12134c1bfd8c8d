// The capsule in play: made from two random halves, shown in the preview place above the
// entry, released into the neck, falling one row per interval, moved and rotated on request
// (with fixed fallbacks when a turn is blocked) and locked into the board when it cannot fall.
// Every outcome is reported through OnPillEvent; input steers it through IGameTileMover.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Template.h"
#include "puzzle/GameboardLogic.h"
#include "rules/BottleDraw.h"
#include "rules/Session.h"
#include "services/framework/MonoBase.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Puzzle {

enum class PILL_EVENT : int32_t {
    ROTATE = 0,
    ROTATE_FAIL = 1,
    MOVE = 2,
    MOVE_FAIL = 3,
    DROP = 4,       // one row down, or the capsule has just locked
    DROP_FAIL = 5,  // never raised
    SET = 6,        // locked, both halves on the board
    SET_FAIL = 7,
};

// (event, head, tail); listeners run inside the raising call.
using PillEvent = Engine::Event<PILL_EVENT, GameboardTile*, GameboardTile*>;

// Steering of the capsule in play; each call returns true when the capsule moved.
class IGameTileMover {
public:
    virtual ~IGameTileMover() = default;
    virtual bool RotateTile(int direction) = 0;          // +1 clockwise, -1 counterclockwise
    virtual bool MoveTileLeftRight(int direction) = 0;   // -1 left, +1 right
    virtual bool MoveTileUpDown(int direction) = 0;      // only -1: one row down, or lock
};

// Where a rotation puts the two halves, from the rotation tables. `HeadSwaps` is true when the
// old tail becomes the head.
struct RotationResult {
    GridCell HeadEnd;  // where the old head ends
    GridCell TailEnd;  // where the old tail ends
    bool HeadSwaps = false;
};

class PillManager : public Tavri::MonoBase, public IGameTileMover {
public:
    static constexpr float DropTimeEpsilon = 1e-5f;

    Engine::Template pillTemplate;  // one capsule half; copied twice per capsule
    PillEvent OnPillEvent;

    void Init(LayoutGrid* inGameGrid, GameboardLogic* inGameboardLogic);
    void SpawnNextDropablePill();
    // False when the entry is blocked; then no capsule is in play.
    bool DropNextPill();
    // Explodes the preview; a later scheduled preview makes none.
    void LevelOver();

    bool RotateTile(int direction) override;
    bool MoveTileLeftRight(int direction) override;
    bool MoveTileUpDown(int direction) override;
    bool canMoveHeadAndTail(int xoffset, int yoffset) const;

    // What a player sees of the capsule: the halves in play and the preview (none when absent).
    GameboardTile* HeadTile() const { return headTile; }
    GameboardTile* NextHeadTile() const { return nextHeadTile; }
    GridCell SpawnLocation() const { return spawnLocation; }
    float DropDelay() const { return dropDelay; }
    float NextDropTime() const { return nextDropTime; }
    // The capsules made so far, two colour letters each ("rb yy ..."), in the order dealt.
    const std::string& Dealt() const { return dealt; }

    // Set while the rules library plays the level: steering goes to it (true when the capsule
    // moved) and the capsule's halves only follow what it says, through the calls below.
    std::function<bool(Rules::Input)> RulesInput;
    void ShowPreview(const std::string& headColour, const std::string& tailColour);
    bool ReleasePreview();
    // Puts the halves in play where the rules have them; a turn that swapped head and tail
    // swaps the tiles too.
    void FollowCapsule(const Rules::CapsuleView& capsule);
    // The halves settle into the board (SET), then DROP as a lock raises it.
    void SettleCapsule();
    void RaiseDrop();
    void SetNextDropTime(float seconds) { nextDropTime = seconds; }

    // The rules on their own, for any board and cells: shared with planners.
    static bool CanMove(const GameboardLogic& board, GridCell head, GridCell tail, int xoffset, int yoffset);
    static std::optional<RotationResult> TryRotate(const GameboardLogic& board, GridCell head, GridCell tail,
                                                   int direction);
    // The same rotation table over any bottle, given which cells are free.
    static std::optional<RotationResult> TryRotate(const std::function<bool(GridCell)>& isFree, GridCell head,
                                                   GridCell tail, int direction);

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    void setPartsToGamboard();
    void notePreview(GameboardTile* head, GameboardTile* tail);
    void LevelOverPreviewOnly();
    bool dropNextDrop();
    GameboardTile* makeHalf(GridCell cell);

    LayoutGrid* gameGrid = nullptr;             // not owned
    GameboardLogic* gameboardLogic = nullptr;   // not owned: the session loop's board
    GameboardTile* headTile = nullptr;
    GameboardTile* nextHeadTile = nullptr;
    float dropDelay = 1.0f;
    float nextDropTime = 0.f;
    GridCell spawnLocation;
    bool levelOver = false;
    std::optional<Rules::CapsuleSequence> sequence;  // a dealt match: the seed's capsules
    std::string dealt;
};

}  // namespace Puzzle
