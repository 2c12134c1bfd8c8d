/*
 * Asks the player to rate the game and remembers the answer in two places: a flag for this run and
 * a stored preference. Show checks both and stays closed if either is set. Closing has to go
 * through Hide, because that is where the run's flag is set.
 */
#include "screens/results/PopupRate.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/Label.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"

namespace Screens {

void PopupRate::Show() {
    if (IsShow() || Engine::PlayerPrefs::GetInt(RateKey) == 1) return;
    if (auto* p = PopupBase.Get()) p->Show();
}

void PopupRate::Hide() {
    ScreenSounds::Click();
    if (auto* p = PopupBase.Get()) p->Hide();
    IsShow() = true;
}

void PopupRate::OnClickRate() {
    // Stored before the store page opens: the press itself counts, whatever the player does there.
    Engine::PlayerPrefs::SetInt(RateKey, 1);
    Engine::App::OpenURL(StorePageUrl());
    // Hide also plays the click, so this handler does not play its own.
    Hide();
}

PopupRate& PopupRate::Create(Engine::GameObject& canvas) {
    namespace W = ScreenWidgets;
    Engine::GameObject& root = canvas.CreateChild("PopupRate");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupRate>();
    popup.PopupBase = &base;
    // Without this route a close by the back key would leave the flag unset, and the popup could
    // open again in the same run.
    base.OnBack = [p = Engine::Ref<PopupRate>(&popup)] {
        if (auto* self = p.Get()) self->Hide();
    };
    Engine::Ref<PopupRate> self = &popup;

    Engine::GameObject& box = W::PopupFrame(root, base, {620.f, 740.f}, "RATE US");
    auto& message = W::Text(box, "Message", "Enjoying Capsa Quest? Give us five stars in the store!", {480.f, 120.f},
                            {0.f, 140.f, 0.f}, 32.f, false, W::Ink);
    message.Wrap = true;
    Engine::GameObject& stars = box.CreateChild("Stars");
    stars.transform.LocalPosition = {0.f, 30.f, 0.f};
    // The stars stand at -180, -90, 0, 90 and 180, even about the middle; at 78 wide they leave
    // gaps of 12.
    for (int i = 0; i < 5; ++i)
        W::Picture(stars, "Star" + std::to_string(i), "icon_star", {78.f, 78.f}, {-180.f + 90.f * i, 0.f, 0.f});
    W::Button(box, "Rate", "btn_green", {340.f, 96.f}, {0.f, -95.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickRate();
    }, "RATE NOW");
    W::Button(box, "Later", "btn_grey", {340.f, 96.f}, {0.f, -205.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->Hide();
    }, "LATER");
    return popup;
}

}  // namespace Screens
