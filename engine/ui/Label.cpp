#include "engine/ui/Label.h"

#include "engine/core/GameObject.h"

#include <cmath>

namespace Engine {

void Label::Draw(Renderer& renderer, const DrawContext& context) {
    if (text.empty()) return;
    const float alpha = Color.a * context.Alpha;
    if (alpha <= 0.f) return;
    // Glyphs are made at the size the label has at rest; a scale on the object (a popup growing
    // in) stretches that texture instead of rasterising the text again every frame.
    const Vec3 scale = GetTransform().LossyScale();
    const float sx = std::abs(scale.x), sy = std::abs(scale.y);
    if (sx <= 0.f || sy <= 0.f) return;
    const Rect px = renderer.UiRectToPixels(UiRect());
    TextStyle style;
    style.PixelSize = std::max(1, static_cast<int>(std::lround(FontSize * renderer.GetViewport().Scale)));
    style.WrapWidth = Wrap ? std::max(1, static_cast<int>(std::lround(px.w / sx))) : 0;
    style.Align = Align;
    style.Bold = Bold;
    if (!drawn.Valid() || drawnText != text || !(drawnStyle == style)) {
        drawn = TextCache::Get(renderer, text, style);
        drawnText = text;
        drawnStyle = style;
    }
    if (!drawn.Valid()) return;
    const bool rest = std::abs(sx - 1.f) < 1e-3f && std::abs(sy - 1.f) < 1e-3f;
    const float w = drawn.Width() * (rest ? 1.f : sx), h = drawn.Height() * (rest ? 1.f : sy);
    float x = px.x;
    if (Align == TextAlign::Center) x = px.x + (px.w - w) * 0.5f;
    else if (Align == TextAlign::Right) x = px.x + px.w - w;
    float y = px.y;
    if (Vertical == VerticalAlign::Middle) y = px.y + (px.h - h) * 0.5f;
    else if (Vertical == VerticalAlign::Bottom) y = px.y + px.h - h;
    renderer.DrawTexture(drawn, nullptr, {std::round(x), std::round(y), w, h},
                         {Color.r, Color.g, Color.b, alpha});
}

}  // namespace Engine
