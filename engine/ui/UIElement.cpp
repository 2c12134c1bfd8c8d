/*
 * Works out an element's rectangle from its transform, using the scale's magnitude so that
 * mirroring does not turn it inside out.
 */
#include "engine/ui/UIElement.h"

#include "engine/core/GameObject.h"

#include <cmath>

namespace Engine {

Rect UIElement::UiRect() const {
    const Vec3 p = GetTransform().Position();
    const Vec3 s = GetTransform().LossyScale();
    const float w = Size.x * std::abs(s.x), h = Size.y * std::abs(s.y);
    return {p.x - Pivot.x * w, p.y - Pivot.y * h, w, h};
}

}  // namespace Engine
