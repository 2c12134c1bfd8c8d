// The game scene's set-up: the board's layout grid with the virus populator, the capsule with
// its input handler, the session loop, the bootstrap and the HUD state, and the effect pool.
// The presentation hands in templates with visuals and decorates the built parts.
#pragma once
#include "engine/core/App.h"
#include "engine/core/Scene.h"
#include "engine/core/Template.h"

#include <functional>
#include <string_view>
#include <vector>

namespace Puzzle {

class GameManager;
class GameLogic;
class PillManager;
class LayoutGrid;
class EnemyPopulator;
class MainPlayInputHandler;
class HudManager;

constexpr std::string_view MainGameSceneName = "MainGameScene";

// What the set-up made, for decorating and for tests.
struct MainGameSceneParts {
    GameManager* Manager = nullptr;
    GameLogic* Logic = nullptr;
    PillManager* Pill = nullptr;
    LayoutGrid* Grid = nullptr;
    EnemyPopulator* Populator = nullptr;
    MainPlayInputHandler* Input = nullptr;
    HudManager* Hud = nullptr;
};

struct MainGameSceneOptions {
    // A capsule half and a virus; a GameboardTile is added to a copy that has none.
    Engine::Template PillTemplate{"Pill", {}};
    Engine::Template EnemyTemplate{"Virus", {}};
    // Items of the pool "Pools": the three explosion effects. Empty: plain effects that give
    // themselves back after ExplosionSeconds.
    std::vector<Engine::Template> PoolItems;
    float ExplosionSeconds = 0.5f;
    // Adds the visuals, backdrop drawer, HUD drawing and the rest once the parts exist.
    std::function<void(Engine::Scene&, const MainGameSceneParts&)> Decorate;
};

MainGameSceneParts BuildMainGameScene(Engine::Scene& scene, const MainGameSceneOptions& options);
// Registers "MainGameScene".
void RegisterPuzzleScenes(Engine::App& app, MainGameSceneOptions options = {});

}  // namespace Puzzle
