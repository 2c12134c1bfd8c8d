// The game scene as the player sees it: the puzzle's set-up with tile visuals, viruses,
// explosions, the checkered backdrop and the bottle (one cached layer), the mascot, the HUD
// drawing and on-screen controls, the camera that frames them, and the bridge from the
// puzzle's sound requests.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Template.h"
#include "puzzle/MainGameScene.h"

#include <vector>

namespace Engine {
class App;
class Scene;
}  // namespace Engine

namespace PuzzleView {

struct PresentationOptions {
    // The puzzle's sound requests played through the sound shortcuts, for the whole run
    // (the scene asks for its music while it is still being built, before any decoration
    // wakes). Off when something else in the app already plays them.
    bool PlaySounds = true;
};

// Layout in world units: the board's cell, the camera.
inline constexpr float CellSize = 0.84f;
inline constexpr float CameraSize = 14.f;         // world units from the centre to the top
inline constexpr Engine::Vec2 CameraCenter{0.f, -0.1f};
inline constexpr Engine::Color BackdropBase{0.20f, 0.22f, 0.34f, 1.f};  // dark and grey, so every colour of piece stands out
inline constexpr Engine::Color BackdropClear{0.035f, 0.045f, 0.12f, 1.f};

// Sorting orders of the world.
inline constexpr int BackdropOrder = 0, CharacterOrder = 5, TileOrder = 10, EffectOrder = 20;

// How big the art is drawn in the world (sizes of tiles, viruses, effects, bottle, mascot).
// Idempotent; call before the sprites are first used.
void RegisterSpriteHints();

Engine::Template PillTemplate();
Engine::Template VirusTemplate();
// "VirusExplosion", "VirusExplosion_1", "VirusExplosion_2".
std::vector<Engine::Template> ExplosionTemplates();

// Adds the presentation to the parts the puzzle's set-up made.
void DecorateGameScene(Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts);
// The puzzle's scene options with the presentation's templates, effects and decoration; also
// sets the sprite hints and, when asked, starts playing the puzzle's sounds.
Puzzle::MainGameSceneOptions PresentedGameSceneOptions(const PresentationOptions& options = {});
// Registers "MainGameScene" with the presentation (replacing a plain one).
void RegisterPresentedGameScene(Engine::App& app, const PresentationOptions& options = {});

}  // namespace PuzzleView
