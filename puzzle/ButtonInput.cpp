/*
 * Turns key and button events into named button state for gameplay to read. Repeated downs of a
 * key are dropped, the keys holding each button are counted, and an edge is recorded only when
 * that count leaves or returns to zero. A pump in the persistent scene brings in the engine's
 * presses before each frame and clears the edges in its late update, so readers must run between
 * the two.
 */
#include "puzzle/ButtonInput.h"

#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"

namespace Puzzle {

const std::vector<ButtonBinding>& ButtonInput::DefaultBindings() {
    static const std::vector<ButtonBinding> bindings = {
        {"MoveLeft", {"Left", "Pad dpleft"}},
        {"MoveRight", {"Right", "Pad dpright"}},
        {"MoveDown", {"Down", "Pad dpdown"}},
        {"RotateLeft", {"Z", "Pad a"}},
        {"RotateRight", {"X", "Pad b"}},
    };
    return bindings;
}

ButtonInput::ButtonInput() {
    for (const auto& b : DefaultBindings()) {
        buttons[b.Button];
        for (const auto& k : b.Keys) keyToButtons[k].push_back(b.Button);
    }
}

// The constructor of ButtonInput is private, but a nested type may call it, so the per-app state
// can be built through this wrapper.
struct ButtonInput::Slot {
    ButtonInput Input;
};

ButtonInput& ButtonInput::Current() { return Engine::RunStateOf<Slot>().Input; }

namespace {
// Lives in the app's persistent scene and ends each frame's edges after every reader ran.
// Before each frame it carries the window's named buttons (keyboard and gamepad, read by the
// engine's input) over, so play and tests press the same buttons.
class ButtonInputPump : public Engine::Component {
protected:
    void Awake() override {
        hook = GetApp().AddFrameHook(Engine::FramePhase::BeforeFrame, [](const Engine::FrameTime&) {
            auto& in = ButtonInput::Current();
            for (const auto& b : ButtonInput::DefaultBindings()) {
                // Each press of the frame goes down on its own, so quick taps are not merged.
                const int presses = Engine::Input::GetButtonPresses(b.Button);
                for (int i = 0; i < presses; ++i) {
                    // Release comes first because Press ignores a button that is already held. Two
                    // taps in one frame become Press, Release, Press and count as 2.
                    in.Release(b.Button);
                    in.Press(b.Button);
                }
                if (Engine::Input::GetButtonUp(b.Button)) in.Release(b.Button);
            }
        });
    }
    void OnDestroy() override { GetApp().RemoveFrameHook(hook); }
    void LateUpdate(const Engine::FrameTime&) override { ButtonInput::Current().EndFrame(); }

private:
    int hook = 0;
};
}  // namespace

void ButtonInput::AttachTo(Engine::App& app) {
    // A second pump would carry the same presses over again, so one tap would count as two.
    if (app.FindObjectOfType<ButtonInputPump>(true)) return;
    Engine::GameObject& go = app.PersistentScene().Spawn("ButtonInput");
    go.Add<ButtonInputPump>();
}

void ButtonInput::change(std::string_view button, bool down) {
    auto it = buttons.find(button);
    if (it == buttons.end()) it = buttons.emplace(std::string(button), State{}).first;
    State& s = it->second;
    const bool wasHeld = s.HeldKeys > 0;
    // With two keys holding one button, letting go of the first takes the count from 2 to 1 and
    // makes no edge. The floor at 0 keeps a stray release from driving it negative.
    s.HeldKeys = down ? s.HeldKeys + 1 : (s.HeldKeys > 0 ? s.HeldKeys - 1 : 0);
    const bool held = s.HeldKeys > 0;
    if (held && !wasHeld) {
        s.Down = true;
        ++s.Presses;
        // The view points at the map's own key, which stays put because std::map nodes don't move
        // and no entry is erased.
        pressOrder.push_back(it->first);
    }
    if (!held && wasHeld) {
        s.Up = true;
        s.Suppressed = false;
    }
}

void ButtonInput::KeyDown(std::string_view key) {
    auto it = keysHeld.find(key);
    if (it == keysHeld.end()) it = keysHeld.emplace(std::string(key), 0).first;
    if (it->second++ > 0) return;  // key repeat from the platform
    if (auto b = keyToButtons.find(key); b != keyToButtons.end())
        for (const auto& name : b->second) change(name, true);
}

void ButtonInput::KeyUp(std::string_view key) {
    auto it = keysHeld.find(key);
    if (it == keysHeld.end() || it->second == 0) return;
    // Set to 0 and not lowered by one, because repeats raised the count: three downs and one up
    // leave the key free.
    it->second = 0;
    if (auto b = keyToButtons.find(key); b != keyToButtons.end())
        for (const auto& name : b->second) change(name, false);
}

void ButtonInput::Press(std::string_view button) {
    // The "Button " prefix gives a direct press its own entry beside the real keys, so a bound key
    // and a direct press can hold the button together.
    int& held = keysHeld[std::string("Button ") + std::string(button)];
    if (held++ > 0) return;
    change(button, true);
}

void ButtonInput::Release(std::string_view button) {
    auto it = keysHeld.find(std::string("Button ") + std::string(button));
    if (it == keysHeld.end() || it->second == 0) return;
    it->second = 0;
    change(button, false);
}

bool ButtonInput::GetButton(std::string_view button) const {
    auto it = buttons.find(button);
    return it != buttons.end() && it->second.HeldKeys > 0 && !it->second.Suppressed;
}

bool ButtonInput::GetButtonDown(std::string_view button) const {
    auto it = buttons.find(button);
    return it != buttons.end() && it->second.Down && !it->second.Suppressed;
}

bool ButtonInput::GetButtonUp(std::string_view button) const {
    auto it = buttons.find(button);
    return it != buttons.end() && it->second.Up && !it->second.Suppressed;
}

int ButtonInput::GetButtonPresses(std::string_view button) const {
    auto it = buttons.find(button);
    return it == buttons.end() || it->second.Suppressed ? 0 : it->second.Presses;
}

void ButtonInput::ResetInputAxes() {
    for (auto& [name, s] : buttons) {
        s.Down = s.Up = false;
        s.Presses = 0;
        // The held count is kept so that the later release still balances, and no new down edge
        // appears when the suppression ends.
        if (s.HeldKeys > 0) s.Suppressed = true;
    }
    pressOrder.clear();
}

void ButtonInput::EndFrame() {
    // A reset lasts for the rest of its frame only: a button still held reads as held again.
    for (auto& [name, s] : buttons) {
        s.Down = s.Up = s.Suppressed = false;
        s.Presses = 0;
    }
    pressOrder.clear();
}

}  // namespace Puzzle

namespace Puzzle {
void ButtonInput::Clear() {
    keysHeld.clear();
    // Resets the states but keeps the entries, so the known buttons stay registered and no up edge
    // is left for what was held.
    for (auto& [name, s] : buttons) s = State{};
    pressOrder.clear();
}
}  // namespace Puzzle
