/*
 * Takes a capsule from preview through release, fall, moves and turns to its place on the board.
 * nextHeadTile is the waiting capsule and headTile the falling one; both point at the head, and
 * the tail is reached through RelatedTile. Without RulesInput, Update times the fall, and a fall
 * that is blocked stores the halves in the board. With RulesInput set, moves go to that callback,
 * the local timer and spawning stand still, and ShowPreview, ReleasePreview, FollowCapsule and
 * SettleCapsule bring the tiles in line. Listeners learn of moves, turns and settling through
 * OnPillEvent.
 */
#include "puzzle/PillManager.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/LevelChart.h"
#include "rules/Session.h"

#include <algorithm>

namespace Puzzle {
namespace {
// The bounds test comes first, so walls and floor block a capsule just as a stored tile does.
bool IsFree(const GameboardLogic& board, GridCell c) { return board.IsXYValid(c) && !board.GetAtXY(c); }
}  // namespace

void PillManager::Init(LayoutGrid* inGameGrid, GameboardLogic* inGameboardLogic) {
    gameGrid = inGameGrid;
    gameboardLogic = inGameboardLogic;
    // The head's release cell, with the tail one column to its right. A board 10 wide gives
    // columns 4 and 5; the row is the second from the top, which leaves the top row for the
    // preview.
    if (gameboardLogic) spawnLocation = {gameboardLogic->Width() / 2 - 1, gameboardLogic->Height() - 2, 0};
    sequence.reset();
    // With a seed the colours come from a restarted sequence; without one each half keeps the
    // colour it drew in its own Init.
    if (const auto seed = GameContext::DealingSeed()) sequence.emplace(*seed);
    dealt.clear();
}

void PillManager::Start() { dropDelay = LevelChart::GetSpeed(); }

GameboardTile* PillManager::makeHalf(GridCell cell) {
    Engine::GameObject* parent = gameGrid ? gameGrid->gameObject() : nullptr;
    Engine::GameObject& go = GetApp().Instantiate(pillTemplate, parent);
    auto* tile = go.Get<GameboardTile>();
    if (!tile) tile = &go.Add<GameboardTile>();
    tile->Init(cell, gameGrid, parent, false);
    return tile;
}

void PillManager::ShowPreview(const std::string& headColour, const std::string& tailColour) {
    if (levelOver) return;
    // A preview still waiting is removed first, or its two halves would stay in the scene with
    // nothing pointing at them.
    if (nextHeadTile) LevelOverPreviewOnly();
    const GridCell headCell = spawnLocation + GridCell{0, 1, 0};
    GameboardTile* head = makeHalf(headCell);
    GameboardTile* tail = makeHalf(headCell + GridCell{1, 0, 0});
    head->TileValue = headColour;
    tail->TileValue = tailColour;
    notePreview(head, tail);
}

bool PillManager::ReleasePreview() {
    const bool ok = dropNextDrop();
    if (ok && headTile) headTile->UpdateDisplay();
    return ok;
}

// Halves of different colours are told apart by colour. Equal ones are told apart by place: with
// red at (4,5) and (5,5) and the new head at (5,5), the tile already there becomes the head.
void PillManager::FollowCapsule(const Rules::CapsuleView& c) {
    GameboardTile* tail = headTile ? headTile->RelatedTile() : nullptr;
    if (!headTile || !tail) return;
    const std::string head = std::string(Rules::ColourName(static_cast<Rules::Colour>(c.HeadColour - 1)));
    // The rules swap the halves' roles on some turns; the tiles swap with them.
    if (headTile->TileValue != head && tail->TileValue == head) std::swap(headTile, tail);
    else if (headTile->TileValue == tail->TileValue && tail->GridXY == GridCell{c.Head.X, c.Head.Y, 0})
        std::swap(headTile, tail);
    headTile->SetXY(c.Head.X, c.Head.Y);
    tail->SetXY(c.Tail.X, c.Tail.Y);
    headTile->UpdateDisplay();
    tail->UpdateDisplay();
}

void PillManager::SettleCapsule() {
    // Fetched now because setPartsToGamboard clears headTile.
    GameboardTile* tail = headTile ? headTile->RelatedTile() : nullptr;
    setPartsToGamboard();
    OnPillEvent.Raise(PILL_EVENT::DROP, headTile, tail);
}

void PillManager::RaiseDrop() {
    OnPillEvent.Raise(PILL_EVENT::DROP, headTile, headTile ? headTile->RelatedTile() : nullptr);
}

void PillManager::LevelOverPreviewOnly() {
    GameboardTile* head = nextHeadTile;
    // The link between the halves is cleared when one dies, so the tail has to be found before the
    // head's Die.
    GameboardTile* tail = head ? head->RelatedTile() : nullptr;
    nextHeadTile = nullptr;
    if (head) head->Die();
    if (tail) tail->Die();
}

void PillManager::notePreview(GameboardTile* head, GameboardTile* tail) {
    // Builds a record of the colours shown: red with blue, then two yellows, reads "rb yy".
    if (!dealt.empty()) dealt += ' ';
    dealt += head->TileValue.empty() ? '?' : head->TileValue[0];
    dealt += tail->TileValue.empty() ? '?' : tail->TileValue[0];
    head->SetRelatedTile(tail);
    tail->SetRelatedTile(head);
    head->UpdateDisplay();
    tail->UpdateDisplay();
    nextHeadTile = head;
}

void PillManager::SpawnNextDropablePill() {
    // A second call while a preview waits does nothing, so a delayed spawn may safely come late.
    // Returning here also keeps the seeded sequence from advancing for a capsule that is not made.
    if (nextHeadTile || levelOver || RulesInput) return;
    const GridCell headCell = spawnLocation + GridCell{0, 1, 0};
    GameboardTile* head = makeHalf(headCell);
    GameboardTile* tail = makeHalf(headCell + GridCell{1, 0, 0});
    if (sequence) {
        const Rules::CapsuleColours next = sequence->Next();
        head->TileValue = std::string(Rules::ColourName(next.Head));
        tail->TileValue = std::string(Rules::ColourName(next.Tail));
    }
    notePreview(head, tail);
}

bool PillManager::dropNextDrop() {
    // The fall interval restarts even when the release fails. On failure the preview keeps its
    // place and headTile is unchanged.
    nextDropTime = dropDelay;
    if (!gameboardLogic || !nextHeadTile) return false;
    const GridCell tailCell = spawnLocation + GridCell{1, 0, 0};
    if (gameboardLogic->GetAtXY(spawnLocation) || gameboardLogic->GetAtXY(tailCell)) return false;
    if (!gameboardLogic->IsXYValid(spawnLocation) || !gameboardLogic->IsXYValid(tailCell)) return false;
    headTile = nextHeadTile;
    headTile->SetXY(spawnLocation);
    if (GameboardTile* tail = headTile->RelatedTile()) tail->SetXY(tailCell);
    nextHeadTile = nullptr;
    return true;
}

bool PillManager::DropNextPill() {
    // Covers the first release and one that comes before the delayed spawn has refilled the
    // preview.
    if (!nextHeadTile) SpawnNextDropablePill();
    const bool result = dropNextDrop();
    // The preview place stays empty for a second after each release.
    Invoke(1.f, [this] { SpawnNextDropablePill(); });
    return result;
}

void PillManager::LevelOver() {
    // Set before the preview goes, so a spawn still pending from DropNextPill cannot bring a new
    // one. The falling capsule is left as it is.
    levelOver = true;
    LevelOverPreviewOnly();
}

void PillManager::Update(const Engine::FrameTime& t) {
    if (RulesInput) return;  // the rules time the fall
    if (GameManager::GameState() == GameState::PAUSE || GameManager::GameState() == GameState::ENDGAME) return;
    // Counted only after the state check, so time spent paused does not bring the next fall
    // closer.
    nextDropTime -= t.DeltaTime;
    // Frame times add up in binary: 28 frames of 1/40 s must count as the 0.7 s interval.
    if (nextDropTime <= DropTimeEpsilon && headTile) MoveTileUpDown(-1);
}

bool PillManager::CanMove(const GameboardLogic& board, GridCell head, GridCell tail, int xoffset, int yoffset) {
    if (xoffset < -1 || xoffset > 1 || yoffset < -1 || yoffset > 1) return false;
    const GridCell d{xoffset, yoffset, 0};
    // The falling halves are not in the board until they settle, so they never block each other: a
    // capsule in columns 4 and 5 moving right tests 5 and 6, and its own tail in 5 does not count.
    return IsFree(board, head + d) && IsFree(board, tail + d);
}

bool PillManager::canMoveHeadAndTail(int xoffset, int yoffset) const {
    if (!headTile || !headTile->RelatedTile() || !gameboardLogic) return false;
    return CanMove(*gameboardLogic, headTile->GridXY, headTile->RelatedTile()->GridXY, xoffset, yoffset);
}

bool PillManager::MoveTileUpDown(int direction) {
    if (direction != -1 || !headTile) return false;
    if (RulesInput) {
        // Moved when the same capsule is still in play, a row lower; the rules raise the events.
        GameboardTile* before = headTile;
        // The lower half's row is compared, since the halves may swap roles on the way. A vertical
        // capsule in rows 6 and 5 gives 5; after a fall it gives 4.
        const int row = std::min(before->GridXY.y, before->RelatedTile() ? before->RelatedTile()->GridXY.y : before->GridXY.y);
        if (!RulesInput(Rules::Input::Down)) return false;
        // The input may have settled the capsule and released another. Either old half is accepted
        // as the head because FollowCapsule can swap them.
        if (!headTile || (headTile != before && headTile != before->RelatedTile())) return false;
        return std::min(headTile->GridXY.y, headTile->RelatedTile()->GridXY.y) < row;
    }
    GameboardTile* tail = headTile->RelatedTile();
    if (canMoveHeadAndTail(0, -1)) {
        headTile->UpdateXYDelta(0, -1);
        tail->UpdateXYDelta(0, -1);
        // A step down asked for by the player also restarts the interval, so the next automatic
        // fall is a full dropDelay away.
        nextDropTime = dropDelay;
        OnPillEvent.Raise(PILL_EVENT::DROP, headTile, tail);
        return true;
    }
    // A SET listener may already have released the next capsule; DROP then carries it.
    setPartsToGamboard();
    OnPillEvent.Raise(PILL_EVENT::DROP, headTile, tail);
    return false;
}

bool PillManager::MoveTileLeftRight(int direction) {
    if (!headTile) return false;
    if (RulesInput) {
        if (direction != -1 && direction != 1) return false;
        const bool moved = RulesInput(direction < 0 ? Rules::Input::Left : Rules::Input::Right);
        // headTile is tested again because the callback may have changed which capsule is in play.
        if (headTile) OnPillEvent.Raise(moved ? PILL_EVENT::MOVE : PILL_EVENT::MOVE_FAIL, headTile, headTile->RelatedTile());
        return moved;
    }
    GameboardTile* tail = headTile->RelatedTile();
    if (canMoveHeadAndTail(direction, 0)) {
        headTile->UpdateXYDelta(direction, 0);
        tail->UpdateXYDelta(direction, 0);
        OnPillEvent.Raise(PILL_EVENT::MOVE, headTile, tail);
        return true;
    }
    OnPillEvent.Raise(PILL_EVENT::MOVE_FAIL, headTile, tail);
    return false;
}

void PillManager::setPartsToGamboard() {
    GameboardTile* head = headTile;
    GameboardTile* tail = head ? head->RelatedTile() : nullptr;
    if (!head) return;
    // Both halves are tried before anything is decided: the capsule settles whole or not at all.
    const bool headStored = gameboardLogic && gameboardLogic->SetAtXY(head->GridXY.x, head->GridXY.y, head);
    const bool tailStored = tail && gameboardLogic && gameboardLogic->SetAtXY(tail->GridXY.x, tail->GridXY.y, tail);
    // Cleared before SET is raised, because a listener may release the next capsule at once;
    // clearing afterwards would lose it.
    headTile = nullptr;
    if (headStored && tailStored) {
        OnPillEvent.Raise(PILL_EVENT::SET, head, tail);
        return;
    }
    // Only a half that was stored is taken out again, so the cell that refused the other half is
    // left alone.
    if (headStored) gameboardLogic->ClearTileAtXY(head->GridXY.x, head->GridXY.y);
    if (tailStored) gameboardLogic->ClearTileAtXY(tail->GridXY.x, tail->GridXY.y);
    Engine::Log::Error("TILE PLACEMENT ERROR!");
    // Listeners hear of the halves before their objects go.
    OnPillEvent.Raise(PILL_EVENT::SET_FAIL, head, tail);
    GetApp().Destroy(head->gameObject());
    if (tail) GetApp().Destroy(tail->gameObject());
}

std::optional<RotationResult> PillManager::TryRotate(const GameboardLogic& board, GridCell a, GridCell b,
                                                     int direction) {
    return TryRotate([&board](GridCell c) { return IsFree(board, c); }, a, b, direction);
}

std::optional<RotationResult> PillManager::TryRotate(const std::function<bool(GridCell)>& isFree, GridCell a,
                                                     GridCell b, int direction) {
    // The rules library's table, so the game and every re-play turn alike.
    const int z = a.z;
    // The rules work on x and y alone, so a's z is added back to each tested cell and to both ends
    // of the result.
    const auto turn = Rules::TryTurn([&](Rules::GridPos p) { return isFree(GridCell{p.X, p.Y, z}); },
                                     Rules::GridPos{a.x, a.y}, Rules::GridPos{b.x, b.y}, direction);
    if (!turn) return std::nullopt;
    return RotationResult{GridCell{turn->HeadEnd.X, turn->HeadEnd.Y, z}, GridCell{turn->TailEnd.X, turn->TailEnd.Y, z},
                          turn->HeadSwaps};
}

bool PillManager::RotateTile(int direction) {
    if (!headTile || !headTile->RelatedTile() || !gameboardLogic) return false;
    if (RulesInput) {
        if (direction != -1 && direction != 1) return false;
        const bool turned = RulesInput(direction > 0 ? Rules::Input::RotateCw : Rules::Input::RotateCcw);
        if (headTile) OnPillEvent.Raise(turned ? PILL_EVENT::ROTATE : PILL_EVENT::ROTATE_FAIL, headTile, headTile->RelatedTile());
        return turned;
    }
    GameboardTile* tail = headTile->RelatedTile();
    const auto turn = TryRotate(*gameboardLogic, headTile->GridXY, tail->GridXY, direction);
    if (!turn) {
        OnPillEvent.Raise(PILL_EVENT::ROTATE_FAIL, headTile, tail);
        return false;
    }
    // HeadEnd and TailEnd belong to the halves in their present roles, so both tiles move before
    // the swap; swapping first would send each to the other's cell. The swap also exchanges the
    // local tail, so ROTATE reports the new roles.
    headTile->SetXY(turn->HeadEnd);
    tail->SetXY(turn->TailEnd);
    if (turn->HeadSwaps) std::swap(headTile, tail);
    headTile->UpdateDisplay();
    tail->UpdateDisplay();
    OnPillEvent.Raise(PILL_EVENT::ROTATE, headTile, tail);
    return true;
}

}  // namespace Puzzle
