// The backdrop painted on a tile map instead of made of sprites: the board's own cells,
// checkered in two colours and fading sideways from the board's middle. Painted once at start.
#pragma once
#include "engine/core/Math.h"
#include "puzzle/LayoutGrid.h"
#include "services/framework/MonoBase.h"

#include <string>

namespace PuzzleView {

class TileMap;

class TiledBackground : public Tavri::MonoBase {
public:
    std::string BackgroundTile = "board_cell";
    Puzzle::GridCell BoardDimensions{10, 22, 0};
    Engine::Color ColorA{0.5f, 0.5f, 0.5f, 1.f};  // odd cells; only red, green and blue are used
    Engine::Color ColorB{1.f, 1.f, 1.f, 1.f};     // even cells

    // Cell (j, i): ColorA's or ColorB's red, green and blue, and b to the power
    // e = |j - middleX + 0.5|, b = 0.9 below e = 5.5, else 0.85.
    static Engine::Color CellColor(Engine::Color colorA, Engine::Color colorB, int j, int i, float middleX);

    Engine::Vec2 BoardMiddle() const { return boardMiddle; }

protected:
    void Start() override;

private:
    TileMap* tileMap = nullptr;
    Engine::Vec2 boardMiddle;
};

}  // namespace PuzzleView
