/*
 * Derives the window's bottom edge from the layout's fit scale, then rewrites only the object's
 * local y from it and the stored gap.
 */
#include "screens/device/BottomAnchor.h"

#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"

#include <algorithm>

namespace Screens {

float BottomAnchor::WindowBottom() {
    const Engine::Renderer* r = Engine::Renderer::Current();
    const Engine::Vec2 ref = r ? r->ReferenceSize() : Engine::Vec2{720.f, 1280.f};
    const int w = Engine::Screen::Width(), h = Engine::Screen::Height();
    if (w <= 0 || h <= 0) return -ref.y * 0.5f;
    // A 720x1600 window gives min(1, 1.25) = 1, so its bottom is -800.
    const float scale = std::min(w / ref.x, h / ref.y);
    // Never inside the layout: a wide window keeps the layout's own bottom.
    return std::min(-ref.y * 0.5f, -h / scale * 0.5f);
}

BottomAnchor& BottomAnchor::Keep(Engine::GameObject& go) {
    auto& anchor = go.Add<BottomAnchor>();
    anchor.Above = go.transform.LocalPosition.y + 640.f;
    return anchor;
}

// Local y is written as a layout coordinate, so parents must add no vertical offset or scale.
void BottomAnchor::place() { GetGameObject().transform.LocalPosition.y = WindowBottom() + Above; }

}  // namespace Screens
