/*
 * Draws a scaled UI subtree by stretching one picture of it. Draw bakes the picture at local scale
 * one when there is none or the viewport has changed, then scales it about the object's position;
 * where off-screen drawing fails, the subtree draws itself. Changes in the subtree do not show
 * while a picture is held.
 */
#include "engine/render/UiSnapshot.h"

#include "engine/core/GameObject.h"

#include <cmath>

namespace Engine {

bool UiSnapshot::Scaled() const {
    // The z scale is ignored, and a difference within 0.001 counts as scale one, so 1.0005 is not
    // scaled.
    const Vec3 s = GetTransform().LocalScale;
    return std::abs(s.x - 1.f) > 1e-3f || std::abs(s.y - 1.f) > 1e-3f;
}

void UiSnapshot::bake(Renderer& renderer) {
    Transform& t = GetTransform();
    const Vec3 scale = t.LocalScale;
    t.LocalScale = Vec3::One();  // the subtree as it stands when the tween ends
    const Vec3 centre = t.Position();
    const Vec3 parentScale = t.Parent() ? t.Parent()->LossyScale() : Vec3::One();
    const float w = Size.x * std::abs(parentScale.x), h = Size.y * std::abs(parentScale.y);
    const Rect area = renderer.UiRectToPixels({centre.x - w * 0.5f, centre.y - h * 0.5f, w, h});
    // Rounded up to whole pixels and at least 1: a width of 360.2 gives 361, and an empty area
    // still gets a texture.
    const int pw = std::max(1, static_cast<int>(std::ceil(area.w))), ph = std::max(1, static_cast<int>(std::ceil(area.h)));
    if (!baked.Valid() || baked.Width() != pw || baked.Height() != ph) baked = renderer.CreateTargetTexture(pw, ph);
    CollectUiSubtree(GetGameObject(), scratch, this);
    const Vec2 origin{area.x, area.y};
    if (baked.Valid() && renderer.BeginOffscreen(baked, {0.f, 0.f, 0.f, 0.f}, &origin)) {
        for (auto& item : scratch) {
            if (item.Context.Clipped) {
                const Rect clip = renderer.UiRectToPixels(item.Context.Clip);
                renderer.SetClip(&clip);
            } else {
                // Without this the clip of the item before would still cut this one.
                renderer.SetClip(nullptr);
            }
            item.Item->Draw(renderer, item.Context);
        }
        renderer.EndOffscreen();
        bakedArea = {area.x, area.y, static_cast<float>(pw), static_cast<float>(ph)};
        bakedViewport = renderer.GetViewport();
        ++bakeCount;
    } else {
        // An invalid picture sends Draw to its fallback.
        baked = {};
    }
    t.LocalScale = scale;
}

void UiSnapshot::Draw(Renderer& renderer, const DrawContext& context) {
    if (!baked.Valid() || renderer.GetViewport() != bakedViewport) bake(renderer);
    if (!baked.Valid()) {
        // No off-screen drawing here: the subtree draws itself at the passing size.
        CollectUiSubtree(GetGameObject(), scratch, this);
        for (auto& item : scratch) {
            DrawContext c = item.Context;
            c.Alpha *= context.Alpha;
            item.Item->Draw(renderer, c);
        }
        return;
    }
    // Scale the picture about the object's position, where the tween scales the subtree.
    const Vec3 s = GetTransform().LocalScale;
    const Vec2 pivot = renderer.UiToPixel({GetTransform().Position().x, GetTransform().Position().y});
    const float sx = std::abs(s.x), sy = std::abs(s.y);
    // Edges keep their distance to the pivot times the scale: pivot 400, area from 200 and width
    // 400 at scale 0.5 give 300 and width 200, still centred on 400. A negative scale keeps the
    // rectangle and mirrors the picture through the flip flags.
    const Rect dst{pivot.x + (bakedArea.x - pivot.x) * sx, pivot.y + (bakedArea.y - pivot.y) * sy, bakedArea.w * sx,
                   bakedArea.h * sy};
    renderer.DrawTexture(baked, nullptr, dst, {1.f, 1.f, 1.f, context.Alpha}, 0.f, {}, s.x < 0.f, s.y < 0.f);
}

}  // namespace Engine
