// Every scene of the screens, registered in one explicit list: the loading screen, the menu,
// the difficulty screen and its tall-phone layout, the tutorial, the end screen, the leader
// screen and the online lobbies' placeholders. The game scene is the puzzle's; the screens
// decorate it with DecorateWithGameScreens (GameScreens.h).
#pragma once
#include "puzzle/MainGameScene.h"

#include <functional>
#include <string>

namespace Engine {
class App;
class GameObject;
class Scene;
}  // namespace Engine

namespace Screens {

struct ScreenScenesOptions {
    // The tutorial's board: the game scene's set-up with its visuals and sounds, but without
    // the game's screens (the tutorial has its own).
    Puzzle::MainGameSceneOptions TutorialBoard;
    // The game's store page, opened by the rate popup.
    std::string StorePageUrl = "https://capsa-quest.example/store";
    // Development settings of the loading screen.
    bool LoadingIsTest = false;
    int LoadingP = 0;
    // Added to the loading scene (the configuration fetcher, say) and to the lobbies.
    std::function<void(Engine::Scene&)> LoadingExtras;
    std::function<void(Engine::Scene&, bool tallPhone)> OnlineExtras;
    // Added to the menu and the difficulty screens (the online waiting icon).
    std::function<void(Engine::Scene&)> MenuExtras;
    // Added to the menu's and the difficulty screen's canvas, under their message box.
    std::function<void(Engine::GameObject& canvas)> MenuCanvasExtras;
    std::function<void(Engine::GameObject& canvas)> ModeCanvasExtras;
};

// Also makes the game scene start at the saved level of the current difficulty and gives the
// rate popup its store page.
void RegisterScreenScenes(Engine::App& app);
void RegisterScreenScenes(Engine::App& app, const ScreenScenesOptions& options);

// The tutorial scene's set-up (also used by RegisterScreenScenes).
void BuildTutorialScene(Engine::Scene& scene, const Puzzle::MainGameSceneOptions& board);

}  // namespace Screens
