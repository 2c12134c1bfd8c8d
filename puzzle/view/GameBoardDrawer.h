// The checkered backdrop behind the bottle: a field of 3w x 3h cells with the board in its
// middle ninth, every other cell at half brightness, fading toward both sides. It is made once
// per scene and never touched again, so a StaticLayer above VizContainer draws it as one picture.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Template.h"
#include "puzzle/GameLogic.h"
#include "services/framework/MonoBase.h"

namespace Engine {
class GameObject;
}

namespace PuzzleView {

class GameBoardDrawer : public Tavri::MonoBase, public Puzzle::IGameBoardDrawer {
public:
    Engine::GameObject* VizContainer = nullptr;  // parent of the cells
    Engine::Template VizSprite;                  // one cell: a SpriteRenderer in the base colour

    // Replaces the cells; `dropHeight` is not used.
    void DrawBackground(Puzzle::LayoutGrid& layoutGrid, int w, int h, int dropHeight) override;

    // Cell (j, i) of the field: the base colour with red, green and blue halved on odd i + j,
    // and the alpha CellAlpha(j, w).
    static Engine::Color CellColor(Engine::Color base, int j, int i, int w);
    // b to the power d, d = |j - w / 2| (integer division), b = 0.9 up to d = 4, else 0.85.
    static float CellAlpha(int j, int w);
};

}  // namespace PuzzleView
