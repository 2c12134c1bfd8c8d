// Hands the frame's pointer events to the UI: the topmost raycast target under the pointer
// (last drawn first) passes the press to the nearest PointerHandler on it or above it; the
// release goes to the handler that was pressed, as a click when still over it. A press that
// drags further than DragThreshold inside a scroll view becomes a scroll. A press elsewhere
// than a focused text field takes its focus away.
#pragma once
#include "engine/core/Math.h"

namespace Engine {

class App;
class GameObject;
class PointerHandler;
class UIElement;

struct UiHit {
    UIElement* Element = nullptr;
    PointerHandler* Handler = nullptr;  // none when nothing under it reacts, or it is not interactable
};

class UISystem {
public:
    static constexpr float DragThreshold = 12.f;  // UI units

    // Input's frame hook, then the UI's dispatch (both before the frame's updates).
    static void Attach(App& app);
    // The topmost raycast target at a point in UI units.
    static UiHit HitTest(App& app, Vec2 ui);
    // Runs this frame's pointer events (what the hook does).
    static void Dispatch(App& app);
    // Forgets presses in flight (between tests).
    static void Reset();
};

}  // namespace Engine
