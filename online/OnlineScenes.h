// What online play adds to the game's scenes: the lobby's content, the waiting icon on the menu
// screens, the match panel and result popups in the game scene, and the socket session with the
// quit-penalty watcher in the loading scene.
#pragma once
#include "puzzle/MainGameScene.h"

#include <functional>
#include <string>

namespace Engine {
class Scene;
}

namespace Online {

// The lobby ("OnlineScene", "OnlineScene_X") below its header.
void BuildOnlineLobby(Engine::Scene& scene, bool tallPhone);
// The waiting icon on a menu screen.
void AddWaitingIcon(Engine::Scene& scene);
// The game scene in a Challenge match: match panel and result popups (inert in single play).
void DecorateMatch(Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts);
// The socket session (created once, kept for the run) and the quit-penalty watcher.
void AddOnlineSession(Engine::Scene& loadingScene);

// Joins online play to the rest of the game once per process: the configuration fetcher starts
// the socket session, and the match scene reads the room's virus count.
void InstallOnlinePlay();

}  // namespace Online
