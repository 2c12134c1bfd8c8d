/*
 * Lets the player give each game button another keyboard key. One index, `capturing`, drives it
 * all: a row press sets it, Update hands the next fitting key to that action, and -1 means that
 * nothing waits. The captions are redrawn from that index and the current bindings by refresh, so
 * code that changes either while the popup is open calls refresh afterwards.
 */
#include "screens/results/PopupKeys.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Label.h"
#include "screens/flow/KeyBindings.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"

namespace Screens {

void PopupKeys::Show() {
    capturing = -1;
    refresh();
    if (auto* p = PopupBase.Get()) p->Show();
    ScreenSounds::Wood();
}

void PopupKeys::Hide() {
    ScreenSounds::Click();
    // Ends the wait, so a key pressed after closing is not taken as a new binding.
    capturing = -1;
    if (auto* p = PopupBase.Get()) p->Hide();
}

// A press on another row during a wait simply moves the wait; refresh then gives the first row its
// key name back.
void PopupKeys::OnClickRow(int index) {
    ScreenSounds::Click();
    capturing = index;
    refresh();
}

void PopupKeys::OnClickReset() {
    ScreenSounds::Click();
    capturing = -1;
    KeyBindings::Reset();
    refresh();
}

void PopupKeys::refresh() {
    const auto& actions = KeyBindings::Actions();
    // Stops at the shorter of the two lists, so a missing caption or action is not read past the
    // end.
    for (size_t i = 0; i < KeyCaptions.size() && i < actions.size(); ++i)
        if (auto* l = KeyCaptions[i].Get())
            l->SetText(static_cast<int>(i) == capturing ? PressText : KeyBindings::Describe(actions[i].Button));
}

void PopupKeys::Update(const Engine::FrameTime&) {
    if (capturing < 0) return;
    const auto& actions = KeyBindings::Actions();
    if (capturing >= static_cast<int>(actions.size())) {
        capturing = -1;
        return;
    }
    // Escape is the back key's: it gives up through OnBack, not here.
    for (Engine::Key key : Engine::Input::KeysDownThisFrame()) {
        // A key that may not be assigned is passed over and the wait goes on. The first fitting
        // key of the frame wins.
        if (!KeyBindings::Assignable(key)) continue;
        KeyBindings::Assign(actions[static_cast<size_t>(capturing)].Button, key);
        // Cleared before refresh, which would otherwise write the prompt again instead of the new
        // key.
        capturing = -1;
        ScreenSounds::Click();
        refresh();
        return;
    }
}

PopupKeys& PopupKeys::Create(Engine::GameObject& canvas) {
    namespace W = ScreenWidgets;
    Engine::GameObject& root = canvas.CreateChild("PopupKeys");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupKeys>();
    popup.PopupBase = &base;
    Engine::Ref<PopupKeys> self = &popup;
    // Back gives up a wait for a key first, and closes only when nothing waits.
    base.OnBack = [self] {
        auto* p = self.Get();
        if (!p) return;
        // With row 2 waiting, the first back sets -1 and restores its caption; the second back
        // closes the popup.
        if (p->capturing >= 0) {
            p->capturing = -1;
            p->refresh();
        } else {
            p->Hide();
        }
    };

    Engine::GameObject& box = W::PopupFrame(root, base, {620.f, 900.f}, "KEYS");
    const auto& actions = KeyBindings::Actions();
    // Rows go down by 112: 250, 138, 26, -86, -198. A sixth would land at -310, on top of the
    // reset button at -335.
    float y = 250.f;
    for (size_t i = 0; i < actions.size(); ++i, y -= 112.f) {
        Engine::GameObject& row = box.CreateChild(std::string(actions[i].Button));
        row.transform.LocalPosition = {0.f, y, 0.f};
        W::Text(row, "Caption", actions[i].Caption, {250.f, 60.f}, {-135.f, 0.f, 0.f}, 34.f, true, W::Ink).Align =
            Engine::TextAlign::Left;
        const int index = static_cast<int>(i);
        Engine::GameObject& key = W::Button(row, "Key", "btn_blue", {250.f, 90.f}, {130.f, 0.f, 0.f}, [self, index] {
            if (auto* p = self.Get()) p->OnClickRow(index);
        }, "-");
        // Pushes an entry even when no label is found, so that positions in KeyCaptions stay equal
        // to action indices.
        popup.KeyCaptions.push_back(key.Find("Text") ? key.Find("Text")->Get<Engine::Label>() : nullptr);
    }
    W::Button(box, "Reset", "btn_red", {300.f, 96.f}, {0.f, -335.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickReset();
    }, "RESET");
    W::Button(box, "Exit", "btn_round", {76.f, 76.f}, {270.f, 410.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->Hide();
    }, "\xC3\x97");
    return popup;
}

}  // namespace Screens
