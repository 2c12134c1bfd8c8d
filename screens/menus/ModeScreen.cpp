/*
 * Sets the difficulty screen's title, music and banner, and handles its back and profile buttons.
 * The title comes from GameContext, so the mode must be chosen before this scene starts.
 */
#include "screens/menus/ModeScreen.h"

#include "engine/ui/Label.h"
#include "puzzle/GameContext.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/results/PopupProfile.h"

namespace Screens {

void ModeScreen::Start() {
    if (auto* t = TxtTitle.Get()) {
        switch (Puzzle::GameContext::GameMode()) {
            case Puzzle::GameDifficult::Easy: t->SetText("Easy"); break;
            case Puzzle::GameDifficult::Normal: t->SetText("Normal"); break;
            case Puzzle::GameDifficult::Hard: t->SetText("Hard"); break;
            case Puzzle::GameDifficult::Challenge: break;  // left as set up
        }
    }
    ScreenSounds::ReplayMusic();
    ScreenServices::Adverts().ShowBanner("mode");
}

void ModeScreen::OnClickBack() {
    ScreenSounds::Click();
    // The advert is asked for before the scene change, while this screen is still the current one.
    ScreenServices::Adverts().ShowInter("menu");
    LoadScene(SceneNames::MenuScene);
}

void ModeScreen::OnClickProfile() {
    ScreenSounds::Click();
    // With no profile popup in the scene, the press only makes its sound.
    if (auto* p = PopupProfile::Instance()) p->Show();
}

}  // namespace Screens
