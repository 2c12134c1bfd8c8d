// One occupant of the bottle: a virus or one half of a capsule. A tile knows its cell, its
// colour and its partner half; the board grid only holds references to settled tiles.
#pragma once
#include "puzzle/LayoutGrid.h"
#include "services/framework/MonoBase.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {
class GameObject;
}

namespace Puzzle {

// The shape a tile shows.
enum class TILE_DISPLAY_TYPE : int32_t { NONE = 0, LEFT = 1, RIGHT = 2, ABOVE = 3, BELOW = 4, ENEMY = 5 };

// The tile's visual, a component on the same object as the tile.
class IGameTileDisplay {
public:
    virtual ~IGameTileDisplay() = default;
    virtual void UpdateDisplay(TILE_DISPLAY_TYPE displayType, const std::string& tileValue) = 0;
};

class GameboardTile : public Tavri::MonoBase {
public:
    static constexpr std::string_view Red = "red", Blue = "blue", Yellow = "yellow";

    GridCell GridXY;
    std::string TileValue;

    // Attaches under newParent, draws a colour and moves to `location`; no visual refresh.
    void Init(GridCell location, LayoutGrid* inGameGrid, Engine::GameObject* newParent, bool inIsEnemy);
    // "red", "blue" or "yellow", each with probability 1/3.
    static std::string getRandomValue();

    bool IsMatch(const GameboardTile& otherTile) const { return TileValue == otherTile.TileValue; }
    bool CanCompress() const { return !isEnemy; }
    bool IsEnemy() const { return isEnemy; }

    GameboardTile* RelatedTile() const { return relatedTile; }
    void SetRelatedTile(GameboardTile* other) { relatedTile = other; }

    // Move the object only; the caller keeps the board grid in step.
    void SetXY(int x, int y);
    void SetXY(GridCell location) { SetXY(location.x, location.y); }
    void UpdateXYDelta(int xDelta, int yDelta) { SetXY(GridXY.x + xDelta, GridXY.y + yDelta); }
    void UpdateXYDelta(GridCell deltaXY) { UpdateXYDelta(deltaXY.x, deltaXY.y); }

    TILE_DISPLAY_TYPE GetTileDisplayType() const;
    void UpdateDisplay();
    // Breaks the capsule on both sides; the partner becomes a single round half.
    void RemoveRelation();
    // Explodes and leaves play; the caller has already emptied the cell. `isGameOver` marks
    // the end-of-level sweep, whose viruses an online match does not count as eaten.
    void Die(bool isGameOver = false);

    LayoutGrid* GameGrid() const { return gameGrid; }

private:
    GameboardTile* relatedTile = nullptr;  // not owned; cleared before either half dies
    bool isEnemy = false;
    LayoutGrid* gameGrid = nullptr;
    IGameTileDisplay* tileDisplay = nullptr;
};

// Explosion effect of a colour, spawned from the pool "Pools"; empty for an unknown colour.
std::string_view ExplosionEffectFor(std::string_view tileValue);

}  // namespace Puzzle
