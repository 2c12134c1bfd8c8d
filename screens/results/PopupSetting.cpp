/*
 * Freezes the game behind the settings panel by setting the time scale to 0 and undoes that
 * whichever button leaves it. Show is the only place here that stops time; the three button
 * handlers set the scale to 1 and then either close the popup or request an interstitial and load
 * another scene.
 */
#include "screens/results/PopupSetting.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/results/PopupPause.h"

namespace Screens {

void PopupSetting::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    Engine::Time::SetTimeScale(0.f);
}

void PopupSetting::OnClickResume() {
    ScreenSounds::Click();
    Engine::Time::SetTimeScale(1.f);
    if (auto* p = PopupBase.Get()) p->Hide();
}

void PopupSetting::OnClickMenu() {
    // The time scale is a static setting, not part of the scene, so it is put back before the menu
    // is loaded.
    Engine::Time::SetTimeScale(1.f);
    ScreenSounds::Click();
    ScreenServices::Adverts().ShowInter("menu");
    LoadScene(SceneNames::MenuScene);
}

void PopupSetting::OnClickLeader() {
    Engine::Time::SetTimeScale(1.f);
    ScreenSounds::Click();
    ScreenServices::Adverts().ShowInter("menu");
    LoadScene(SceneNames::ModeScene);  // the plain scene on every device
}

PopupSetting& PopupSetting::Create(Engine::GameObject& canvas) {
    namespace W = ScreenWidgets;
    Engine::GameObject& root = canvas.CreateChild("PopupSetting");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupSetting>();
    popup.PopupBase = &base;
    // The back key has to take the resume path; PopupBase::Hide alone would close the panel and
    // leave the time scale at 0.
    base.OnBack = [p = Engine::Ref<PopupSetting>(&popup)] {
        if (auto* self = p.Get()) self->OnClickResume();
    };
    Engine::Ref<PopupSetting> self = &popup;

    Engine::GameObject& box = W::PopupFrame(root, base, {600.f, 740.f}, "SETTINGS");
    ColourBlindRow(box, 150.f);
    W::Button(box, "Resume", "btn_green", {340.f, 96.f}, {0.f, 30.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickResume();
    }, "RESUME");
    W::Button(box, "Leader", "btn_blue", {340.f, 96.f}, {0.f, -85.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickLeader();
    }, "LEVELS");
    W::Button(box, "Menu", "btn_purple", {340.f, 96.f}, {0.f, -200.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickMenu();
    }, "MENU");
    return popup;
}

}  // namespace Screens
