/*
 * Shows the player's saved progress in the current mode and offers a social login. Show copies the
 * figures into the labels made by Create and takes the login button away from a player who is
 * already signed in. A login finishes through a callback, which hides the button and sends the
 * player's rank.
 */
#include "screens/results/PopupProfile.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "playerdata/PlayerManager.h"
#include "screens/flow/PlayerProgress.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"

namespace Screens {

namespace {
// Counts as signed out when there is no player data, no id, or an empty id.
bool signedIn() {
    const Player::PlayerData* data = Player::PlayerManager::GetPlayerData();
    return data && data->FbId && !data->FbId->empty();
}
}  // namespace

void PopupProfile::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    ScreenSounds::Wood();
    // Without saved progress for the mode the labels keep their last text, which at first is what
    // Create wrote.
    if (const Player::ModeConfig* progress = ProgressOf(Puzzle::GameContext::GameMode())) {
        if (auto* t = TxtLevel.Get()) t->SetText("Level : " + std::to_string(progress->Level));
        if (auto* t = TxtTime.Get()) t->SetText("Time : " + std::to_string(progress->Time));
        if (auto* t = TxtScore.Get()) t->SetText("Score : " + std::to_string(progress->Score));
    }
    // The button is only ever switched off here; nothing in this class brings it back.
    if (signedIn())
        if (auto* b = ButtonFacebook.Get()) b->SetActive(false);
}

void PopupProfile::Hide() {
    ScreenSounds::Click();
    if (auto* p = PopupBase.Get()) p->Hide();
}

void PopupProfile::OnClickFacebook() {
    ScreenSounds::Click();
    // The login may answer after the popup is gone, so the callback holds a Ref and looks the
    // popup up again.
    Engine::Ref<PopupProfile> self = this;
    ScreenServices::Social().LoginFacebook([self] {
        if (auto* p = self.Get())
            if (auto* b = p->ButtonFacebook.Get()) b->SetActive(false);
        // Stands outside the popup check: the rank is sent even if the popup no longer exists.
        ScreenServices::Ranks().Put();
    });
}

PopupProfile& PopupProfile::Create(Engine::GameObject& canvas) {
    namespace W = ScreenWidgets;
    Engine::GameObject& root = canvas.CreateChild("PopupProfile");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupProfile>();
    popup.PopupBase = &base;
    Engine::Ref<PopupProfile> self = &popup;

    Engine::GameObject& box = W::PopupFrame(root, base, {620.f, 760.f}, "PROFILE");
    W::Picture(box, "Avatar", "avatar_default", {140.f, 140.f}, {0.f, 160.f, 0.f});
    // These starting texts show until Show finds progress to replace them.
    popup.TxtLevel = &W::Text(box, "Level", "Level : 1", {460.f, 56.f}, {0.f, 40.f, 0.f}, 38.f, true, W::Ink);
    popup.TxtTime = &W::Text(box, "Time", "Time : 0", {460.f, 56.f}, {0.f, -25.f, 0.f}, 36.f, false, W::Ink);
    popup.TxtScore = &W::Text(box, "Score", "Score : 0", {460.f, 56.f}, {0.f, -90.f, 0.f}, 36.f, false, W::Ink);
    popup.ButtonFacebook = &W::Button(box, "Facebook", "btn_blue", {340.f, 96.f}, {0.f, -215.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickFacebook();
    }, "LOGIN");
    W::Button(box, "Exit", "btn_round", {76.f, 76.f}, {270.f, 340.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->Hide();
    }, "\xC3\x97");
    return popup;
}

}  // namespace Screens
