/*
 * Pauses a single-player game by switching the play state, and builds the option rows that the
 * settings menu uses as well. Show sets PAUSE and brings the switches up to date; resuming or
 * pressing the cross closes the popup and sets PLAY. The row builders take their action as a
 * callback and return the part that shows the option's state, so the caller can keep it in step
 * with the stored setting.
 */
#include "screens/results/PopupPause.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "playerdata/CacheUtils.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"

#include <memory>

namespace Screens {

namespace {
// Shows the stored colour-blind setting on the row's tick whenever its popup opens.
class ColourBlindTickSync : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::GameObject> Tick;

protected:
    // The component sits on the box, under the dim layer that is inactive while the popup is
    // closed, so opening the popup is what enables it.
    void OnEnable() override {
        if (auto* t = Tick.Get()) t->SetActive(Player::CacheUtils::IsColourBlindSymbols());
    }
};
}  // namespace

void PopupPause::Show() {
    // An online match cannot be paused: its own leave question answers the button.
    if (Puzzle::GameContext::IsChallenge()) return;
    if (auto* p = PopupBase.Get()) p->Show();
    ScreenSounds::Wood();
    Puzzle::GameManager::GameState() = Puzzle::GameState::PAUSE;
    // The knobs are placed from the current settings on every opening, since the same switches
    // exist in the settings menu.
    if (auto* k = ControlMusic.Get()) k->Place(ScreenSounds::IsMusicOn());
    if (auto* k = ControlSound.Get()) k->Place(ScreenSounds::IsSoundOn());
}

void PopupPause::OnClickMusic() { ToggleMusic(ControlMusic.Get()); }
void PopupPause::OnClickSound() { ToggleSound(ControlSound.Get()); }

// The state before the pause is not remembered: resuming sets PLAY whatever it was.
void PopupPause::OnClickResume() {
    ScreenSounds::Click();
    if (auto* p = PopupBase.Get()) p->Hide();
    Puzzle::GameManager::GameState() = Puzzle::GameState::PLAY;
}

// The cross takes the same path as the resume button; merely hiding the popup would leave the game
// in PAUSE.
void PopupPause::OnClickHide() { OnClickResume(); }

// Asks for the advert before the scene load, and touches neither the popup nor the play state.
void PopupPause::OnClickQuit() {
    ScreenSounds::Click();
    ScreenServices::Adverts().ShowInter("quit");
    LoadScene(SceneNames::ModeSceneForDevice());
}

namespace {
// A settings row at y: the round badge with its icon, and the caption set left.
Engine::GameObject& optionRow(Engine::GameObject& box, const std::string& name, const std::string& icon,
                              const std::string& caption, float y, Engine::Vec2 captionSize, float captionX,
                              float fontSize) {
    namespace W = ScreenWidgets;
    // The parts are placed relative to the row, so `y` alone moves them together. Captions share a
    // left edge at -150, which gives captionX = -150 + width / 2: a width of 200 needs -50, a
    // width of 270 needs -15.
    Engine::GameObject& row = box.CreateChild(name);
    row.transform.LocalPosition = {0.f, y, 0.f};
    W::Picture(row, "Badge", "btn_round", {88.f, 88.f}, {-200.f, 0.f, 0.f});
    W::Picture(row, "Icon", icon, {52.f, 52.f}, {-200.f, 3.f, 0.f});
    W::Text(row, "Caption", caption, captionSize, {captionX, 0.f, 0.f}, fontSize, true, W::Ink).Align =
        Engine::TextAlign::Left;
    return row;
}
}  // namespace

SwitchKnob& SwitchRow(Engine::GameObject& box, const std::string& name, const std::string& icon,
                      const std::string& caption, float y, std::function<void()> onToggle) {
    namespace W = ScreenWidgets;
    Engine::GameObject& row = optionRow(box, name, icon, caption, y, {200.f, 60.f}, -50.f, 36.f);
    Engine::GameObject& track = W::Picture(row, "Track", "switch_track", {200.f, 80.f}, {150.f, 0.f, 0.f}, false);
    track.Add<Engine::Button>().OnClick.Subscribe(std::move(onToggle));
    // The knob is built in its "on" look and position, so the owner has to Place it before the row
    // is seen.
    Engine::GameObject& knob = W::Picture(track, "Knob", SwitchKnob::OnSprite, {84.f, 84.f}, {SwitchKnob::OnX, 0.f, 0.f});
    // The button is on the track, not on the knob; the knob lets presses through so that a press
    // on it still toggles.
    knob.Get<Engine::UiImage>()->RaycastTarget = false;
    return knob.Add<SwitchKnob>();
}

// The tick comes back as built, so the caller sets whether it shows; pressing the box only runs
// onToggle.
Engine::GameObject& CheckRow(Engine::GameObject& box, const std::string& name, const std::string& icon,
                             const std::string& caption, float y, std::function<void()> onToggle) {
    namespace W = ScreenWidgets;
    Engine::GameObject& row = optionRow(box, name, icon, caption, y, {270.f, 60.f}, -15.f, 34.f);
    Engine::GameObject& tickBox = W::Picture(row, "Box", "btn_square", {84.f, 84.f}, {190.f, 0.f, 0.f});
    tickBox.Add<Engine::Button>().OnClick.Subscribe(std::move(onToggle));
    return W::Picture(tickBox, "Tick", "icon_tick", {64.f, 64.f}, {0.f, 4.f, 0.f});
}

Engine::GameObject& ColourBlindRow(Engine::GameObject& box, float y) {
    // The press handler must exist before CheckRow has made the tick it switches. Both sides share
    // this holder, which is filled right after the row is built.
    auto tick = std::make_shared<Engine::Ref<Engine::GameObject>>();
    Engine::GameObject& t = CheckRow(box, "ColourBlind", "symbol_yellow", "Colour-blind symbols", y, [tick] {
        ScreenSounds::Click();
        // Flips the stored setting rather than the tick's visibility, so a tick that is out of
        // date cannot turn the press the wrong way.
        const bool on = !Player::CacheUtils::IsColourBlindSymbols();
        Player::CacheUtils::SetColourBlindSymbols(on);
        if (auto* g = tick->Get()) g->SetActive(on);
    });
    *tick = &t;
    t.SetActive(Player::CacheUtils::IsColourBlindSymbols());
    // Another popup or a reset may have changed it since: show what is stored on every opening.
    box.Add<ColourBlindTickSync>().Tick = &t;
    return t;
}

PopupPause& PopupPause::Create(Engine::GameObject& canvas) {
    namespace W = ScreenWidgets;
    Engine::GameObject& root = canvas.CreateChild("PopupPause");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupPause>();
    popup.PopupBase = &base;
    Engine::Ref<PopupPause> self = &popup;

    Engine::GameObject& box = W::PopupFrame(root, base, {620.f, 740.f}, "PAUSED");
    // The knobs are kept because Show and the click handlers need them later; the other controls
    // need no handle.
    popup.ControlMusic = &SwitchRow(box, "Music", "icon_music", "Music", 130.f, [self] {
        if (auto* p = self.Get()) p->OnClickMusic();
    });
    popup.ControlSound = &SwitchRow(box, "Sound", "icon_sound", "Sound", 20.f, [self] {
        if (auto* p = self.Get()) p->OnClickSound();
    });
    W::Button(box, "Resume", "btn_green", {330.f, 100.f}, {0.f, -110.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickResume();
    }, "RESUME");
    W::Button(box, "Quit", "btn_red", {330.f, 100.f}, {0.f, -230.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickQuit();
    }, "QUIT");
    W::Button(box, "Exit", "btn_round", {76.f, 76.f}, {270.f, 330.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickHide();
    }, "\xC3\x97");
    return popup;
}

}  // namespace Screens
