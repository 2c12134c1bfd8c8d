// The look of one tile: a capsule half in its shape and the player's skin, a single half that
// pops in as a ball, or an animated virus. The tile's object carries this component; its
// sprite sits on a child so that the pop-in can scale the whole tile while the sprite keeps
// the scale its art needs.
#pragma once
#include "engine/core/App.h"
#include "engine/core/Math.h"
#include "engine/ui/Tween.h"
#include "puzzle/GameboardTile.h"
#include "services/framework/MonoBase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {
class SpriteAnimator;
class SpriteRenderer;
}  // namespace Engine

namespace PuzzleView {

using Puzzle::TILE_DISPLAY_TYPE;

// "" for skin 0, "_3" for skin 3.
std::string SkinSuffix(int skin);
// The sprite a tile shows; empty for a virus (it plays a clip instead) and unknown shapes.
std::string TileSpriteName(TILE_DISPLAY_TYPE displayType, std::string_view colour, int skin);
// The virus clip of a colour: "red_enemy".
std::string EnemyClipName(std::string_view colour);
// The sprite's own scale: balls are drawn smaller; shop skins are drawn with a margin and shown
// larger so that every skin fills its cell alike.
Engine::Vec3 TileSpriteScale(std::string_view spriteName, int skin);

// The virus visual: only its animation ever changes.
class Enemy : public Tavri::MonoBase {
public:
    Engine::SpriteAnimator* _anim = nullptr;  // on the same object, taken when it wakes

    void PlayAnimtion(std::string_view anim);

protected:
    void Awake() override;
};

class GameTileDisplay : public Tavri::MonoBase, public Puzzle::IGameTileDisplay {
public:
    static constexpr float PopInSeconds = 0.4f;
    static constexpr float SymbolScale = 0.62f;  // of a cell: the mark sits inside any skin's half

    PuzzleView::Enemy* Enemy = nullptr;          // viruses only
    Engine::SpriteRenderer* SpriteGame = nullptr;
    Engine::Ease Curve = Engine::Ease::BackOut;  // the pop-in's shape

    // Where the skin comes from; the saved document's active skin when unset. Read at every
    // refresh, so a change of skin shows on every tile refreshed afterwards.
    static std::function<int()>& SkinSource() { return Engine::RunStateOf<Run>().Skin; }
    static int CurrentSkin();

    void UpdateDisplay(TILE_DISPLAY_TYPE displayType, const std::string& tileValue) override;
    bool IsPopping() const { return popping; }
    // The colour-blind mark over the tile, when the setting is on; none before it first was.
    const Engine::SpriteRenderer* Symbol() const { return symbol; }

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    struct Run {
        std::function<int()> Skin;
    };
    void startPopIn();
    void applySymbol();
    Engine::SpriteRenderer* symbol = nullptr;  // on a child "Symbol", made when first needed
    std::string colour;
    uint64_t symbolGeneration = 0;
    float popElapsed = 0.f;
    bool popping = false;
};

}  // namespace PuzzleView
