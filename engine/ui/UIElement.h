// The base of every piece of UI: a rectangle of Size UI units around its object's position
// (Pivot 0..1 from the bottom-left), scaled by the transform. It lives under a Canvas; the
// renderer draws UI in hierarchy order, later siblings on top. A RaycastTarget element takes
// pointer presses and hands them to the nearest PointerHandler on it or above it.
#pragma once
#include "engine/core/Math.h"
#include "engine/input/Input.h"
#include "engine/render/Drawable.h"

namespace Engine {

class UIElement : public Drawable {
public:
    Vec2 Size{100.f, 100.f};
    Vec2 Pivot{0.5f, 0.5f};
    Engine::Color Color = Engine::Color::White();
    bool RaycastTarget = true;

    // The rectangle in UI units (x, y the bottom-left corner).
    Rect UiRect() const;
    void Draw(Renderer&, const DrawContext&) override {}
};

// Components that react to pointers (buttons, toggles, text fields, scroll views).
class PointerHandler : public Component {
public:
    bool Interactable = true;
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerMove(const PointerEvent&) {}
    // `inside`: released over this handler (a click), else released elsewhere.
    virtual void OnPointerUp(const PointerEvent&, bool /*inside*/) {}
    // The press was taken over (a drag became a scroll) or the handler went away.
    virtual void OnPointerCancel() {}
    virtual void OnScroll(Vec2 /*amount*/) {}
    // Whether a drag that starts on this handler may become a scroll of a scroll view above it.
    virtual bool YieldsDragToScroll() const { return true; }
};

}  // namespace Engine
