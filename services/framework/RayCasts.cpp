/*
 * Turns box bounds into evenly spread rays or vertical lines and runs them as 2D physics queries.
 * RayOrigin does the geometry for single rays, RayCast fires them, and the RayCastCollider
 * overloads pass the collider on to a callback. CreateLines works out an x for each line with
 * LineX and casts it through CreateLine. No state is kept, so a caller wanting a whole fan loops
 * over the ray index itself.
 */
#include "services/framework/RayCasts.h"

#include <algorithm>

namespace Tavri {

using Engine::Vec2;

// s pulls both ends of the face inwards, keeping rays off the corners. For a box from (0,0) to
// (4,2), Down, s 0.5 and three rays, the face runs from (0.5,0) to (3.5,0), and index 1 leaves
// from (2,0).
void TavriRayCast::RayOrigin(const Engine::Bounds2D& b, int index, int NumberOfRays, RayDirection rayDirEnum,
                             float s, Vec2& origin, Vec2& direction) {
    Vec2 start, end;
    switch (rayDirEnum) {
        // Side faces run from top to bottom, while the top and bottom faces run from left to
        // right, so index 0 is the top or the left end.
        case RayDirection::Left: start = {b.Min.x, b.Max.y - s}; end = {b.Min.x, b.Min.y + s}; direction = {-1, 0}; break;
        case RayDirection::Right: start = {b.Max.x, b.Max.y - s}; end = {b.Max.x, b.Min.y + s}; direction = {1, 0}; break;
        case RayDirection::Up: start = {b.Min.x + s, b.Max.y}; end = {b.Max.x - s, b.Max.y}; direction = {0, 1}; break;
        case RayDirection::Down: start = {b.Min.x + s, b.Min.y}; end = {b.Max.x - s, b.Min.y}; direction = {0, -1}; break;
        // Reached only by a value cast from outside the enum; origin and direction are both zero.
        default: start = end = {}; direction = {}; break;
    }
    // A fan needs two rays at least; a single ray leaves from the start of the face rather than
    // from a point computed by dividing by zero.
    float t = NumberOfRays >= 2 ? static_cast<float>(index) / static_cast<float>(NumberOfRays - 1) : 0.f;
    // An index outside the fan sticks to the nearest end of the face.
    t = std::clamp(t, 0.f, 1.f);
    origin = {start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t};
}

Engine::RaycastHit2D TavriRayCast::RayCast(const Engine::BoxCollider2D& _boxCollider, int index, int NumberOfRays,
                                           RayDirection rayDirEnum, float rayDistance, int mask,
                                           float dimentionSpace, Engine::Color color, bool drawGizmo) {
    Vec2 origin, dir;
    RayOrigin(_boxCollider.GetBounds(), index, NumberOfRays, rayDirEnum, dimentionSpace, origin, dir);
    if (drawGizmo) Engine::Debug::DrawRay(origin, dir * rayDistance, color);
    return Engine::Physics2D::Raycast(origin, dir, rayDistance, mask);
}

// Same as the overload below with no inset, so the outer rays start at the very corners.
void TavriRayCast::RayCastCollider(const Engine::BoxCollider2D& _boxCollider, int index, int NumberOfRays,
                                   RayDirection rayDirEnum, float rayDistance, int mask, Engine::Color color,
                                   const Callback& callback, bool drawGizmo) {
    RayCastCollider(_boxCollider, index, NumberOfRays, rayDirEnum, rayDistance, mask, 0.f, color, callback,
                    drawGizmo);
}

void TavriRayCast::RayCastCollider(const Engine::BoxCollider2D& _boxCollider, int index, int NumberOfRays,
                                   RayDirection rayDirEnum, float rayDistance, int mask, float dimentionSpace,
                                   Engine::Color color, const Callback& callback, bool drawGizmo) {
    auto hit = RayCast(_boxCollider, index, NumberOfRays, rayDirEnum, rayDistance, mask, dimentionSpace, color,
                       drawGizmo);
    // Called after every cast, hit or miss; an empty callback is allowed.
    if (callback) callback(hit.Collider);
}

Engine::RaycastHit2D LineCastHelper::CreateLine(float xBegin, float yBegin, float xEnd, float yEnd, int layerMark,
                                                const Callback& callback, bool IsDebug) {
    if (IsDebug) Engine::Debug::DrawLine({xBegin, yBegin}, {xEnd, yEnd}, Engine::Color::Blue());
    auto hit = Engine::Physics2D::Linecast({xBegin, yBegin}, {xEnd, yEnd}, layerMark);
    if (callback) callback(hit);
    return hit;
}

// Lines are w / (numberLine + 1) apart, starting on the left edge. With left 0, w 4 and three
// lines, x is 0, 1 and 2.
float LineCastHelper::LineX(float left, float w, int i, int numberLine) {
    return left + static_cast<float>(i) * w / static_cast<float>(numberLine + 1);
}

// The callback runs once per line, from left to right, so one collider can be reported several
// times.
void LineCastHelper::CreateLines(const Engine::BoxCollider2D& box, int numberLine, float yBegin, float yEnd,
                                 int layerMark, const Callback& callback, bool IsDebug) {
    if (numberLine <= 0) return;
    const float w = box.Size.x;  // the collider's own width, not scaled by its object
    const float left = box.GetBounds().Min.x;
    for (int i = 0; i < numberLine; ++i) {
        const float x = LineX(left, w, i, numberLine);
        CreateLine(x, yBegin, x, yEnd, layerMark, callback, IsDebug);
    }
}

}  // namespace Tavri
