/*
 * Click handlers of the end screen; each plays the click sound, and the menu one then loads the
 * menu scene.
 */
#include "screens/menus/EndGameManager.h"

#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenSounds.h"

namespace Screens {

void EndGameManager::OnClickMenu() {
    ScreenSounds::Click();
    LoadScene(SceneNames::MenuScene);
}

void EndGameManager::OnClickMoreGame() { ScreenSounds::Click(); }

}  // namespace Screens
