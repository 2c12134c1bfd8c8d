/*
 * Routes pointer events to UI components through one press table keyed by pointer id. A Down
 * stores the handler that HitTest found, and later Moves and the Up of that pointer go to the
 * stored handler, whatever lies under the pointer by then. A long enough drag can swap the stored
 * handler for a scroll view. Wheel events use no press and are hit tested on their own.
 */
#include "engine/ui/UISystem.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Drawable.h"
#include "engine/ui/Controls.h"
#include "engine/ui/UIElement.h"

#include <map>

namespace Engine {
namespace {

// Handler can come back empty at a later event, so Dispatch tests it before each use.
struct Press {
    Ref<PointerHandler> Handler;
    Vec2 Start;
    bool Scrolling = false;
};

std::map<int, Press>& Presses() {
    static std::map<int, Press> p;
    return p;
}

// An enabled handler that is not interactable still ends the search, so its press is not passed on
// to a handler higher up.
PointerHandler* HandlerFor(GameObject* go) {
    for (; go; go = go->Parent())
        for (auto& c : go->Components())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && h->Enabled()) return h;
    return nullptr;
}

// Starts at the parent, so a scroll view passed as h finds only one around it, not itself.
ScrollView* ScrollAbove(PointerHandler* h) {
    if (!h) return nullptr;
    for (GameObject* go = h->GetGameObject().Parent(); go; go = go->Parent())
        if (auto* s = go->Get<ScrollView>(); s && s->Enabled() && s->Interactable) return s;
    return nullptr;
}

}  // namespace

UiHit UISystem::HitTest(App& app, Vec2 ui) {
    static DrawList list;
    CollectDrawList(app, list, true);  // a popup growing in takes presses where it is drawn
    for (auto it = list.Screen.rbegin(); it != list.Screen.rend(); ++it) {
        auto* el = dynamic_cast<UIElement*>(it->Item);
        if (!el || !el->RaycastTarget || !it->Context.BlocksRaycasts) continue;
        if (it->Context.Clipped && !it->Context.Clip.Contains(ui)) continue;
        if (!el->UiRect().Contains(ui)) continue;
        UiHit hit{el, nullptr};
        if (it->Context.Interactable) {
            PointerHandler* h = HandlerFor(&el->GetGameObject());
            if (h && h->Interactable && h->IsActiveAndEnabled()) hit.Handler = h;
        }
        // The first match ends the search even without a handler, so an element that does not
        // react still covers those drawn before it.
        return hit;
    }
    return {};
}

void UISystem::Dispatch(App& app) {
    auto& presses = Presses();
    for (const PointerEvent& e : Input::PointerEvents()) {
        switch (e.Phase) {
        case PointerPhase::Down: {
            const UiHit hit = HitTest(app, e.Position);
            // Done before the handler check, so a press on empty space also takes the focus away.
            if (auto* f = InputField::Focused(); f && f != hit.Handler) f->Unfocus();
            if (!hit.Handler) break;
            presses[e.PointerId] = {hit.Handler, e.Position, false};
            hit.Handler->OnPointerDown(e);
            break;
        }
        case PointerPhase::Move: {
            auto it = presses.find(e.PointerId);
            if (it == presses.end()) break;
            PointerHandler* h = it->second.Handler.Get();
            if (!h) {
                presses.erase(it);
                break;
            }
            // With the threshold at 12, a move from (0, 0) to (0, 12) stays with the handler and
            // one to (0, 13) tries to scroll. If no scroll view is found, the handler goes on
            // getting the moves.
            if (!it->second.Scrolling && !dynamic_cast<ScrollView*>(h) && h->YieldsDragToScroll() &&
                (e.Position - it->second.Start).Length() > DragThreshold) {
                if (ScrollView* s = ScrollAbove(h)) {
                    h->OnPointerCancel();
                    // The Up now goes to the scroll view, so the cancelled handler gets no release
                    // and no click.
                    it->second.Handler = s;
                    it->second.Scrolling = true;
                    // From where the finger went down: the content follows it all the way.
                    s->BeginDrag(it->second.Start);
                    s->OnPointerMove(e);
                    break;
                }
            }
            h->OnPointerMove(e);
            break;
        }
        case PointerPhase::Up: {
            auto it = presses.find(e.PointerId);
            if (it == presses.end()) break;
            // Copied out because erase destroys the entry. The press is off the table before the
            // handler's code runs.
            Ref<PointerHandler> pressed = it->second.Handler;
            presses.erase(it);
            if (!pressed) break;
            const UiHit hit = HitTest(app, e.Position);
            // HitTest gives no handler if the pressed one has stopped being interactable, so false
            // is passed even with the pointer still over it.
            pressed->OnPointerUp(e, hit.Handler == pressed.Get());
            break;
        }
        case PointerPhase::Wheel: {
            const UiHit hit = HitTest(app, e.Position);
            PointerHandler* h = hit.Handler;
            ScrollView* s = dynamic_cast<ScrollView*>(h);
            if (!s) s = ScrollAbove(h);
            // Over a control that is not interactable Handler is null, so the search starts again
            // from the element and the wheel still scrolls the view around it.
            if (!s && hit.Element) s = ScrollAbove(HandlerFor(&hit.Element->GetGameObject()));
            if (s) s->OnScroll(e.Wheel);
            break;
        }
        }
    }
}

void UISystem::Attach(App& app) {
    Input::Attach(app);
    app.AddFrameHook(FramePhase::BeforeFrame, [&app](const FrameTime&) { UISystem::Dispatch(app); });
}

// Handlers are not told. Later Moves and Ups of those pointers find no entry and are dropped.
void UISystem::Reset() { Presses().clear(); }

}  // namespace Engine
