/*
 * Holds one cell's piece, a virus or a capsule half, with its colour, grid position and link to
 * the other half. Moving it updates the world position, and breaking the link redraws both halves.
 * Die does not empty the board cell, so callers do that themselves.
 */
#include "puzzle/GameboardTile.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Pool.h"
#include "engine/core/Random.h"
#include "puzzle/GameContext.h"
#include "puzzle/HudManager.h"
#include "puzzle/PuzzleEvents.h"

namespace Puzzle {

std::string_view ExplosionEffectFor(std::string_view tileValue) {
    if (tileValue == GameboardTile::Red) return "VirusExplosion";
    if (tileValue == GameboardTile::Blue) return "VirusExplosion_1";
    if (tileValue == GameboardTile::Yellow) return "VirusExplosion_2";
    // Any other colour gets an empty name, and Die then spawns no effect.
    return {};
}

void GameboardTile::Init(GridCell location, LayoutGrid* inGameGrid, Engine::GameObject* newParent, bool inIsEnemy) {
    // The grid must be set before SetXY, which otherwise stores the coordinates without moving the
    // object. The display is not refreshed here.
    gameGrid = inGameGrid;
    if (newParent) GetGameObject().SetParent(newParent);
    TileValue = getRandomValue();
    SetXY(location);
    isEnemy = inIsEnemy;
}

std::string GameboardTile::getRandomValue() {
    static constexpr std::string_view values[] = {Red, Blue, Yellow};
    return std::string(values[Engine::Random::Range(0, 3)]);
}

void GameboardTile::SetXY(int x, int y) {
    GridXY.x = x;
    GridXY.y = y;
    if (gameGrid) GetTransform().SetPosition(gameGrid->CellToWorld(GridXY));
}

TILE_DISPLAY_TYPE GameboardTile::GetTileDisplayType() const {
    if (isEnemy) return TILE_DISPLAY_TYPE::ENEMY;
    if (!relatedTile) return TILE_DISPLAY_TYPE::NONE;
    const GridCell other = relatedTile->GridXY;
    // The type names this tile's side of the pair: at (4, 6) with the partner at (4, 5) it is
    // ABOVE.
    if (other.x == GridXY.x && other.y != GridXY.y)
        return other.y < GridXY.y ? TILE_DISPLAY_TYPE::ABOVE : TILE_DISPLAY_TYPE::BELOW;
    if (other.y == GridXY.y && other.x != GridXY.x)
        return other.x < GridXY.x ? TILE_DISPLAY_TYPE::RIGHT : TILE_DISPLAY_TYPE::LEFT;
    return TILE_DISPLAY_TYPE::NONE;
}

void GameboardTile::UpdateDisplay() {
    if (!tileDisplay) tileDisplay = GetGameObject().Get<IGameTileDisplay>();
    if (tileDisplay) tileDisplay->UpdateDisplay(GetTileDisplayType(), TileValue);
}

void GameboardTile::RemoveRelation() {
    // The partner is changed only if it points back here, so a half that has since been linked
    // elsewhere keeps its link.
    if (relatedTile && relatedTile->relatedTile == this) {
        relatedTile->relatedTile = nullptr;
        relatedTile->UpdateDisplay();
    }
    relatedTile = nullptr;
    UpdateDisplay();
}

void GameboardTile::Die(bool isGameOver) {
    // Unlinking comes first so that the surviving half holds no pointer to a destroyed tile and
    // can fall alone.
    RemoveRelation();
    const std::string_view effect = ExplosionEffectFor(TileValue);
    if (!effect.empty())
        if (auto* pool = Engine::SpawnPool::Find(PuzzleEvents::PoolName))
            pool->Spawn(effect, GetTransform().Position());
    if (isEnemy) {
        if (!GameContext::IsChallenge()) {
            if (auto* hud = HudManager::Instance()) hud->UpdateVirus();
        } else if (!isGameOver) {
            PuzzleEvents::ChallengeVirusEaten().Raise();
        }
    }
    GetApp().Destroy(gameObject());
}

}  // namespace Puzzle
