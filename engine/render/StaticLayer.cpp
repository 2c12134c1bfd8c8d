/*
 * Draws a subtree into a window-sized texture and reuses it until something it depends on changes.
 * Draw asks NeedsBake, renders the children off-screen if required, records the state that bake
 * was made with, and then copies the texture to the window. Where off-screen drawing is refused,
 * the children are drawn directly.
 */
#include "engine/render/StaticLayer.h"

namespace Engine {

// Compares the view, this object's position and scale, and the child count with its first and last
// child. A child that moves or changes its sprite is not seen here; call Invalidate for that.
bool StaticLayer::NeedsBake(const Renderer& renderer) const {
    if (dirty || !baked.Valid()) return true;
    const GameObject& go = GetGameObject();
    const size_t n = go.ChildCount();
    const GameObject* first = n ? &go.Child(0) : nullptr;
    const GameObject* last = n ? &go.Child(n - 1) : nullptr;
    return renderer.GetViewport() != bakedViewport || !(renderer.Camera == bakedCamera) || n != bakedChildren ||
           first != bakedFirst || last != bakedLast || GetTransform().Position() != bakedPosition ||
           GetTransform().LossyScale() != bakedScale;
}

void StaticLayer::Draw(Renderer& renderer, const DrawContext& context) {
    const Viewport& vp = renderer.GetViewport();
    const WindowSize out = renderer.OutputSize();
    if (vp.W <= 0 || vp.H <= 0 || out.Width <= 0 || out.Height <= 0) return;
    if (NeedsBake(renderer)) {
        // The whole window, so a tall screen shows the layer beyond the layout too.
        if (baked.Width() != out.Width || baked.Height() != out.Height || !baked.Valid())
            baked = renderer.CreateTargetTexture(out.Width, out.Height);
        // Window pixel (0, 0) lands on the texture's corner, so the copy below lines up pixel for
        // pixel.
        const Vec2 corner{0.f, 0.f};
        if (!baked.Valid() || !renderer.BeginOffscreen(baked, Background, &corner)) {
            // No off-screen drawing here: draw the children directly this frame.
            CollectSubtree(GetGameObject(), scratch);
            for (auto& item : scratch)
                if (item.Item != this) item.Item->Draw(renderer, item.Context);
            // The layer stays marked for baking, so the next frame tries again.
            return;
        }
        CollectSubtree(GetGameObject(), scratch);
        for (auto& item : scratch) item.Item->Draw(renderer, item.Context);
        renderer.EndOffscreen();
        scratch.clear();
        const GameObject& go = GetGameObject();
        const size_t n = go.ChildCount();
        bakedChildren = n;
        bakedFirst = n ? &go.Child(0) : nullptr;
        bakedLast = n ? &go.Child(n - 1) : nullptr;
        bakedViewport = vp;
        bakedCamera = renderer.Camera;
        bakedPosition = GetTransform().Position();
        bakedScale = GetTransform().LossyScale();
        dirty = false;
        ++bakeCount;
    }
    // Blending is skipped only if neither the background nor the layer's alpha lets anything show
    // through.
    const bool opaque = Background.a >= 1.f && context.Alpha >= 1.f;
    renderer.DrawTexture(baked, nullptr, {0.f, 0.f, static_cast<float>(out.Width), static_cast<float>(out.Height)},
                         {1.f, 1.f, 1.f, context.Alpha}, 0.f, {}, false, false, !opaque);
}

}  // namespace Engine
