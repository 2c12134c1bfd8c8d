// A layer of world sprites that does not change (the backdrop): its whole subtree is drawn once
// into one texture the size of the view and that texture is drawn each frame. It bakes again
// when invalidated, when its direct children change, or when the view or its transform moves.
// With an opaque Background it is baked over that colour and copied without blending, which
// is the fastest thing the software renderer can do.
#pragma once
#include "engine/core/GameObject.h"
#include "engine/render/Drawable.h"
#include "engine/render/Renderer.h"

namespace Engine {

class StaticLayer : public Drawable {
public:
    Color Background{0.f, 0.f, 0.f, 0.f};
    bool Cache = true;  // false: draw the children one by one (for comparison)

    void Invalidate() { dirty = true; }
    bool IsBaked() const { return baked.Valid() && !dirty; }
    int BakeCount() const { return bakeCount; }
    void Draw(Renderer& renderer, const DrawContext& context) override;

private:
    bool NeedsBake(const Renderer& renderer) const;
    Texture baked;
    Viewport bakedViewport;
    WorldCamera bakedCamera;
    Vec3 bakedPosition, bakedScale;
    size_t bakedChildren = 0;
    const GameObject* bakedFirst = nullptr;
    const GameObject* bakedLast = nullptr;
    bool dirty = true;
    int bakeCount = 0;
    std::vector<DrawItem> scratch;
};

}  // namespace Engine
