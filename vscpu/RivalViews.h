// The rival's bottle as the player sees it, drawn from its rules session every frame: at full
// size beside the player's bottle on a window wide enough for both (the camera then frames the
// pair), else as a live miniature under the rival's card.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "rules/Session.h"
#include "services/framework/MonoBase.h"

#include <string>
#include <vector>

namespace Engine {
class GameObject;
class Scene;
class SpriteAnimator;
class SpriteRenderer;
class UiImage;
}  // namespace Engine

namespace Puzzle {
class LayoutGrid;
}

namespace VsCpu {

// What one cell shows: empty, a virus, a capsule half joined on one side or a single half.
struct CellLook {
    enum class Kind : uint8_t { Empty, Virus, Half } What = Kind::Empty;
    std::string Colour;   // "red", "blue", "yellow"
    int Join = 0;         // a half's Puzzle::TILE_DISPLAY_TYPE
    bool operator==(const CellLook&) const = default;
};
// The looks of a session's cells, row by row from the bottom, with the capsule in play and the
// next one in the neck's top row.
std::vector<CellLook> LooksOf(const Rules::Session& board);
// The sprite a half shows (the board's own pictures and skin), and a virus's clip.
std::string HalfSprite(const CellLook& look, int skin);

class RivalBoardView : public Tavri::MonoBase {
public:
    // World units the camera's centre moves right when the pair is shown.
    float Shift = 0.f;

    // The rival's board as LooksOf gives it.
    void Show(const std::vector<CellLook>& looks);
    // Whether the window has room for both bottles at full size.
    static bool WideEnough();

    // "RivalBottle": the backdrop of cells and the bottle picture, one bottle's width right of
    // the player's, and a sprite per cell.
    static RivalBoardView& Create(Engine::Scene& scene, const Puzzle::LayoutGrid& grid, int width, int height);

protected:
    void LateUpdate(const Engine::FrameTime& t) override;
    void OnDestroy() override;

private:
    struct Tile {
        Engine::SpriteRenderer* Sprite = nullptr;
        Engine::SpriteAnimator* Anim = nullptr;
        Engine::SpriteRenderer* Symbol = nullptr;   // the colour-blind mark
    };
    std::vector<Tile> tiles;
    std::vector<CellLook> shown;
    uint64_t symbolGeneration = 0;
    Engine::GameObject* pair = nullptr;   // the bottle and its tiles, shown on a wide window
    bool wide = false;
    bool framed = false;
    Engine::Vec2 baseCenter;
};

class RivalMiniature : public Tavri::MonoBase {
public:
    static constexpr float Cell = 11.f;   // UI units per cell

    void Show(const std::vector<CellLook>& looks);
    bool Visible() const;
    static RivalMiniature& Create(Engine::GameObject& canvas, Engine::Vec3 topCentre, int width, int height);

protected:
    void LateUpdate(const Engine::FrameTime& t) override;

private:
    std::vector<Engine::UiImage*> cells;
    std::vector<Engine::UiImage*> symbols;
    std::vector<CellLook> shown;
    uint64_t symbolGeneration = 0;
    Engine::GameObject* frame = nullptr;
};

}  // namespace VsCpu
