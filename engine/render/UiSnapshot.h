// A UI subtree drawn from one picture while its object is scaled (a popup growing in or out):
// the subtree is drawn once at its own size into a texture, and each frame of the tween only
// scales that texture, so no frame re-renders text or resamples sprites for a passing size. At
// scale one the subtree draws as usual and the picture is let go.
#pragma once
#include "engine/render/Drawable.h"
#include "engine/render/Renderer.h"

namespace Engine {

class UiSnapshot : public Drawable {
public:
    // The area that is kept, in UI units around the object's position at scale one; what the
    // subtree draws outside it is cut off while scaled.
    Vec2 Size{720.f, 1280.f};

    // Whether the object is scaled now, so the walker draws this instead of the subtree.
    bool Scaled() const;
    int BakeCount() const { return bakeCount; }
    bool HoldsPicture() const { return baked.Valid(); }
    void Release() { baked = {}; }
    void Draw(Renderer& renderer, const DrawContext& context) override;

private:
    void bake(Renderer& renderer);
    Texture baked;
    Rect bakedArea;  // pixels of the area at scale one
    Viewport bakedViewport;
    int bakeCount = 0;
    std::vector<DrawItem> scratch;
};

}  // namespace Engine
