// 2D ray and line casts over a real physics world. Colliders are components whose bodies follow
// their object's transform; casts see the transforms as they are at the moment of the cast.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <vector>

namespace Engine {

struct Bounds2D {
    Vec2 Min, Max;
    Vec2 Center() const { return {(Min.x + Max.x) * 0.5f, (Min.y + Max.y) * 0.5f}; }
    Vec2 Size() const { return {Max.x - Min.x, Max.y - Min.y}; }
};

class Collider2D : public Component {
public:
    ~Collider2D() override;
    virtual Bounds2D GetBounds() const = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Physics2D;
    void* body = nullptr;  // the world's body; kept out of this header
    Vec2 builtHalfSize{-1.f, -1.f};
};

// An axis-aligned box (rotation of the object is ignored: the game's probes are upright).
class BoxCollider2D : public Collider2D {
public:
    Vec2 Size{1.f, 1.f};  // in the object's own units, before its scale
    Vec2 Offset;
    Bounds2D GetBounds() const override;
};

struct RaycastHit2D {
    Collider2D* Collider = nullptr;
    Vec2 Point;
    Vec2 Normal;
    float Distance = 0.f;
    float Fraction = 0.f;
    explicit operator bool() const { return Collider != nullptr; }
};

class Physics2D {
public:
    static constexpr int AllLayers = -1;
    // The first collider hit from `origin` along `direction` within `distance`, on the layers
    // of `layerMask` (bit n for layer n). A zero direction or distance hits nothing.
    static RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask = AllLayers);
    static RaycastHit2D Linecast(Vec2 start, Vec2 end, int layerMask = AllLayers);
    static size_t ColliderCount();

private:
    static void SyncBodies();
};

// Debug lines and rays, kept for one frame so the renderer (or a test) can show them.
struct DebugLine {
    Vec2 From, To;
    Color Tint;
};
class Debug {
public:
    static void DrawLine(Vec2 from, Vec2 to, Color color);
    static void DrawRay(Vec2 from, Vec2 direction, Color color);
    static const std::vector<DebugLine>& Lines();
    static void ClearLines();
};

}  // namespace Engine
