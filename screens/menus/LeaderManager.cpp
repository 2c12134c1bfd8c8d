/*
 * Puts the current difficulty on the title and turns button presses into a click sound plus, for
 * back and play, a scene change.
 */
#include "screens/menus/LeaderManager.h"

#include "engine/ui/Label.h"
#include "playerdata/CacheUtils.h"
#include "puzzle/GameContext.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"

namespace Screens {

void LeaderManager::Start() {
    if (auto* t = TxtTitle.Get()) {
        switch (Puzzle::GameContext::GameMode()) {
            case Puzzle::GameDifficult::Easy: t->SetText("Easy Mode"); break;
            case Puzzle::GameDifficult::Normal: t->SetText("Normal Mode"); break;
            case Puzzle::GameDifficult::Hard: t->SetText("Hard Mode"); break;
            // Challenge has no title of its own here, so the label keeps the text it already had.
            case Puzzle::GameDifficult::Challenge: break;
        }
    }
}

void LeaderManager::OnClickBack() {
    ScreenSounds::Click();
    ScreenServices::Adverts().ShowInter("menu");
    LoadScene(SceneNames::MenuScene);
}

void LeaderManager::OnClickLeader() { ScreenSounds::Click(); }

void LeaderManager::OnClickPlay() {
    ScreenSounds::Click();
    // Equality still counts as a level left to play: if MAX_LEVEL were 100, a stored 100 would
    // open the game and 101 the end scene.
    const bool levelsLeft = Player::CacheUtils::GetMaxLevel(Puzzle::GameContext::GameMode()) <= Player::CacheUtils::MAX_LEVEL;
    LoadScene(levelsLeft ? SceneNames::MainGameScene : SceneNames::EndGameScene);
}

}  // namespace Screens
