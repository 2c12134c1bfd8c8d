// A picture in the UI: a sprite stretched to the element's rectangle, or a plain colour when
// it has no sprite (a Panel). FillAmount shows part of it, growing horizontally, vertically or
// round a circle (timers, progress bars).
#pragma once
#include "engine/ui/UIElement.h"

#include <string>
#include <string_view>

namespace Engine {

struct Sprite;

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

class UiImage : public UIElement {
public:
    FillMethod Fill = FillMethod::None;
    float FillAmount = 1.f;    // 0..1
    bool FillFromEnd = false;  // right, top, or anticlockwise for radial
    bool PreserveAspect = false;
    // A backdrop: covers at least its rectangle and the whole window, keeping the picture's shape.
    bool CoverScreen = false;

    void SetSprite(std::string_view name);
    const std::string& SpriteName() const { return spriteName; }
    Sprite* GetSprite();

    void Draw(Renderer& renderer, const DrawContext& context) override;

private:
    void drawCover(Renderer& renderer, Sprite* sprite, Engine::Color tint);
    std::string spriteName;
    Sprite* cached = nullptr;
    uint64_t cachedGeneration = 0;
};

// A plain background rectangle; give it a sprite to make it a framed panel.
class Panel : public UiImage {};

}  // namespace Engine
