// Puts the social parts into the game: the rank and menu-popup service of the screens, the
// avatar address, the chat button and popups of the menu and online screens, the difficulty
// screen's rankings popup, and the phrase chat of an online match.
#pragma once
#include "puzzle/MainGameScene.h"
#include "screens/flow/ScreenScenes.h"

#include <functional>
#include <string>

namespace Online {

// Installs the rank and menu-popup services, the session link and the picture downloads for the
// whole run; the share popup of the services installed before stays reachable. Pictures come
// from `avatarTemplate` ("{id}" stands for the id) or, when it is empty, from the game server
// the session was started with.
void InstallSocialServices(const std::string& avatarTemplate = {});

// Adds the menu's, difficulty screen's and lobbies' social parts to `options`, keeping what
// was there.
void AddSocialToScreens(Screens::ScreenScenesOptions& options);

// The game scene's decoration: `inner`, then the phrase chat (visible only in online play).
std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> DecorateWithMatchChat(
    std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> inner);

}  // namespace Online
