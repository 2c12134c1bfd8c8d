// Named input buttons for gameplay: each button is held while any key or pad button bound to
// it is held, with "pressed this frame" and "released this frame" edges that last one frame.
// The platform's input layer feeds keys in (KeyDown/KeyUp by key name) before the frame;
// tests press buttons by name. Edges are cleared at the end of every frame of an attached app.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class App;
}

namespace Puzzle {

struct ButtonBinding {
    std::string Button;
    std::vector<std::string> Keys;  // key names ("Left", "Z") and pad buttons ("Pad dpleft", "Pad a")
};

class ButtonInput {
public:
    static ButtonInput& Current();
    // The gameplay buttons: arrows and Z/X on the keyboard, the d-pad and the A/B face buttons.
    static const std::vector<ButtonBinding>& DefaultBindings();

    // Clears the one-frame edges after each of this app's frames (once per app).
    void AttachTo(Engine::App& app);

    void KeyDown(std::string_view key);
    void KeyUp(std::string_view key);
    // A button held or let go directly, as if by one bound key of its own.
    void Press(std::string_view button);
    void Release(std::string_view button);

    bool GetButton(std::string_view button) const;
    bool GetButtonDown(std::string_view button) const;
    bool GetButtonUp(std::string_view button) const;
    // Presses this frame, counted as events: a tap that went down and up between two frames
    // is one press though the button never reads as held.
    int GetButtonPresses(std::string_view button) const;
    // This frame's presses of every button, in the order they were made.
    const std::vector<std::string_view>& PressOrder() const { return pressOrder; }
    // Forgets every held button and edge for the rest of this frame.
    void ResetInputAxes();
    void EndFrame();
    // Lets go of every key and button at once (a scene change, a test's start).
    void Clear();

private:
    ButtonInput();
    struct Slot;  // the running App's instance
    struct State {
        int HeldKeys = 0;
        int Presses = 0;
        bool Down = false;
        bool Up = false;
        bool Suppressed = false;  // reset this frame: reads as idle until the frame ends
    };
    void change(std::string_view button, bool down);
    std::map<std::string, State, std::less<>> buttons;
    std::map<std::string, std::vector<std::string>, std::less<>> keyToButtons;
    std::map<std::string, int, std::less<>> keysHeld;
    std::vector<std::string_view> pressOrder;  // names owned by `buttons`
};

}  // namespace Puzzle
