/*
 * Builds the playable scene by spawning each object, adding its component and wiring the pointers
 * between them. The level bootstrap is spawned first, then the effect pool, the board, the
 * capsule, the session loop and the HUD; the caller's Decorate hook runs last.
 * RegisterPuzzleScenes ties this build to the scene's name. Without effects from the caller, plain
 * timed ones fill the pool.
 */
#include "puzzle/MainGameScene.h"

#include "engine/core/GameObject.h"
#include "engine/core/Pool.h"
#include "puzzle/ButtonInput.h"
#include "puzzle/EnemyPopulator.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "puzzle/GameboardTile.h"
#include "puzzle/HudManager.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/MainPlayInputHandler.h"
#include "puzzle/PillManager.h"
#include "puzzle/PuzzleEvents.h"

#include <string>

namespace Puzzle {
namespace {

// A plain explosion: gives itself back to its pool after a while.
class TimedPoolReturn : public Engine::Component {
public:
    float Seconds = 0.5f;

protected:
    // The wait starts on enabling rather than in Start, so an effect taken from the pool again
    // gets a new one.
    void OnEnable() override {
        StartRoutine(giveBack());
    }

private:
    Engine::Routine giveBack() {
        co_await Engine::Wait(Seconds);
        // The pool is looked up only after the wait; if none is found, the effect is left as it
        // is.
        if (auto* pool = Engine::SpawnPool::Find(PuzzleEvents::PoolName)) pool->Despawn(gameObject());
    }
};

std::vector<Engine::Template> DefaultEffects(float seconds) {
    std::vector<Engine::Template> out;
    for (std::string_view colour : {GameboardTile::Red, GameboardTile::Blue, GameboardTile::Yellow})
        out.emplace_back(std::string(ExplosionEffectFor(colour)),
                         [seconds](Engine::GameObject& go) { go.Add<TimedPoolReturn>().Seconds = seconds; });
    return out;
}

}  // namespace

MainGameSceneParts BuildMainGameScene(Engine::Scene& scene, const MainGameSceneOptions& options) {
    MainGameSceneParts parts;
    ButtonInput::Current().AttachTo(scene.GetApp());

    // Bootstrap first: it chooses the level before anything else wakes.
    parts.Manager = &scene.Spawn("GameManager").Add<GameManager>();

    // Effects
    auto& pool = scene.Spawn(std::string(PuzzleEvents::PoolName)).Add<Engine::SpawnPool>();
    pool.PoolName = std::string(PuzzleEvents::PoolName);
    // A caller's list replaces the defaults as a whole, and ExplosionSeconds then has no effect.
    for (const auto& item : options.PoolItems.empty() ? DefaultEffects(options.ExplosionSeconds) : options.PoolItems)
        pool.AddItem(item);

    // Board and capsule
    auto& gridObject = scene.Spawn("LayoutGrid", {.position = {-4.2f, -9.f, 0.f}});
    // Ten columns of 0.84 span 8.4, so the object's x of -4.2 centres a default bottle on x = 0.
    parts.Grid = &gridObject.Add<LayoutGrid>();
    parts.Populator = &gridObject.Add<EnemyPopulator>();
    parts.Populator->EnemyTemplate = options.EnemyTemplate;

    auto& pillObject = scene.Spawn("PillManager");
    parts.Pill = &pillObject.Add<PillManager>();
    parts.Pill->pillTemplate = options.PillTemplate;
    parts.Input = &pillObject.Add<MainPlayInputHandler>();

    // Session loop
    auto& logicObject = scene.Spawn("GameLogic");
    parts.Logic = &logicObject.Add<GameLogic>();
    parts.Logic->pillManager = parts.Pill;
    parts.Logic->layoutGrid = parts.Grid;

    // Heads-up display
    parts.Hud = &scene.Spawn("HUD").Add<HudManager>();

    if (options.Decorate) options.Decorate(scene, parts);
    return parts;
}

// The lambda owns the options, so each build of the scene starts from the same templates.
void RegisterPuzzleScenes(Engine::App& app, MainGameSceneOptions options) {
    app.RegisterScene(std::string(MainGameSceneName),
                      [options = std::move(options)](Engine::Scene& scene) { BuildMainGameScene(scene, options); });
}

}  // namespace Puzzle
