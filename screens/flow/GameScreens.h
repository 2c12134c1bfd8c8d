// What the screens add to the game scene: the win, lose, pause and in-game settings popups,
// opened from the puzzle's seams; the header with the pause and settings buttons (hidden in an
// online match); and, unless another part does it, the puzzle's sounds and banner routed to the
// sound manager and the advert service. Call from the game scene's decoration.
#pragma once
#include "puzzle/MainGameScene.h"

namespace Engine {
class GameObject;
class Scene;
}  // namespace Engine

namespace Screens {

struct GameScreensOptions {
    bool PauseButton = true;     // off when the HUD drawing has its own
    bool SettingsButton = true;
    bool RouteSounds = true;     // the puzzle's sound seam to the sound shortcuts
    bool RouteBanner = true;     // the puzzle's banner seam to the advert service
};

// Returns the canvas it made ("GameScreens", drawn above the HUD).
Engine::GameObject& AddGameScreens(Engine::Scene& scene, const GameScreensOptions& options = {});

// The game scene's decoration: `inner` (the board's visuals, may be empty), then the screens.
std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> DecorateWithGameScreens(
    std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> inner, GameScreensOptions options = {});

// The puzzle's sound seam to the sound shortcuts, for as long as `host` lives.
void RoutePuzzleSounds(Engine::GameObject& host);

}  // namespace Screens
