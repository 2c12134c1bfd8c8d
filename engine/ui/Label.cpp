/*
 * Draws a label from a cached text texture, rebuilding it only when the text, style or unscaled
 * box changes. Draw works out the box at rest, has FitStyle shrink the font where asked, then
 * aligns the texture in the scaled rectangle. The colour is applied at drawing time, so a fade
 * needs no new texture.
 */
#include "engine/ui/Label.h"

#include "engine/core/GameObject.h"

#include <cmath>

namespace Engine {

TextStyle Label::FitStyle(std::string_view utf8, TextStyle style, float boxWidth, float boxHeight) {
    constexpr int Smallest = 8;
    // A pixel of slack: glyph boxes round up.
    auto fits = [&](const TextStyle& s) {
        const WindowSize m = TextCache::Measure(utf8, s);
        return m.Width <= boxWidth + 1.f && m.Height <= boxHeight + 1.f;
    };
    // Each pass takes off about 8% and rounds down, so the size strictly falls and the loop ends:
    // 20 becomes 18, then 16. A style that starts at 8 or less comes back unchanged.
    while (style.PixelSize > Smallest && !fits(style))
        style.PixelSize = std::max(Smallest, static_cast<int>(std::floor(style.PixelSize * 0.92f)));
    return style;
}

void Label::Draw(Renderer& renderer, const DrawContext& context) {
    if (text.empty()) return;
    const float alpha = Color.a * context.Alpha;
    if (alpha <= 0.f) return;
    // Glyphs are made at the size the label has at rest; a scale on the object (a popup growing
    // in) stretches that texture instead of rasterising the text again every frame.
    const Vec3 scale = GetTransform().LossyScale();
    const float sx = std::abs(scale.x), sy = std::abs(scale.y);
    // Also guards the divisions by sx and sy below.
    if (sx <= 0.f || sy <= 0.f) return;
    const Rect px = renderer.UiRectToPixels(UiRect());
    TextStyle style;
    style.PixelSize = std::max(1, static_cast<int>(std::lround(FontSize * renderer.GetViewport().Scale)));
    style.WrapWidth = Wrap ? std::max(1, static_cast<int>(std::lround(px.w / sx))) : 0;
    style.Align = Align;
    style.Bold = Bold;
    const float boxW = px.w / sx, boxH = px.h / sy;
    // drawnStyle holds the style before fitting; storing the shrunk one would make this test fail
    // on every frame.
    if (!drawn.Valid() || drawnText != text || !(drawnStyle == style) || boxW != drawnBoxW || boxH != drawnBoxH) {
        const bool tail = KeepTail && !Wrap;
        // A tail line gets a practically unlimited width, so only the box height can shrink it,
        // whatever ShrinkToFit says.
        drawn = TextCache::Get(renderer, text,
                               tail ? FitStyle(text, style, 1e9f, boxH) : ShrinkToFit ? FitStyle(text, style, boxW, boxH) : style);
        drawnText = text;
        drawnStyle = style;
        drawnBoxW = boxW;
        drawnBoxH = boxH;
    }
    if (!drawn.Valid()) return;
    // A scale within a thousandth of 1 counts as 1, so the texture keeps its exact pixel size.
    const bool rest = std::abs(sx - 1.f) < 1e-3f && std::abs(sy - 1.f) < 1e-3f;
    shownWidth = 0;
    if (KeepTail && !Wrap && drawn.Width() > boxW + 1.f) {
        // The end of the line, left-aligned in the box.
        const float cut = std::floor(boxW);
        shownWidth = static_cast<int>(cut);
        // With a 260 pixel texture and a 200.5 pixel box, cut is 200 and the source starts at 60.
        const Rect source{drawn.Width() - cut, 0.f, cut, static_cast<float>(drawn.Height())};
        const float h = drawn.Height() * (rest ? 1.f : sy);
        float y = px.y;
        if (Vertical == VerticalAlign::Middle) y = px.y + (px.h - h) * 0.5f;
        else if (Vertical == VerticalAlign::Bottom) y = px.y + px.h - h;
        renderer.DrawTexture(drawn, &source, {std::round(px.x), std::round(y), cut * (rest ? 1.f : sx), h},
                             {Color.r, Color.g, Color.b, alpha});
        return;
    }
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
