// Named input for the game: buttons ("MoveLeft", "RotateRight", ...) bound to keys and gamepad
// buttons, Escape/back, pointer and touch events in UI units, and text entry. State changes
// only at the start of a frame, so a whole frame sees one consistent picture; tests inject
// events the same way the platform does and step the app.
#pragma once
#include "engine/core/Math.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class App;

enum class Key : int {
    Unknown = 0,
    Left, Right, Up, Down,
    A, D, S, W, Q, E, Z, X, C, P,
    Space, Return, Escape, Backspace, Delete, Tab, Home, End,
    AppBack,  // the phone's back key
    Count
};

enum class PadButton : int {
    DPadLeft = 0, DPadRight, DPadUp, DPadDown,
    A, B, X, Y,
    Back, Start, LeftShoulder, RightShoulder,
    Count
};

enum class PointerPhase { Down, Move, Up, Wheel };

// A pointer (mouse or finger) in UI units: origin at the centre of the reference layout, y up.
struct PointerEvent {
    PointerPhase Phase = PointerPhase::Down;
    int PointerId = 0;  // 0 for the mouse, 1 + finger index for touches
    Vec2 Position;
    bool IsTouch = false;
    Vec2 Wheel;         // scroll amount for Wheel events
};

class Input {
public:
    // The game's buttons.
    static constexpr std::string_view MoveLeft = "MoveLeft";
    static constexpr std::string_view MoveRight = "MoveRight";
    static constexpr std::string_view MoveDown = "MoveDown";
    static constexpr std::string_view RotateLeft = "RotateLeft";
    static constexpr std::string_view RotateRight = "RotateRight";
    static constexpr std::string_view Cancel = "Cancel";  // Escape, the back key, the pad's Back

    // Queries for the current frame. An unknown button name reads as not pressed.
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    // How often the button went down this frame: taps shorter than a frame still count.
    static int GetButtonPresses(std::string_view name);
    static bool GetKey(Key key);
    static bool GetKeyDown(Key key);
    static bool GetKeyUp(Key key);
    static bool GetEscapeDown() { return GetButtonDown(Cancel); }

    // Pointer state: position of the last pointer event, whether any pointer is held.
    static Vec2 PointerPosition();
    static bool PointerHeld();
    // This frame's pointer events in arrival order (the UI reads them).
    static const std::vector<PointerEvent>& PointerEvents();
    // UTF-8 text typed this frame.
    static const std::string& TextThisFrame();
    // Keys pressed this frame in arrival order (text fields read Backspace, Return).
    static const std::vector<Key>& KeysDownThisFrame();

    // Bindings; the defaults: arrows and Z/X, the pad's d-pad and face buttons, Escape/back.
    static void BindKey(std::string_view button, Key key);
    static void BindPad(std::string_view button, PadButton padButton);
    static void ClearBindings();
    static void ResetDefaultBindings();
    // A button's keys, replaced as a whole (its pad buttons stay); and read back.
    static void SetKeys(std::string_view button, std::vector<Key> keys);
    static std::vector<Key> KeysOf(std::string_view button);
    // The default keys of a button (none for an unknown one).
    static std::vector<Key> DefaultKeysOf(std::string_view button);
    // A key's short name ("Left", "Z", "Space") and back; Unknown for a name it does not know.
    static std::string KeyName(Key key);
    static Key KeyFromName(std::string_view name);
    static std::vector<std::string> ButtonNames();

    // Events from the platform or a test; they take effect at the start of the next frame.
    static void InjectKey(Key key, bool down);
    static void InjectPad(PadButton padButton, bool down);
    static void InjectPointer(const PointerEvent& e);
    static void InjectText(std::string_view utf8);
    // The frame boundary: pumps the platform source, applies queued events.
    static void BeginFrame();
    // Called first in BeginFrame to turn platform events into Inject calls (the window sets it).
    static void SetEventSource(std::function<void()> source);
    // How many frame boundaries have passed (the window pumps events itself when nobody did).
    static uint64_t FrameBoundaries();

    // A focused text field asks the platform for text entry (an on-screen keyboard on phones).
    static void SetTextInputActive(bool active);
    static bool TextInputActive();
    static void SetTextInputHook(std::function<void(bool)> hook);

    // Adds the frame hook that calls BeginFrame; returns the hook id.
    static int Attach(App& app);
    // Forgets every pressed state and queued event, and restores the default bindings.
    static void Reset();
};

}  // namespace Engine
