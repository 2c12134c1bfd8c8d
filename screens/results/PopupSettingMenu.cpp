/*
 * Runs the main menu's settings: sound, challenges, display, keys and a full reset. Each opening
 * reads the current values into the switches and ticks, and each handler changes the setting first
 * and then its control. Reset goes through the shared message box, and the key bindings have a
 * popup of their own, which Create builds on the same canvas.
 */
#include "screens/results/PopupSettingMenu.h"

#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "playerdata/PlayerManager.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/popup/PopupUI.h"
#include "screens/results/PopupKeys.h"
#include "screens/results/PopupPause.h"

namespace Screens {

namespace {
// Without player data the answer is no, so the tick stays hidden.
bool acceptsChallenges() {
    const Player::PlayerData* data = Player::PlayerManager::GetPlayerData();
    return data && data->IsChallenge;
}
}  // namespace

// The colour-blind tick is missing here because its row refreshes itself when the box is enabled.
void PopupSettingMenu::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    ScreenSounds::Wood();
    if (auto* k = ControlMusic.Get()) k->Place(ScreenSounds::IsMusicOn());
    if (auto* k = ControlSound.Get()) k->Place(ScreenSounds::IsSoundOn());
    if (auto* t = TickIcon.Get()) t->SetActive(acceptsChallenges());
    const auto* renderer = Engine::Renderer::Current();
    // With no renderer the switch shows off.
    if (auto* k = ControlFullscreen.Get()) k->Place(renderer && renderer->IsFullscreen());  // F11 may have changed it
}

void PopupSettingMenu::OnClickFullscreen() {
    ScreenSounds::Click();
    auto* renderer = Engine::Renderer::Current();
    if (!renderer) return;
    renderer->SetFullscreen(!renderer->IsFullscreen());
    // Asks the renderer again instead of assuming the change took place, so the knob shows the
    // mode that is really in use.
    if (auto* k = ControlFullscreen.Get()) k->Slide(renderer->IsFullscreen());
}

// Plays no click, as the keys popup makes its own opening sound. The settings stay open beneath
// it.
void PopupSettingMenu::OnClickKeys() {
    if (PopupKeys::HasInstance())
        if (auto* keys = PopupKeys::Instance()) keys->Show();
}

void PopupSettingMenu::OnClickMusic() { ToggleMusic(ControlMusic.Get()); }
void PopupSettingMenu::OnClickSound() { ToggleSound(ControlSound.Get()); }

void PopupSettingMenu::OnClickHide() {
    ScreenSounds::Click();
    if (auto* p = PopupBase.Get()) p->Hide();
}

// Nothing is erased until the player answers yes; no action is passed for the other answer.
void PopupSettingMenu::OnClickReset() {
    ScreenSounds::Click();
    if (auto* box = PopupUI::Instance())
        box->Show(ResetTitle, ResetMessage, [] {
            // The data is reset before the loading scene starts, so that scene does not begin with
            // the old progress.
            Player::PlayerManager::ResetGame();
            LoadScene(SceneNames::LoadingScene);
        });
}

void PopupSettingMenu::OnClickChallenge() {
    ScreenSounds::Click();
    Player::PlayerData* data = Player::PlayerManager::GetPlayerData();
    if (!data) return;
    // The new value is worked out once and used for both record and tick: a stored true gives
    // false, and the tick goes off.
    const bool accepts = !data->IsChallenge;
    Player::PlayerManager::SetIsChallengeMe(accepts);
    if (auto* t = TickIcon.Get()) t->SetActive(accepts);
    // Fetched again after the change rather than relying on the earlier pointer. The rank is sent
    // only for a player with a social id.
    data = Player::PlayerManager::GetPlayerData();
    if (data && data->FbId && !data->FbId->empty()) ScreenServices::Ranks().Put();
}

PopupSettingMenu& PopupSettingMenu::Create(Engine::GameObject& canvas) {
    namespace W = ScreenWidgets;
    Engine::GameObject& root = canvas.CreateChild("PopupSettingMenu");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupSettingMenu>();
    popup.PopupBase = &base;
    Engine::Ref<PopupSettingMenu> self = &popup;

    Engine::GameObject& box = W::PopupFrame(root, base, {620.f, 1040.f}, "SETTINGS");
    // The five option rows stand 110 apart: 300, 190, 80, -30, -140. Another row would have to
    // push the two buttons below further down.
    popup.ControlMusic = &SwitchRow(box, "Music", "icon_music", "Music", 300.f, [self] {
        if (auto* p = self.Get()) p->OnClickMusic();
    });
    popup.ControlSound = &SwitchRow(box, "Sound", "icon_sound", "Sound", 190.f, [self] {
        if (auto* p = self.Get()) p->OnClickSound();
    });

    // Built by hand with the measures of CheckRow, apart from the caption: 260 wide at -20 still
    // begins at -150, in line with the other rows.
    Engine::GameObject& challenge = box.CreateChild("Challenge");
    challenge.transform.LocalPosition = {0.f, 80.f, 0.f};
    W::Picture(challenge, "Badge", "btn_round", {88.f, 88.f}, {-200.f, 0.f, 0.f});
    W::Picture(challenge, "Icon", "icon_invite", {52.f, 52.f}, {-200.f, 3.f, 0.f});
    W::Text(challenge, "Caption", "Challenges", {260.f, 60.f}, {-20.f, 0.f, 0.f}, 36.f, true, W::Ink).Align =
        Engine::TextAlign::Left;
    Engine::GameObject& tickBox = W::Picture(challenge, "Box", "btn_square", {84.f, 84.f}, {190.f, 0.f, 0.f});
    tickBox.Add<Engine::Button>().OnClick.Subscribe([self] {
        if (auto* p = self.Get()) p->OnClickChallenge();
    });
    popup.TickIcon = &W::Picture(tickBox, "Tick", "icon_tick", {64.f, 64.f}, {0.f, 4.f, 0.f});

    ColourBlindRow(box, -30.f);
    popup.ControlFullscreen = &SwitchRow(box, "Fullscreen", "icon_fullscreen", "Fullscreen", -140.f, [self] {
        if (auto* p = self.Get()) p->OnClickFullscreen();
    });
    // SwitchRow leaves its knob on, so this one starts off until Show reads the real mode.
    popup.ControlFullscreen.Get()->Place(false);

    W::Button(box, "Keys", "btn_blue", {360.f, 96.f}, {0.f, -265.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickKeys();
    }, "KEYS");
    W::Button(box, "Reset", "btn_red", {360.f, 96.f}, {0.f, -385.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickReset();
    }, "RESET GAME");
    W::Button(box, "Exit", "btn_round", {76.f, 76.f}, {270.f, 480.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickHide();
    }, "\xC3\x97");
    // OnClickKeys finds this popup through its singleton. Created after the settings root, it
    // comes later among the canvas's children.
    PopupKeys::Create(canvas);  // over the settings
    return popup;
}

}  // namespace Screens
