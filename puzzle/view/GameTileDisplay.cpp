/*
 * Turns a tile's display type and colour into what is drawn: an animation clip for a virus,
 * otherwise a named sprite with a matching scale. UpdateDisplay is the entry point; it also
 * refreshes the colour-blind symbol and starts the pop-in for circles. Update then carries the
 * pop-in forward and picks up changes of the symbol setting.
 */
#include "puzzle/view/GameTileDisplay.h"

#include "engine/core/GameObject.h"
#include "engine/render/SpriteAnimator.h"
#include "engine/render/SpriteRenderer.h"
#include "playerdata/CacheUtils.h"
#include "playerdata/VeskSave.h"

#include <algorithm>

namespace PuzzleView {

std::string SkinSuffix(int skin) { return skin == 0 ? std::string() : "_" + std::to_string(skin); }

// Colour "red" with LEFT and skin 2 gives "pill_red_left_2", and skin 0 gives "pill_red_left". The
// circle has no skin variants. Types without a sprite give an empty name.
std::string TileSpriteName(TILE_DISPLAY_TYPE displayType, std::string_view colour, int skin) {
    const std::string c(colour);
    switch (displayType) {
        case TILE_DISPLAY_TYPE::NONE: return c + "_circle";
        case TILE_DISPLAY_TYPE::LEFT: return "pill_" + c + "_left" + SkinSuffix(skin);
        case TILE_DISPLAY_TYPE::RIGHT: return "pill_" + c + "_right" + SkinSuffix(skin);
        case TILE_DISPLAY_TYPE::ABOVE: return "pill_" + c + "_top" + SkinSuffix(skin);
        case TILE_DISPLAY_TYPE::BELOW: return "pill_" + c + "_bottom" + SkinSuffix(skin);
        default: return {};
    }
}

std::string EnemyClipName(std::string_view colour) { return std::string(colour) + "_enemy"; }

Engine::Vec3 TileSpriteScale(std::string_view spriteName, int skin) {
    // Tested before the skin, because circles keep this scale under every skin.
    if (spriteName.find("_circle") != std::string_view::npos) return {0.82f, 0.82f, 0.82f};
    if (skin != 0) return {1.41f, 1.31f, 1.f};
    return {0.95f, 1.f, 1.f};
}

void Enemy::Awake() {
    MonoBase::Awake();
    if (!_anim) _anim = GetGameObject().Get<Engine::SpriteAnimator>();
}

void Enemy::PlayAnimtion(std::string_view anim) {
    // A virus can be told what to show before it has woken.
    if (!_anim) _anim = GetGameObject().Get<Engine::SpriteAnimator>();
    if (_anim) _anim->Play(anim);
}

int GameTileDisplay::CurrentSkin() { return SkinSource() ? SkinSource()() : Player::VeskSave::SkinActive(); }

void GameTileDisplay::Start() {
    if (auto* sr = GetGameObject().GetInChildren<Engine::SpriteRenderer>(true)) SpriteGame = sr;
}

void GameTileDisplay::applySymbol() {
    // Recorded before the early return; otherwise Update would call this again every frame while
    // symbols are off.
    symbolGeneration = Player::CacheUtils::ColourBlindGeneration();
    const bool on = !colour.empty() && Player::CacheUtils::IsColourBlindSymbols();
    // The symbol object is made only when first needed; after that it is kept and merely switched
    // on or off.
    if (!on && !symbol) return;
    if (!symbol) {
        Engine::GameObject& mark = GetGameObject().CreateChild("Symbol");
        mark.transform.LocalScale = {SymbolScale, SymbolScale, 1.f};
        symbol = &mark.Add<Engine::SpriteRenderer>();
        symbol->SortingOrder = (SpriteGame ? SpriteGame->SortingOrder : 0) + 1;
    }
    symbol->SetSprite("symbol_" + colour);
    symbol->SetEnabled(on);
}

void GameTileDisplay::UpdateDisplay(TILE_DISPLAY_TYPE displayType, const std::string& tileValue) {
    const int skin = CurrentSkin();
    // Must be set before applySymbol, which reads it for the sprite name.
    colour = tileValue;
    applySymbol();
    if (displayType == TILE_DISPLAY_TYPE::ENEMY) {
        if (!Enemy) return;
        Enemy->PlayAnimtion(EnemyClipName(tileValue));
        // Each virus wriggles at its own pace, so a bottle of them does not move in lockstep;
        // taken from the cell, not the game's random source, so replays stay the same.
        if (Enemy->_anim)
            if (auto* tile = GetGameObject().Get<Puzzle::GameboardTile>()) {
                // Unsigned arithmetic wraps, so large or negative coordinates are well defined.
                // Cell (1, 0) gives 73856093, remainder 93, and a speed of 0.8 + 0.4 * 0.093 =
                // 0.8372; the range is 0.8 to just under 1.2.
                const unsigned h = (static_cast<unsigned>(tile->GridXY.x) * 73856093u) ^
                                   (static_cast<unsigned>(tile->GridXY.y) * 19349663u);
                Enemy->_anim->Speed = 0.8f + 0.4f * static_cast<float>(h % 1000u) / 1000.f;
            }
        return;
    }
    const std::string name = TileSpriteName(displayType, tileValue, skin);
    if (name.find("_circle") != std::string::npos) startPopIn();
    if (SpriteGame) {
        SpriteGame->GetTransform().LocalScale = TileSpriteScale(name, skin);
        SpriteGame->SetSprite(name);
    }
}

void GameTileDisplay::startPopIn() {
    // Zero at once, so the circle does not show at full size before the first Update. Another call
    // during a pop starts it over.
    GetTransform().LocalScale = {0.f, 0.f, 0.f};
    popElapsed = 0.f;
    popping = true;
}

void GameTileDisplay::Update(const Engine::FrameTime& t) {
    if (symbolGeneration != Player::CacheUtils::ColourBlindGeneration()) applySymbol();  // switched in a popup
    if (!popping) return;
    popElapsed += t.DeltaTime;  // game time: the pop holds still while the game is frozen
    const float k = std::min(1.f, popElapsed / PopInSeconds);
    // The last step sets exactly 1, whatever the curve's end value, so no tile is left slightly
    // off size.
    const float s = k >= 1.f ? 1.f : Engine::Evaluate(Curve, k);
    GetTransform().LocalScale = {s, s, s};
    if (k >= 1.f) popping = false;
}

}  // namespace PuzzleView
