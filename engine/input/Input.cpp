/*
 * Queues key, pad, pointer and text events as they arrive and turns them into per-frame state at
 * each BeginFrame. The Inject calls only append to the queue, so they change nothing a query sees
 * until BeginFrame drains it in arrival order. A named button has no state of its own beyond a
 * flag for whether it was held last frame: a query looks the name up in the bindings and combines
 * the flags of its keys and pad buttons. Queue, flags and bindings live in one State object
 * reached through S(). BeginFrame has to run once per frame, which the hook added by Attach takes
 * care of.
 */
#include "engine/input/Input.h"

#include "engine/core/App.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <variant>

namespace Engine {
namespace {

constexpr size_t KeyCount = static_cast<size_t>(Key::Count);
constexpr size_t PadCount = static_cast<size_t>(PadButton::Count);

struct KeyEvent {
    Key K;
    bool Down;
};
struct PadEvent {
    PadButton B;
    bool Down;
};
struct TextEvent {
    std::string Text;
};
using QueuedEvent = std::variant<KeyEvent, PadEvent, PointerEvent, TextEvent>;

struct Binding {
    std::vector<Key> Keys;
    std::vector<PadButton> Pads;
};

// Declared ahead because State's constructor calls it. It fills the map it is given and does not
// go through S(), so it works while the State is still being built, and on the scratch map in
// DefaultKeysOf.
void ApplyDefaults(std::map<std::string, Binding, std::less<>>& bindings);

// The run's input: made with the default bindings in the running App.
struct State {
    State() { ApplyDefaults(bindings); }
    // Held flags carry over from frame to frame; pressed and released flags are cleared by
    // BeginFrame. A full tap of Z inside one frame leaves held false, with pressed and released
    // both true.
    std::array<bool, KeyCount> keyHeld{}, keyPressed{}, keyReleased{};
    std::array<bool, PadCount> padHeld{}, padPressed{}, padReleased{};
    std::array<int, KeyCount> keyPresses{};  // down transitions this frame: quick taps count
    std::array<int, PadCount> padPresses{};
    // std::less<> lets find take a string_view without building a std::string. operator[] still
    // needs a real string, hence the conversions where entries are made.
    std::map<std::string, Binding, std::less<>> bindings;
    std::map<std::string, bool, std::less<>> buttonWasHeld;  // at the end of the previous frame
    std::vector<QueuedEvent> queue;
    std::vector<PointerEvent> pointerEvents;
    std::vector<Key> keysDown;
    std::string text;
    std::function<void()> source;
    std::function<void(bool)> textHook;
    uint64_t boundaries = 0;
    bool textActive = false;
    Vec2 pointer;
    std::array<bool, 16> pointersHeld{};
};

State& S() { return RunStateOf<State>(); }

// Clamping keeps the index inside the arrays: a value past the end, or a negative one that turns
// huge as size_t, lands in the last slot.
size_t Idx(Key k) { return std::min(static_cast<size_t>(k), KeyCount - 1); }
size_t Idx(PadButton b) { return std::min(static_cast<size_t>(b), PadCount - 1); }

bool Held(const Binding& b) {
    auto& s = S();
    for (Key k : b.Keys)
        if (s.keyHeld[Idx(k)]) return true;
    for (PadButton p : b.Pads)
        if (s.padHeld[Idx(p)]) return true;
    return false;
}
bool PressedThisFrame(const Binding& b) {
    auto& s = S();
    for (Key k : b.Keys)
        if (s.keyPressed[Idx(k)]) return true;
    for (PadButton p : b.Pads)
        if (s.padPressed[Idx(p)]) return true;
    return false;
}
bool ReleasedThisFrame(const Binding& b) {
    auto& s = S();
    for (Key k : b.Keys)
        if (s.keyReleased[Idx(k)]) return true;
    for (PadButton p : b.Pads)
        if (s.padReleased[Idx(p)]) return true;
    return false;
}
// Adds up all bound inputs, so with the defaults X and Up going down in the same frame give
// RotateRight 2 presses.
int PressesThisFrame(const Binding& b) {
    auto& s = S();
    int n = 0;
    for (Key k : b.Keys) n += s.keyPresses[Idx(k)];
    for (PadButton p : b.Pads) n += s.padPresses[Idx(p)];
    return n;
}
// Reads the snapshot BeginFrame took before it applied this frame's events. A button first bound
// since then has no entry yet and counts as not held.
bool WasHeld(std::string_view name) {
    auto& s = S();
    auto it = s.buttonWasHeld.find(name);
    return it != s.buttonWasHeld.end() && it->second;
}

void ApplyDefaults(std::map<std::string, Binding, std::less<>>& bindings) {
    bindings.clear();
    bindings[std::string(Input::MoveLeft)] = {{Key::Left}, {PadButton::DPadLeft}};
    bindings[std::string(Input::MoveRight)] = {{Key::Right}, {PadButton::DPadRight}};
    bindings[std::string(Input::MoveDown)] = {{Key::Down}, {PadButton::DPadDown}};
    bindings[std::string(Input::RotateLeft)] = {{Key::Z}, {PadButton::A, PadButton::X}};
    bindings[std::string(Input::RotateRight)] = {{Key::X, Key::Up}, {PadButton::B, PadButton::Y}};
    bindings[std::string(Input::Cancel)] = {{Key::Escape, Key::AppBack}, {PadButton::Back}};
}

}  // namespace

// The pressed flag is included so that a key pressed and let go within one frame still reads as
// down for that frame, although keyHeld is already false again.
bool Input::GetButton(std::string_view name) {
    auto it = S().bindings.find(name);
    return it != S().bindings.end() && (Held(it->second) || PressedThisFrame(it->second));
}
// The edge belongs to the button, not to the key: while X is held, pressing Up as well gives no
// second down for RotateRight. Letting X go and pressing it again inside one frame gives none
// either. GetButtonPresses reports 1 in both cases.
bool Input::GetButtonDown(std::string_view name) {
    auto it = S().bindings.find(name);
    return it != S().bindings.end() && PressedThisFrame(it->second) && !WasHeld(name);
}
// True only once no bound input is held any more. If X and Up are both held and X goes up, Held
// still finds Up and the button is not released.
bool Input::GetButtonUp(std::string_view name) {
    auto it = S().bindings.find(name);
    return it != S().bindings.end() && ReleasedThisFrame(it->second) && !Held(it->second);
}
int Input::GetButtonPresses(std::string_view name) {
    auto it = S().bindings.find(name);
    return it == S().bindings.end() ? 0 : PressesThisFrame(it->second);
}
bool Input::GetKey(Key key) { return S().keyHeld[Idx(key)] || S().keyPressed[Idx(key)]; }
bool Input::GetKeyDown(Key key) { return S().keyPressed[Idx(key)]; }
bool Input::GetKeyUp(Key key) { return S().keyReleased[Idx(key)]; }

Vec2 Input::PointerPosition() { return S().pointer; }
bool Input::PointerHeld() {
    for (bool b : S().pointersHeld)
        if (b) return true;
    return false;
}
// The reference points into the shared state, and BeginFrame clears and refills the vector, so
// copy events that must outlast the frame. The same holds for the text and key list below.
const std::vector<PointerEvent>& Input::PointerEvents() { return S().pointerEvents; }
const std::string& Input::TextThisFrame() { return S().text; }
const std::vector<Key>& Input::KeysDownThisFrame() { return S().keysDown; }

// operator[] creates the button when the name is new. A key already in the list is skipped,
// because PressesThisFrame would count one press of a repeated key twice.
void Input::BindKey(std::string_view button, Key key) {
    auto& keys = S().bindings[std::string(button)].Keys;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}
void Input::BindPad(std::string_view button, PadButton padButton) {
    auto& pads = S().bindings[std::string(button)].Pads;
    if (std::find(pads.begin(), pads.end(), padButton) == pads.end()) pads.push_back(padButton);
}
void Input::ClearBindings() {
    S().bindings.clear();
}
void Input::ResetDefaultBindings() { ApplyDefaults(S().bindings); }
void Input::SetKeys(std::string_view button, std::vector<Key> keys) {
    S().bindings[std::string(button)].Keys = std::move(keys);
}
// Uses find rather than operator[], so asking about an unknown name does not add a button.
std::vector<Key> Input::KeysOf(std::string_view button) {
    auto it = S().bindings.find(button);
    return it == S().bindings.end() ? std::vector<Key>{} : it->second.Keys;
}
std::vector<Key> Input::DefaultKeysOf(std::string_view button) {
    std::map<std::string, Binding, std::less<>> defaults;
    ApplyDefaults(defaults);
    auto it = defaults.find(button);
    return it == defaults.end() ? std::vector<Key>{} : it->second.Keys;
}

namespace {
// Indexed by the Key value, so the order must follow the enum. The assert below compares only the
// counts; two swapped names would still compile.
constexpr const char* KeyNames[] = {"Unknown", "Left", "Right", "Up",  "Down",   "A",         "D",      "S",
                                    "W",       "Q",    "E",     "Z",   "X",      "C",         "P",      "Space",
                                    "Return",  "Escape", "Backspace", "Delete", "Tab", "Home", "End", "Back"};
static_assert(std::size(KeyNames) == static_cast<size_t>(Key::Count));
}  // namespace

std::string Input::KeyName(Key key) {
    const auto i = static_cast<size_t>(key);
    return i < std::size(KeyNames) ? KeyNames[i] : KeyNames[0];
}
Key Input::KeyFromName(std::string_view name) {
    // Starts at 1 because "Unknown" ends in the same result as a name that is not found. The match
    // is exact, so "z" does not find Z.
    for (size_t i = 1; i < std::size(KeyNames); ++i)
        if (name == KeyNames[i]) return static_cast<Key>(i);
    return Key::Unknown;
}

std::vector<std::string> Input::ButtonNames() {
    std::vector<std::string> out;
    for (auto& [name, b] : S().bindings) out.push_back(name);
    return out;
}

void Input::InjectKey(Key key, bool down) { S().queue.emplace_back(KeyEvent{key, down}); }
void Input::InjectPad(PadButton padButton, bool down) { S().queue.emplace_back(PadEvent{padButton, down}); }
void Input::InjectPointer(const PointerEvent& e) { S().queue.emplace_back(e); }
void Input::InjectText(std::string_view utf8) { S().queue.emplace_back(TextEvent{std::string(utf8)}); }
void Input::SetTextInputActive(bool active) {
    auto& s = S();
    if (s.textActive == active) return;
    // Stored before the hook runs, so a hook that asks TextInputActive sees the new value, and a
    // nested call with the same value stops at the check above.
    s.textActive = active;
    if (s.textHook) s.textHook(active);
}
bool Input::TextInputActive() { return S().textActive; }
void Input::SetTextInputHook(std::function<void(bool)> hook) { S().textHook = std::move(hook); }

void Input::SetEventSource(std::function<void()> source) { S().source = std::move(source); }

// The order of steps matters. The held snapshot needs last frame's flags, so it comes before any
// event is applied, and the per-frame flags are cleared before new events set them.
void Input::BeginFrame() {
    auto& s = S();
    ++s.boundaries;
    // Remember which buttons were held as the previous frame ended.
    for (auto& [name, b] : s.bindings) s.buttonWasHeld[name] = Held(b);
    s.keyPressed.fill(false);
    s.keyReleased.fill(false);
    s.padPressed.fill(false);
    s.padReleased.fill(false);
    s.keyPresses.fill(0);
    s.padPresses.fill(0);
    s.pointerEvents.clear();
    s.keysDown.clear();
    s.text.clear();
    // Runs before the queue is taken, so events the source injects here still count in this frame.
    if (s.source) s.source();

    // The loop works on a local queue, which leaves s.queue empty to collect events for the next
    // frame.
    auto queue = std::move(s.queue);
    s.queue.clear();
    for (auto& ev : queue) {
        if (auto* k = std::get_if<KeyEvent>(&ev)) {
            const size_t i = Idx(k->K);
            // Only a change from up to down is a press. Starting from rest, down, up, down in one
            // frame gives keyPresses 2, with held and released both true.
            if (k->Down && !s.keyHeld[i]) {
                s.keyPressed[i] = true;
                ++s.keyPresses[i];
                s.keysDown.push_back(k->K);
            } else if (k->Down) {
                s.keysDown.push_back(k->K);  // key repeat: text fields want it, buttons do not
            }
            // Must test keyHeld before the next line overwrites it. An up event for a key that is
            // not held leaves no released flag.
            if (!k->Down && s.keyHeld[i]) s.keyReleased[i] = true;
            s.keyHeld[i] = k->Down;
        } else if (auto* p = std::get_if<PadEvent>(&ev)) {
            const size_t i = Idx(p->B);
            if (p->Down && !s.padHeld[i]) {
                s.padPressed[i] = true;
                ++s.padPresses[i];
            }
            if (!p->Down && s.padHeld[i]) s.padReleased[i] = true;
            s.padHeld[i] = p->Down;
        } else if (auto* pe = std::get_if<PointerEvent>(&ev)) {
            if (pe->Phase != PointerPhase::Wheel) s.pointer = pe->Position;
            // Ids 0 to 14 have a slot each; 15 and above share the last one, and negative ids fall
            // into slot 0.
            const size_t slot = static_cast<size_t>(std::clamp(pe->PointerId, 0, 15));
            if (pe->Phase == PointerPhase::Down) s.pointersHeld[slot] = true;
            if (pe->Phase == PointerPhase::Up) s.pointersHeld[slot] = false;
            s.pointerEvents.push_back(*pe);
        } else if (auto* t = std::get_if<TextEvent>(&ev)) {
            s.text += t->Text;
        }
    }
}

uint64_t Input::FrameBoundaries() { return S().boundaries; }

int Input::Attach(App& app) {
    return app.AddFrameHook(FramePhase::BeforeFrame, [](const FrameTime&) { Input::BeginFrame(); });
}

void Input::Reset() {
    auto& s = S();
    // Assigning a fresh State would drop the source and the hook, so both are set aside and put
    // back. The frame boundary count does restart at 0.
    auto source = std::move(s.source);
    auto hook = std::move(s.textHook);
    s = State{};
    s.source = std::move(source);
    s.textHook = std::move(hook);
}

}  // namespace Engine
