// Drives the UI the way a player does, for tests: find objects by path or name, press and
// click them with pointer or touch events (through the real input and hit test, so a covered
// or hidden button does not click), type into fields, read labels. Each action steps the app.
#pragma once
#include "engine/core/Math.h"
#include "engine/input/Input.h"

#include <optional>
#include <string>
#include <string_view>

namespace Engine {

class App;
class GameObject;

class UiTest {
public:
    static constexpr float FrameTime = 1.f / 60.f;

    // A path from a root ("Canvas/Popup/Yes"), else the first object of that name anywhere,
    // else a path below the first object named by its first segment ("Popup/Yes").
    static GameObject* Find(App& app, std::string_view pathOrName);
    // The centre of the object's UIElement in UI units.
    static std::optional<Vec2> Centre(App& app, std::string_view pathOrName);
    // True when the object is the topmost thing under its own centre and something reacts there.
    static bool IsClickable(App& app, std::string_view pathOrName);

    // Down, a frame, up, a frame. False when the object is missing, hidden or covered.
    static bool Click(App& app, std::string_view pathOrName, bool touch = false);
    static bool PressDown(App& app, std::string_view pathOrName, bool touch = false);
    static bool Release(App& app, std::string_view pathOrName, bool touch = false);
    // Pointer events at a point in UI units, one frame each.
    static void PointerDown(App& app, Vec2 at, bool touch = false);
    static void PointerMove(App& app, Vec2 at, bool touch = false);
    static void PointerUp(App& app, Vec2 at, bool touch = false);

    // Clicks the field, types the text, one frame.
    static bool Type(App& app, std::string_view pathOrName, std::string_view utf8);
    static void PressKey(App& app, Key key);

    // The text of the Label on the object or below it.
    static std::optional<std::string> LabelText(App& app, std::string_view pathOrName);
};

}  // namespace Engine
