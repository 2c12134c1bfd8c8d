#include "engine/ui/Label.h"

#include "engine/core/GameObject.h"

#include <cmath>

namespace Engine {

void Label::Draw(Renderer& renderer, const DrawContext& context) {
    if (text.empty()) return;
    const float alpha = Color.a * context.Alpha;
    if (alpha <= 0.f) return;
    const Vec3 scale = GetTransform().LossyScale();
    const float pxScale = renderer.GetViewport().Scale * std::abs(scale.y);
    const Rect px = renderer.UiRectToPixels(UiRect());
    TextStyle style;
    style.PixelSize = std::max(1, static_cast<int>(std::lround(FontSize * pxScale)));
    style.WrapWidth = Wrap ? std::max(1, static_cast<int>(px.w)) : 0;
    style.Align = Align;
    style.Bold = Bold;
    if (!drawn.Valid() || drawnText != text || !(drawnStyle == style)) {
        drawn = TextCache::Get(renderer, text, style);
        drawnText = text;
        drawnStyle = style;
    }
    if (!drawn.Valid()) return;
    const float w = static_cast<float>(drawn.Width()), h = static_cast<float>(drawn.Height());
    float x = px.x;
    if (Align == TextAlign::Center) x = px.x + (px.w - w) * 0.5f;
    else if (Align == TextAlign::Right) x = px.x + px.w - w;
    float y = px.y;
    if (Vertical == VerticalAlign::Middle) y = px.y + (px.h - h) * 0.5f;
    else if (Vertical == VerticalAlign::Bottom) y = px.y + px.h - h;
    renderer.DrawTexture(drawn, nullptr, {std::round(x), std::round(y), w, h}, {Color.r, Color.g, Color.b, alpha});
}

}  // namespace Engine
