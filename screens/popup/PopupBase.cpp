/*
 * Opens and closes popups by playing their tweens, and decides which popup the back key reaches.
 * Show stamps the popup from a counter common to all popups, and that stamp alone gives the
 * stacking order. Hide marks the popup as leaving at once but switches its objects off later
 * through a routine run by the app. The back key goes first to a BackCatcher, then to the popup
 * with the highest stamp.
 */
#include "screens/popup/PopupBase.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/render/UiSnapshot.h"
#include "engine/ui/Controls.h"
#include "engine/ui/UiImage.h"

#include <algorithm>

namespace Screens {
namespace {

// Parameters are copied into the routine's frame: it needs nothing of the popup to run.
Engine::Routine DeactivateLater(float delay, Engine::Ref<Engine::GameObject> alphaObject,
                                Engine::Ref<Engine::GameObject> panelObject) {
    co_await Engine::WaitRealtime(delay);
    // Either object may have been destroyed during the delay, or never set, so both references are
    // tested.
    if (alphaObject) alphaObject->SetActive(false);
    if (panelObject) panelObject->SetActive(false);
}

}  // namespace

namespace {
// Shared by all popups and only ever raised, so a later Show has the larger number; 0 marks a
// popup not yet shown.
uint64_t lastShown = 0;
}

void PopupBase::Show() {
    // Showing an open popup again also raises it: after A, B, A the stamps are B 2 and A 3, so A
    // is on top.
    shownOrder = ++lastShown;
    hiding = false;
    if (auto* a = TweenAlpha.Get()) {
        a->GetGameObject().SetActive(true);
        a->PlayForward();
    } else {
        Engine::Log::Warning("PopupBase without an alpha tween on " + GetGameObject().Name);
    }
    if (auto* p = TweenPosition.Get()) {
        p->GetGameObject().SetActive(true);
        p->PlayForward();
    } else if (auto* s = TweenScale.Get()) {
        Engine::GameObject& panel = s->GetGameObject();
        // The growing panel draws from one picture while it grows or shrinks.
        if (!panel.Get<Engine::UiSnapshot>()) {
            auto& snapshot = panel.Add<Engine::UiSnapshot>();
            // The picture is made larger than the panel's image, leaving a margin: 600 by 400
            // becomes 720 by 520.
            if (auto* image = panel.Get<Engine::UiImage>()) snapshot.Size = image->Size + Engine::Vec2{120.f, 120.f};
        }
        panel.SetActive(true);
        s->PlayForward();
    }
}

void PopupBase::Hide() {
    // From here IsShown is false although IsOpen stays true until the objects go off, so a second
    // back press passes to the popup beneath.
    hiding = true;
    Engine::Ref<Engine::GameObject> alphaObject, panelObject;
    if (auto* a = TweenAlpha.Get()) {
        a->PlayBackward();
        alphaObject = &a->GetGameObject();
    }
    if (auto* p = TweenPosition.Get()) {
        p->PlayBackward();
        panelObject = &p->GetGameObject();
    } else if (auto* s = TweenScale.Get()) {
        s->PlayBackward();
        panelObject = &s->GetGameObject();
    }
    // Owned by the app, not by this component: switching the popup's own object off must not
    // cancel the timer that does exactly that.
    GetApp().StartRoutine(DeactivateLater(CloseDelay, alphaObject, panelObject));
}

bool PopupBase::IsOpen() const {
    auto* a = TweenAlpha.Get();
    // Judged by the alpha tween's object alone; a popup without that tween never counts as open,
    // and the back key passes it by.
    return a && a->GetGameObject().ActiveSelf();
}

void PopupBase::back() {
    // A handler replaces the default entirely, so it has to call Hide itself if the popup is to
    // close.
    if (OnBack) {
        OnBack();
        return;
    }
    if (auto* exit = GetGameObject().FindDeep("Exit"))
        if (auto* button = exit->Get<Engine::Button>(); button && exit->ActiveInHierarchy()) {
            // Raises the button's own click, so whatever is subscribed to it runs as for a real
            // press. A hidden Exit, or one without a button, falls through to Hide.
            button->OnClick.Raise();
            return;
        }
    Hide();
}

bool PopupBase::BackOnTopmost(Engine::App& app) {
    const auto catchers = app.FindObjectsOfType<BackCatcher>(false);
    if (!catchers.empty()) {
        // Copied out: the handler may destroy its own layer.
        if (auto handler = catchers.back()->OnBack) handler();
        // The key counts as used even when the catcher has no handler, which keeps popups beneath
        // from closing.
        return true;
    }
    PopupBase* top = Topmost(app);
    if (!top) return false;
    top->back();
    return true;
}

PopupBase* PopupBase::Topmost(Engine::App& app) {
    const auto shown = ShownInOrder(app);
    return shown.empty() ? nullptr : shown.back();
}

std::vector<PopupBase*> PopupBase::ShownInOrder(Engine::App& app) {
    std::vector<PopupBase*> shown;
    for (auto* p : app.FindObjectsOfType<PopupBase>(true))
        if (p->IsShown()) shown.push_back(p);
    // The sort is stable, so popups with equal stamps, such as objects active from the start with
    // stamp 0, keep the order in which they were found.
    std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->shownOrder < b->shownOrder; });
    return shown;
}

}  // namespace Screens
