// Physics probes: a fan of parallel rays from one face of a box, and vertical line casts
// spread over a box.
#pragma once
#include "engine/core/Math.h"
#include "engine/physics/Physics2D.h"

#include <functional>

namespace Tavri {

enum class RayDirection { Left = 0, Right = 1, Up = 2, Down = 3 };

class TavriRayCast {
public:
    using Callback = std::function<void(Engine::Collider2D*)>;

    static Engine::RaycastHit2D RayCast(const Engine::BoxCollider2D& _boxCollider, int index, int NumberOfRays,
                                        RayDirection rayDirEnum, float rayDistance, int mask,
                                        float dimentionSpace, Engine::Color color, bool drawGizmo);
    static void RayCastCollider(const Engine::BoxCollider2D& _boxCollider, int index, int NumberOfRays,
                                RayDirection rayDirEnum, float rayDistance, int mask, Engine::Color color,
                                const Callback& callback, bool drawGizmo);
    static void RayCastCollider(const Engine::BoxCollider2D& _boxCollider, int index, int NumberOfRays,
                                RayDirection rayDirEnum, float rayDistance, int mask, float dimentionSpace,
                                Engine::Color color, const Callback& callback, bool drawGizmo);

    // Where ray `index` of the fan leaves the face, and which way it goes.
    static void RayOrigin(const Engine::Bounds2D& b, int index, int NumberOfRays, RayDirection rayDirEnum,
                          float dimentionSpace, Engine::Vec2& origin, Engine::Vec2& direction);
};

class LineCastHelper {
public:
    using Callback = std::function<void(const Engine::RaycastHit2D&)>;

    static Engine::RaycastHit2D CreateLine(float xBegin, float yBegin, float xEnd, float yEnd, int layerMark,
                                           const Callback& callback, bool IsDebug);
    static void CreateLines(const Engine::BoxCollider2D& box, int numberLine, float yBegin, float yEnd,
                            int layerMark, const Callback& callback, bool IsDebug);
    // The x of line i of `numberLine` over a box whose left edge is `left` and own width `w`.
    static float LineX(float left, float w, int i, int numberLine);
};

}  // namespace Tavri
