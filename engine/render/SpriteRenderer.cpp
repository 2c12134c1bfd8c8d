/*
 * Resolves a sprite by name and draws it at the object's transform. GetSprite caches the pointer
 * for one collection generation, and both WorldBounds and Draw go through it. Draw converts world
 * size and position to pixels, then leaves rotation and flipping to the renderer.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"

#include <cmath>

namespace Engine {

void SpriteRenderer::SetSprite(std::string_view name) {
    if (name == spriteName) return;
    spriteName = std::string(name);
    cached = nullptr;
    // Generations start at 1, so 0 forces a lookup on the next GetSprite.
    cachedGeneration = 0;
}

Sprite* SpriteRenderer::GetSprite() {
    if (spriteName.empty()) return nullptr;
    if (cachedGeneration != SpriteCollection::Generation()) {
        cached = SpriteCollection::Find(spriteName);
        cachedGeneration = SpriteCollection::Generation();
    }
    return cached;
}

Rect SpriteRenderer::WorldBounds() {
    Sprite* s = GetSprite();
    if (!s) return {};
    const Vec3 p = GetTransform().Position();
    const Vec3 sc = GetTransform().LossyScale();
    const Vec2 size = s->WorldSize();
    const float w = size.x * std::abs(sc.x), h = size.y * std::abs(sc.y);
    return {p.x - s->Pivot.x * w, p.y - s->Pivot.y * h, w, h};
}

void SpriteRenderer::Draw(Renderer& renderer, const DrawContext& context) {
    Sprite* s = GetSprite();
    if (!s) return;
    const float alpha = Color.a * context.Alpha;
    if (alpha <= 0.f) return;
    const Transform& t = GetTransform();
    const Vec3 sc = t.LossyScale();
    if (sc.x == 0.f || sc.y == 0.f) return;
    const Vec2 size = s->WorldSize();
    const float ppw = renderer.PixelsPerWorldUnit();
    const float w = size.x * std::abs(sc.x) * ppw, h = size.y * std::abs(sc.y) * ppw;
    const Vec2 at = renderer.WorldToPixel(t.Position().xy());
    // The sprite's pivot counts up from the bottom, pixels count down from the top. With h = 80
    // and Pivot.y = 0 the pivot lies 80 pixels down, so an object at y = 300 gets a rectangle
    // starting at 220.
    const Vec2 pivot{s->Pivot.x * w, (1.f - s->Pivot.y) * h};
    const Rect dst{at.x - pivot.x, at.y - pivot.y, w, h};
    // A flip flag and a negative scale on the same axis cancel out.
    const bool fx = FlipX != (sc.x < 0.f), fy = FlipY != (sc.y < 0.f);
    // World angles turn anticlockwise; the screen's y points down.
    renderer.DrawSprite(*s, dst, {Color.r, Color.g, Color.b, alpha}, -t.WorldRotationZ(), pivot, fx, fy);
}

}  // namespace Engine
