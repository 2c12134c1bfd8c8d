// A sprite in the world at its object's transform: position, scale (negative flips) and
// rotation about the sprite's pivot, tinted by Color (alpha included), ordered by SortingOrder.
#pragma once
#include "engine/core/Math.h"
#include "engine/render/Drawable.h"

#include <string>
#include <string_view>

namespace Engine {

struct Sprite;

class SpriteRenderer : public Drawable {
public:
    Engine::Color Color = Engine::Color::White();
    bool FlipX = false, FlipY = false;

    void SetSprite(std::string_view name);
    const std::string& SpriteName() const { return spriteName; }
    // The sprite in use, or none when the name is unknown.
    Sprite* GetSprite();
    // World-space bounds (x, y bottom-left), ignoring rotation; empty without a sprite.
    Rect WorldBounds();

    void Draw(Renderer& renderer, const DrawContext& context) override;

private:
    std::string spriteName;
    Sprite* cached = nullptr;
    uint64_t cachedGeneration = 0;
};

}  // namespace Engine
