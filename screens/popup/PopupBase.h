// The open and close animation every popup shares: fade in (and slide or grow the panel),
// fade out, and switch the objects off 0.3 s after a close. The close timer runs on real time
// and is not cancelled by a later Show, so a popup re-opened inside those 0.3 s still ends up
// closed, as the game has always done.
#pragma once
#include "engine/core/Ref.h"
#include "engine/ui/Tween.h"
#include "services/framework/MonoBase.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Engine {
class App;
}

namespace Screens {

class PopupBase : public Tavri::MonoBase {
public:
    static constexpr float CloseDelay = 0.3f;

    Engine::Ref<Engine::TweenAlpha> TweenAlpha;        // required
    Engine::Ref<Engine::TweenPosition> TweenPosition;  // optional
    Engine::Ref<Engine::TweenScale> TweenScale;        // optional; used only without a position tween

    // What the back key does while this popup is on top. Empty: a click on the popup's own
    // close control ("Exit"), else Hide.
    std::function<void()> OnBack;

    void Show();
    void Hide();
    bool IsOpen() const;
    // Open and not on its way out.
    bool IsShown() const { return IsOpen() && !hiding; }

    // The back key's first step: closes the popup shown last in the active scenes. False when
    // none is shown.
    static bool BackOnTopmost(Engine::App& app);
    // The popup shown last among those shown in the active scenes, or none.
    static PopupBase* Topmost(Engine::App& app);
    // The shown popups, in the order they were shown (the last is on top).
    static std::vector<PopupBase*> ShownInOrder(Engine::App& app);

private:
    void back();
    uint64_t shownOrder = 0;
    bool hiding = false;
};

// A full-screen layer that is not a popup (an advert) but must take the back key while it is
// up, so nothing beneath closes unseen.
class BackCatcher : public Tavri::MonoBase {
public:
    std::function<void()> OnBack;  // empty: the back key does nothing while this is up
};

}  // namespace Screens
