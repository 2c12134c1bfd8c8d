// Puts the social parts into the game: the rank and menu-popup service of the screens, the
// avatar address, the chat button and popups of the menu and online screens, the difficulty
// screen's rankings popup, and the phrase chat of an online match.
#pragma once
#include "puzzle/MainGameScene.h"
#include "screens/flow/ScreenScenes.h"

#include <functional>
#include <string>

namespace Online {

// Installs the rank service for the whole run (once; later calls only change the address).
// `gameServer` is "host:port"; the pictures come from its "/avatar/{id}" unless
// `avatarTemplate` names another address ("{id}" stands for the id).
void InstallSocialServices(const std::string& gameServer, const std::string& avatarTemplate = {});

// Adds the menu's, difficulty screen's and lobbies' social parts to `options`, keeping what
// was there.
void AddSocialToScreens(Screens::ScreenScenesOptions& options);

// The game scene's decoration: `inner`, then the phrase chat (visible only in online play).
std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> DecorateWithMatchChat(
    std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> inner);

}  // namespace Online
