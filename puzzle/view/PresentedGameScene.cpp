/*
 * Dresses the puzzle's scene with everything the player sees. PresentedGameSceneOptions sets the
 * sprite hints, starts the sounds if asked, and hands over templates for capsules, viruses and
 * explosions, with DecorateGameScene as a callback. That callback receives the parts the puzzle
 * has made and adds the camera, the cached backdrop with the bottle, the mascot, the clear effects
 * and the heads-up display. Positions follow the puzzle's grid; without one, constants stand in
 * for it.
 */
#include "puzzle/view/PresentedGameScene.h"

#include "engine/art/ArtLayout.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Drawable.h"
#include "engine/render/SpriteAnimator.h"
#include "engine/render/SpriteCollection.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StaticLayer.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameboardTile.h"
#include "puzzle/HudManager.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/PuzzleEvents.h"
#include "puzzle/view/Bottle.h"
#include "puzzle/view/ClearEffects.h"
#include "puzzle/view/GameBoardDrawer.h"
#include "puzzle/view/GameHud.h"
#include "puzzle/view/GameTileDisplay.h"
#include "puzzle/view/PillCharacter.h"
#include "puzzle/view/PresentationBridges.h"
#include "puzzle/view/VirusExplosion.h"

#include <algorithm>
#include <string>

namespace PuzzleView {
namespace {

using Engine::SpriteCollection;
using Engine::SpriteLoadHint;

// These words are spliced into the sprite, clip and effect names below, so a further colour needs
// an entry here to get hints and an explosion template.
constexpr const char* Colours[] = {"red", "blue", "yellow"};
constexpr float ExplosionCells = 1.9f;  // the burst reaches past its own cell
constexpr float ExplosionSeconds = 0.35f;
constexpr float CharacterHeight = 3.0f;
constexpr float VirusScale = 1.18f;  // the spikes reach into the neighbouring cells a little

// Where the puzzle puts the board's grid (its bottom-left corner) when there is no grid yet.
constexpr Engine::Vec2 GridOrigin{-4.2f, -9.f};

// Gives the hint to each frame of a clip, since the frames are sprites of their own, and to the
// clip's name as well, so the name has a hint even when no such clip is found.
void HintClipFrames(const std::string& clip, SpriteLoadHint hint) {
    if (const Engine::SpriteClip* c = SpriteCollection::FindClip(clip))
        for (const auto& frame : c->Frames) SpriteCollection::SetHint(frame, hint);
    SpriteCollection::SetHint(clip, hint);
}

}  // namespace

void RegisterSpriteHints() {
    const SpriteLoadHint tile{128, CellSize, {0.5f, 0.5f}};
    for (const char* c : Colours) {
        SpriteCollection::SetHint(std::string(c) + "_circle", tile);
        // Skins 0 to 4, where 0 gives the names without a suffix. A skin with a higher number gets
        // no hint until this bound is raised.
        for (int skin = 0; skin <= 4; ++skin)
            for (auto type : {TILE_DISPLAY_TYPE::LEFT, TILE_DISPLAY_TYPE::RIGHT, TILE_DISPLAY_TYPE::ABOVE,
                              TILE_DISPLAY_TYPE::BELOW})
                SpriteCollection::SetHint(TileSpriteName(type, c, skin), tile);
        HintClipFrames(EnemyClipName(c), tile);
        SpriteCollection::SetHint(std::string("symbol_") + c, tile);
        // The burst is sized by its reach: 0.84 times 1.9 makes about 1.6 world units, nearly two
        // cells.
        HintClipFrames(std::string(Puzzle::ExplosionEffectFor(c)), {128, CellSize * ExplosionCells, {0.5f, 0.5f}});
    }
    // Explosions run once per spawn.
    for (const char* c : Colours) {
        const std::string name(Puzzle::ExplosionEffectFor(c));
        // Only a looping clip is replaced, so calling this function again does no further work
        // here.
        if (const Engine::SpriteClip* clip = SpriteCollection::FindClip(name); clip && clip->Loop) {
            // The found clip is const, so a copy is changed and registered in its place.
            Engine::SpriteClip once = *clip;
            once.Loop = false;
            SpriteCollection::RegisterClip(std::move(once));
        }
    }
    const float bottleHeight = Engine::ArtLayout::BottleHeightCells * CellSize;
    for (const char* b : {"bottle_easy", "bottle_normal", "bottle_hard"})
        SpriteCollection::SetHint(b, {1024, bottleHeight, {0.5f, 0.5f}});
    SpriteCollection::SetHint("board_cell", {64, CellSize, {0.5f, 0.5f}});
    HintClipFrames("pill_character", {256, CharacterHeight, {0.5f, 0.f}});
}

Engine::Template PillTemplate() {
    return {"Pill", [](Engine::GameObject& go) {
                auto& sprite = go.CreateChild("Sprite");
                auto& sr = sprite.Add<Engine::SpriteRenderer>();
                sr.SortingOrder = TileOrder;
                go.Add<Puzzle::GameboardTile>();
                // Wired here so that UpdateDisplay can draw the tile even before Start has looked
                // for the sprite.
                go.Add<GameTileDisplay>().SpriteGame = &sr;
            }};
}

Engine::Template VirusTemplate() {
    return {"Virus", [](Engine::GameObject& go) {
                auto& sprite = go.CreateChild("Sprite");
                // This scale lasts because UpdateDisplay returns early for a virus and never
                // applies TileSpriteScale to it.
                sprite.transform.LocalScale = {VirusScale, VirusScale, 1.f};
                auto& sr = sprite.Add<Engine::SpriteRenderer>();
                sr.SortingOrder = TileOrder;
                auto& anim = sprite.Add<Engine::SpriteAnimator>();
                auto& enemy = sprite.Add<Enemy>();
                enemy._anim = &anim;
                go.Add<Puzzle::GameboardTile>();
                auto& display = go.Add<GameTileDisplay>();
                display.SpriteGame = &sr;
                // UpdateDisplay plays the virus clip through this pointer; if it were null, a
                // virus tile would not be given its clip.
                display.Enemy = &enemy;
            }};
}

std::vector<Engine::Template> ExplosionTemplates() {
    std::vector<Engine::Template> out;
    for (const char* c : Colours) {
        const std::string name(Puzzle::ExplosionEffectFor(c));
        // The name is captured by value because the template is used after this loop's string is
        // gone.
        out.emplace_back(name, [name](Engine::GameObject& go) {
            auto& sr = go.Add<Engine::SpriteRenderer>();
            sr.SortingOrder = EffectOrder;
            go.Add<Engine::SpriteAnimator>();
            auto& fx = go.Add<VirusExplosion>();
            // The same constant goes into the scene options below, so the puzzle and the effect
            // agree on how long a burst lasts.
            fx.timeDestroy = ExplosionSeconds;
            fx.PoolName = std::string(Puzzle::PuzzleEvents::PoolName);
            fx.Clip = name;
        });
    }
    return out;
}

void DecorateGameScene(Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts) {
    RegisterSpriteHints();

    // Camera: the bottle between the top bar and the controls.
    auto& cameraGo = scene.Spawn("GameCamera");
    auto& camera = cameraGo.Add<GameCamera>();
    camera.Center = CameraCenter;
    camera.OrthographicSize = CameraSize;
    camera.ClearColor = BackdropClear;


    // Backdrop and bottle: drawn once into one picture, copied each frame.
    auto& backdropGo = scene.Spawn("Backdrop");
    auto& layer = backdropGo.Add<Engine::StaticLayer>();
    layer.Background = BackdropClear;
    layer.SortingOrder = BackdropOrder;
    auto& container = backdropGo.CreateChild("VizContainer");
    auto& drawer = scene.Spawn("GameBoardDrawer").Add<GameBoardDrawer>();
    // The container sits under the backdrop's object, which puts the cells into the cached picture
    // with the bottle.
    drawer.VizContainer = &container;
    drawer.VizSprite = {"VizSprite", [](Engine::GameObject& go) {
                            auto& sr = go.Add<Engine::SpriteRenderer>();
                            sr.SetSprite("board_cell");
                            sr.Color = BackdropBase;
                            sr.SortingOrder = 0;
                        }};
    if (parts.Logic) parts.Logic->gameboardDrawer = &drawer;

    using namespace Engine::ArtLayout;
    // The grid's own cell width and position win over the constants, so the bottle stays around
    // the board if the puzzle moves or resizes it.
    const float cell = parts.Grid ? parts.Grid->CellSize.x : CellSize;
    const Engine::Vec2 grid = parts.Grid ? parts.Grid->GetTransform().Position().xy() : GridOrigin;
    auto& bottleGo = backdropGo.CreateChild("Bottle");
    // The grid position is the board's bottom-left corner, but the bottle is placed by its centre:
    // go back by the margin beside the board, then forward by half the bottle. If a bottle were 10
    // cells wide with the board 1 cell in, its centre would lie 4 cells right of the grid.
    bottleGo.transform.LocalPosition = {grid.x + (BottleWidthCells / 2.f - BoardLeftCells) * cell,
                                        grid.y + (BottleHeightCells / 2.f - BoardBottomCells) * cell, 0.f};
    // Outside the bottle the backdrop sinks back under a veil of the night colour, so the
    // bottle's inside reads at a glance.
    SpriteCollection::Register("backdrop_veil", Engine::Bitmap(4, 4, {255, 255, 255, 255}), {0.5f, 0.5f}, 4.f);
    {
        // In tiles of at most Tile units: a sprite is copied at its drawn size, within limits.
        const Engine::Vec3 c = bottleGo.transform.LocalPosition;
        // The opening is 0.4 units smaller than the bottle on each side, so the veil runs on
        // beneath the bottle's edge and leaves no bright rim around it.
        const float halfW = BottleWidthCells * cell * 0.5f - 0.4f, halfH = BottleHeightCells * cell * 0.5f - 0.4f;
        constexpr float Far = 40.f, Tile = 10.f, Overlap = 0.08f;  // no seams between tiles
        auto veil = [&](float x0, float y0, float x1, float y1) {
            // Steps by whole tiles and cuts the last one to fit: a span of 25 gives pieces of 10,
            // 10 and 5. The small tolerance stops rounding from adding a sliver at the end.
            for (float y = y0; y < y1 - 1e-3f; y += Tile)
                for (float x = x0; x < x1 - 1e-3f; x += Tile) {
                    const float w = std::min(Tile, x1 - x), h = std::min(Tile, y1 - y);
                    auto& piece = backdropGo.CreateChild("Veil");
                    piece.transform.LocalPosition = {x + w * 0.5f, y + h * 0.5f, 0.f};
                    // The veil picture is 4 pixels at 4 per unit, one unit across, so the scale is
                    // directly the size in world units.
                    piece.transform.LocalScale = {w + Overlap, h + Overlap, 1.f};
                    auto& sr = piece.Add<Engine::SpriteRenderer>();
                    sr.SetSprite("backdrop_veil");
                    sr.Color = {BackdropClear.r, BackdropClear.g, BackdropClear.b, 0.6f};
                    sr.SortingOrder = 0;  // over the cells made before it, under the bottle
                }
        };
        // Left and right strips take the full height with the corners; the top and bottom ones
        // fill only the width between them. Were the corners covered twice, the translucent veil
        // would be darker there.
        veil(c.x - halfW - Far, c.y - halfH - Far, c.x - halfW, c.y + halfH + Far);
        veil(c.x + halfW, c.y - halfH - Far, c.x + halfW + Far, c.y + halfH + Far);
        veil(c.x - halfW, c.y + halfH, c.x + halfW, c.y + halfH + Far);
        veil(c.x - halfW, c.y - halfH - Far, c.x + halfW, c.y - halfH);
    }
    auto& bottleSprite = bottleGo.Add<Engine::SpriteRenderer>();
    bottleSprite.SetSprite("bottle_normal");  // the scene's own picture, kept online
    bottleSprite.SortingOrder = 1;
    bottleGo.Add<Bottle>().BottleSprite = &bottleSprite;

    // The mascot beside the bottle's foot.
    auto& characterGo = scene.Spawn("PillCharacter", {.position = {-6.35f, grid.y - 0.7f, 0.f}});
    auto& characterSprite = characterGo.Add<Engine::SpriteRenderer>();
    characterSprite.SortingOrder = CharacterOrder;
    // The clip PillCharacter::Action plays; with an empty name it would do nothing.
    characterGo.Add<Engine::SpriteAnimator>().DefaultClip = "pill_character";
    characterGo.Add<PillCharacter>();

    // The rewards of a clear, over the board and under the heads-up display.
    auto& effectsCanvas = scene.Spawn("EffectsCanvas");
    effectsCanvas.Add<Engine::Canvas>().SortingOrder = 9;
    auto& effects = scene.Spawn("ClearEffects").Add<ClearEffects>();
    // Passed on as it is, so it is null when the puzzle supplied no grid.
    effects.Grid = parts.Grid;
    effects.Canvas = &effectsCanvas;

    // Heads-up display and on-screen controls.
    if (parts.Hud) GameHud::Build(scene, *parts.Hud, parts.Input);
}

Puzzle::MainGameSceneOptions PresentedGameSceneOptions(const PresentationOptions& options) {
    // Before any scene makes these sprites at another size (a menu showing a capsule, say).
    RegisterSpriteHints();
    if (options.PlaySounds) PuzzleSoundPlayer::Install();
    Puzzle::MainGameSceneOptions o;
    o.PillTemplate = PillTemplate();
    o.EnemyTemplate = VirusTemplate();
    o.PoolItems = ExplosionTemplates();
    o.ExplosionSeconds = ExplosionSeconds;
    // Runs later, when the puzzle has its parts ready. It captures nothing, so it does not depend
    // on the options passed in here still existing.
    o.Decorate = [](Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts) {
        DecorateGameScene(scene, parts);
    };
    return o;
}

void RegisterPresentedGameScene(Engine::App& app, const PresentationOptions& options) {
    Puzzle::RegisterPuzzleScenes(app, PresentedGameSceneOptions(options));
}

}  // namespace PuzzleView
