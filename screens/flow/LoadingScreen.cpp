/*
 * Prepares the run in Awake, then lets a routine step the bar and its caption until the value
 * reaches 1, asks for an advert and loads the menu. The bar measures ticks, not work: the document
 * and keys are already loaded when it starts to move.
 */
#include "screens/flow/LoadingScreen.h"

#include "engine/core/App.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "playerdata/PlayerManager.h"
#include "playerdata/VeskSave.h"
#include "screens/flow/KeyBindings.h"
#include "screens/flow/PlayerProgress.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"

#include <cmath>
#include <string>

namespace Screens {

std::string LoadingScreen::Caption(float value) {
    return "LOADING " + std::to_string(std::lround(value * 100.f)) + "%";
}

void LoadingScreen::Awake() {
    MonoBase::Awake();
    // The wipe must come before the document is loaded, and the test identity after it, since the
    // setters write to the loaded record.
    if (IsTest) {
        Engine::PlayerPrefs::DeleteAll();
        Player::VeskSave::Unload();
    }
    LoadPlayerDocument();
    KeyBindings::Load();
    ScreenSounds::Music();
    if (P == 1) {
        Player::PlayerManager::SetFbId(std::string(TestFbId));
        Player::PlayerManager::SetUsername(std::string(TestUsername));
        Player::PlayerManager::SetCountryCode(std::string("US"));
    }
}

void LoadingScreen::Start() {
    GetApp().SetTargetFrameRate(FrameRate);  // kept for the whole process
    StartRoutine(tick());
}

Engine::Routine LoadingScreen::tick() {
    for (;;) {
        co_await Engine::Wait(0.01f);  // one frame in practice
        _loadingValue += 0.01f;        // 32-bit on purpose: the hundredth step ends just short of 1
        // The clamp assigns exactly 1, which is what makes the equality test below reliable; step
        // 101 gets there.
        if (_loadingValue > 1.f) _loadingValue = 1.f;
        if (auto* bar = LoadingBar.Get()) bar->FillAmount = _loadingValue;
        if (auto* label = TxtLoading.Get()) label->SetText(Caption(_loadingValue));
        if (_loadingValue == 1.f) {
            ScreenServices::Adverts().ShowInter("loading");
            LoadScene(SceneNames::MenuScene);
            co_return;
        }
    }
}

}  // namespace Screens
