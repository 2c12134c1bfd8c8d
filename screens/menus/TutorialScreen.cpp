/*
 * Shows captions over a demonstration level and restarts the scene when that level ends. A routine
 * cycles through the captions, while Update watches the virus count and briefly puts a message
 * about clearing in their place. The finished flag ties them together: once the level ends, both
 * stop and the result's caption stays until the replay.
 */
#include "screens/menus/TutorialScreen.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "playerdata/VeskSave.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "puzzle/HudManager.h"
#include "puzzle/LevelChart.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"

#include <algorithm>

namespace Screens {

// Built on the first call and kept, so the returned reference stays valid. Key names must match
// the icon objects' names exactly, since show compares them as text.
const std::vector<TutorialScreen::Caption>& TutorialScreen::Captions() {
    static const std::vector<Caption> captions{
        {"Capsules fall into the bottle. Steer them left and right.", {"Left", "Right"}},
        {"Turn a capsule to line up its colours.", {"Rotate"}},
        {"Push it down to drop it faster.", {"Down"}},
        {"Line up four of one colour to clear them.", {}},
        {"Clear every virus to win the level!", {}},
    };
    return captions;
}

void TutorialScreen::Awake() {
    MonoBase::Awake();
    // The bootstrap woke first and chose the demo level; the game's own source comes back.
    if (HasRestoreLevelSource) Puzzle::GameManager::SavedLevelSource() = std::move(RestoreLevelSource);
    // The function was moved out above; clearing the flag keeps an emptied one from being
    // installed later.
    HasRestoreLevelSource = false;
}

void TutorialScreen::Start() {
    ScreenServices::Adverts().ShowBanner("");
    if (auto* logic = Logic.Get()) {
        Engine::Ref<TutorialScreen> self = this;
        logic->OnLevelFinished.Subscribe([self](Puzzle::LevelOutcome outcome) {
            auto* screen = self.Get();
            if (!screen) return;
            // Set before the caption is shown, so neither Update nor the cycle can replace the
            // result.
            screen->finished = true;
            screen->show(outcome == Puzzle::LevelOutcome::Won ? WonCaption : LostCaption, {});
            screen->StartRoutine(screen->replay());
        });
    }
    StartRoutine(cycleCaptions());
}

void TutorialScreen::Update(const Engine::FrameTime& t) {
    holdCaption = std::max(0.f, holdCaption - t.UnscaledDeltaTime);
    // The hold time above runs down even when there is no HUD to read or the level is over.
    if (!Puzzle::HudManager::HasInstance() || finished) return;
    const int left = Puzzle::HudManager::Instance()->TotalVirus;
    // The starting -1 means no count yet, so the first reading is just stored. A fall from 12 to
    // 11 shows the message; a rise does not.
    if (lastVirus >= 0 && left < lastVirus) {
        show(ClearedCaption, {});
        holdCaption = 2.f;
    }
    lastVirus = left;
}

Engine::Routine TutorialScreen::cycleCaptions() {
    for (size_t i = 0;; i = (i + 1) % Captions().size()) {
        while (holdCaption > 0.f) co_await Engine::NextFrame();
        // Tested after the waits, because the level may have ended during them.
        if (finished) co_return;
        show(Captions()[i].Text, Captions()[i].Keys);
        // A clear does not restart this wait. One that comes 3 s in is held for 2 s, so the next
        // caption follows about 5 s after the last, not 3.5 s.
        co_await Engine::WaitRealtime(CaptionSeconds);
    }
}

Engine::Routine TutorialScreen::replay() {
    co_await Engine::WaitRealtime(ReplayDelay);
    LoadScene(SceneNames::TutorialScene);
}

void TutorialScreen::show(const std::string& text, const std::vector<std::string>& keys) {
    if (auto* label = TxtCaption.Get()) label->SetText(text);
    if (auto* row = Keys.Get())
        for (auto& child : row->Children()) {
            // Icons not named go back to scale 1, so an empty list resets the whole row.
            const bool lit = std::find(keys.begin(), keys.end(), child->Name) != keys.end();
            const float s = lit ? 1.25f : 1.f;
            child->transform.LocalScale = {s, s, 1.f};
        }
}

void TutorialScreen::OnClickSkipTutorial() {
    ScreenSounds::Click();
    // Recorded before the scene changes; watching the demonstration to its end does not record it.
    Player::VeskSave::SetTutorial();
    LoadScene(SceneNames::MainGameScene);
}

}  // namespace Screens
