/*
 * Sets up an app, a headless renderer and the game scene, then lets a caller step the game and
 * read its state. The constructor fills the process-wide sources for skin, mode and level before
 * it loads the scene. Ok() turns true only when the renderer opened and the scene loaded, so
 * callers check it before Play. The destructor detaches the renderer and removes the in-memory
 * preferences.
 */
#include "GameSceneHarness.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UISystem.h"
#include "puzzle/AutoPlayer.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "puzzle/GlobalGameManager.h"
#include "puzzle/PillManager.h"
#include "puzzle/view/GameTileDisplay.h"
#include "puzzle/view/PresentedGameScene.h"

#include <cstdlib>

#ifdef CAPSA_HARNESS_SCREENS
#include "screens/flow/GameScreens.h"
#endif

namespace PuzzleViewBench {

GameSceneHarness::GameSceneHarness(const HarnessOptions& options) {
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
    Engine::Random::Seed(options.Seed);
    // Captures a copy, since the source outlives options.
    PuzzleView::GameTileDisplay::SkinSource() = [skin = options.Skin] { return skin; };
    Engine::RendererOptions r;
    r.Headless = true;
    r.Width = options.Width;
    r.Height = options.Height;
    if (!renderer.Open(r)) return;
    renderer.Attach(app);
    Engine::UISystem::Attach(app);

    Puzzle::MainGameSceneOptions scene = PuzzleView::PresentedGameSceneOptions({.PlaySounds = false});
#ifdef CAPSA_HARNESS_SCREENS
    if (options.WithScreens)
        scene.Decorate = Screens::DecorateWithGameScreens(
            scene.Decorate, {.PauseButton = false, .RouteSounds = false, .RouteBanner = false});
#endif
    if (options.Bot) {
        // The copy is needed: the new function calls the earlier decoration first, then adds the
        // bot.
        auto decorate = scene.Decorate;
        scene.Decorate = [decorate](Engine::Scene& s, const Puzzle::MainGameSceneParts& parts) {
            decorate(s, parts);
            if (parts.Pill) parts.Pill->GetGameObject().Add<Puzzle::AutoPlayer>().FramesPerAction = 3;
        };
    }
    Puzzle::RegisterPuzzleScenes(app, std::move(scene));
    Puzzle::GameContext::GameMode() = options.Mode;
    const int level = options.Level;
    Puzzle::GameManager::SavedLevelSource() = [level](Puzzle::GameDifficult) { return level; };
    ok = app.LoadScene("MainGameScene");
}

GameSceneHarness::~GameSceneHarness() {
    renderer.Detach();
    renderer.Close();
    Engine::PlayerPrefs::Use(nullptr);
}

bool GameSceneHarness::LevelEnded() {
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    // A missing GameLogic counts as ended, which also stops Play.
    return !logic || logic->LevelEnded();
}

int GameSceneHarness::VirusesLeft() {
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    if (!logic || !logic->Board()) return 0;
    auto* board = logic->Board();
    int n = 0;
    for (int y = 0; y < board->Height(); ++y)
        for (int x = 0; x < board->Width(); ++x)
            if (auto* t = board->GetAtXY(x, y)) n += t->IsEnemy();
    return n;
}

void GameSceneHarness::Play(double gameSeconds, float dt) {
    // The clock is checked before each step, so the last frame may run slightly past the end.
    const double end = app.GetClock().Now().GameTime + gameSeconds;
    while (app.GetClock().Now().GameTime < end && !LevelEnded()) app.Step(dt);
}

}  // namespace PuzzleViewBench
