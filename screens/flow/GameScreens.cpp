#include "screens/flow/GameScreens.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Drawable.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "puzzle/HudManager.h"
#include "screens/flow/ApplicationQuitter.h"
#include "puzzle/PuzzleEvents.h"
#include "screens/flow/HeaderPanel.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/popup/PopupUI.h"
#include "screens/results/PopupLose.h"
#include "screens/results/PopupPause.h"
#include "screens/results/PopupSetting.h"
#include "screens/results/PopupWin.h"
#include "screens/results/ReplayControls.h"
#include "services/sound/SoundManager.h"
#include "services/sound/SoundUtils.h"

#include <string>

namespace Screens {

namespace {

// Opens the result and pause popups when the puzzle asks, while the scene lives.
class GamePopupRouter : public Tavri::MonoBase {
protected:
    void Awake() override {
        MonoBase::Awake();
        // Each popup is looked up when the event arrives, not when subscribing, so the router can
        // be added before the popups are created; an event for a popup that does not exist is
        // dropped.
        popups = Puzzle::ScopedSubscription<Puzzle::PuzzlePopup>(Puzzle::PuzzleEvents::Popup(), [](Puzzle::PuzzlePopup p) {
            switch (p) {
                case Puzzle::PuzzlePopup::Win:
                    if (auto* w = PopupWin::Instance()) w->Show();
                    break;
                case Puzzle::PuzzlePopup::Lose:
                    if (auto* l = PopupLose::Instance()) l->Show();
                    break;
                case Puzzle::PuzzlePopup::Pause:
                    if (auto* pause = PopupPause::Instance()) pause->Show();
                    break;
                case Puzzle::PuzzlePopup::WinChallenge:
                case Puzzle::PuzzlePopup::LoseChallenge:
                    break;  // the online match's own popups
            }
        });
    }

private:
    // Holding the subscription as a member ties it to the component's life, so the handler is not
    // called after the scene is gone.
    Puzzle::ScopedSubscription<Puzzle::PuzzlePopup> popups;
};

class GameBannerRouter : public Tavri::MonoBase {
protected:
    void Awake() override {
        MonoBase::Awake();
        banner = Puzzle::ScopedSubscription<std::string_view>(
            Puzzle::PuzzleEvents::ShowBanner(), [](std::string_view placement) { ScreenServices::Adverts().ShowBanner(placement); });
        // The game manager is set up first and has already asked: a banner left by the screen
        // before (the menu's, when a hosted match starts there) must not stay over the controls.
        if (Puzzle::GameManager::HasInstance()) ScreenServices::Adverts().ShowBanner(Puzzle::GameManager::BannerPlacement);
    }

private:
    Puzzle::ScopedSubscription<std::string_view> banner;
};

// Turns puzzle sound events into calls on the sound shortcuts. Two of these alive together would
// trigger each sound twice, so a scene needs just one.
class PuzzleSoundRouter : public Tavri::MonoBase {
protected:
    void Awake() override {
        MonoBase::Awake();
        sounds = Puzzle::ScopedSubscription<Puzzle::PuzzleSound>(Puzzle::PuzzleEvents::Sound(), [](Puzzle::PuzzleSound s) {
            using Tavri::SoundUtils;
            switch (s) {
                case Puzzle::PuzzleSound::Music: SoundUtils::Music(); break;
                case Puzzle::PuzzleSound::StopAllMusic:
                    if (auto* m = Tavri::SoundManager::Instance()) m->StopAllMusic();
                    break;
                case Puzzle::PuzzleSound::Eat: SoundUtils::Eat(); break;
                case Puzzle::PuzzleSound::Yeah: SoundUtils::Yeah(); break;
                case Puzzle::PuzzleSound::Explosion: SoundUtils::Explosion(); break;
                case Puzzle::PuzzleSound::MovePill: SoundUtils::MovePill(); break;
                case Puzzle::PuzzleSound::RotatePill: SoundUtils::RotatePill(); break;
                case Puzzle::PuzzleSound::Click: SoundUtils::Click(); break;
            }
        });
    }

private:
    Puzzle::ScopedSubscription<Puzzle::PuzzleSound> sounds;
    // Subscribed by its initialiser as the component is constructed, while sounds waits for Awake;
    // the batch's Chain is passed on to the combo sound.
    Puzzle::ScopedSubscription<const Puzzle::ClearedBatch&> combos{
        Puzzle::PuzzleEvents::Cleared(), [](const Puzzle::ClearedBatch& b) { Tavri::SoundUtils::Combo(b.Chain); }};
};

}  // namespace

// For scenes that do not call AddGameScreens with RouteSounds on, which already puts this router
// on its canvas.
void RoutePuzzleSounds(Engine::GameObject& host) { host.Add<PuzzleSoundRouter>(); }

Engine::GameObject& AddGameScreens(Engine::Scene& scene, const GameScreensOptions& options) {
    namespace W = ScreenWidgets;
    Engine::GameObject& canvas = scene.Spawn("GameScreens");
    canvas.Add<Engine::Canvas>().SortingOrder = 10;  // above the HUD
    canvas.Add<GamePopupRouter>();
    // In single play the back key pauses, whoever draws the pause button; the pause popup's
    // own back resumes. An online match has its own way out.
    // In single play Escape pauses; in a match the same press offers to leave it.
    // In a replay Escape leaves it, as its Back button does.
    canvas.Add<QzLib::ApplicationQuitter>().Back = [] {
        if (LeaveReplay()) return;
        if (Puzzle::GameManager::GameState() == Puzzle::GameState::PLAY && Puzzle::HudManager::HasInstance())
            Puzzle::HudManager::Instance()->OnClickPause();
    };
    if (options.RouteSounds) canvas.Add<PuzzleSoundRouter>();
    if (options.RouteBanner) canvas.Add<GameBannerRouter>();

    // The header's panel: the single-play controls, shown unless an online match is played.
    Engine::GameObject& header = canvas.CreateChild("Header");
    auto& headerPanel = header.Add<HeaderPanel>();
    Engine::GameObject& panel = header.CreateChild("Panel");
    headerPanel.Panel = &panel;
    if (options.PauseButton)
        W::IconButton(panel, "Pause", "icon_pause", 92.f, {312.f, 584.f, 0.f}, [] {
            if (Puzzle::HudManager::HasInstance()) Puzzle::HudManager::Instance()->OnClickPause();
        });
    if (options.SettingsButton)
        W::IconButton(panel, "Setting", "icon_settings", 80.f, {312.f, 484.f, 0.f}, [] {
            if (auto* s = PopupSetting::Instance()) s->Show();
        });
    panel.SetActive(false);

    PopupPause::Create(canvas);
    PopupSetting::Create(canvas);
    PopupWin::Create(canvas);
    PopupLose::Create(canvas);
    PopupUI::Create(canvas);
    if (Puzzle::GameLogic::PendingPlayback()) AddReplayControls(scene);
    return canvas;
}

std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> DecorateWithGameScreens(
    std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> inner, GameScreensOptions options) {
    // Both arguments are held by value because the callback runs later, when the caller's own may
    // be gone.
    return [inner = std::move(inner), options](Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts) {
        if (inner) inner(scene, parts);
        AddGameScreens(scene, options);
    };
}

}  // namespace Screens
