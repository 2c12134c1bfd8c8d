/*
 * Draws a tinted sprite, or a plain rectangle when there is none, whole or cut down to a fill
 * amount. Draw leaves early when nothing would show, then takes one of three paths: the
 * window-covering backdrop, a triangle fan for a partial radial fill, or a single rectangle for
 * the rest. The sprite is looked up by name through GetSprite, which keeps the pointer until the
 * collection's generation changes.
 */
#include "engine/ui/UiImage.h"

#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"

#include <algorithm>
#include <cmath>

namespace Engine {

void UiImage::SetSprite(std::string_view name) {
    if (name == spriteName) return;
    spriteName = std::string(name);
    cached = nullptr;
    // Makes the next GetSprite look the new name up, which relies on Generation() not being 0.
    cachedGeneration = 0;
}

// A failed lookup is kept too: a missing sprite stays null, without another search, until the
// generation changes.
Sprite* UiImage::GetSprite() {
    if (spriteName.empty()) return nullptr;
    if (cachedGeneration != SpriteCollection::Generation()) {
        cached = SpriteCollection::Find(spriteName);
        cachedGeneration = SpriteCollection::Generation();
    }
    return cached;
}

void UiImage::Draw(Renderer& renderer, const DrawContext& context) {
    const Engine::Color tint{Color.r, Color.g, Color.b, Color.a * context.Alpha};
    if (tint.a <= 0.f) return;
    // FillAmount counts only when a fill method is set; values outside 0..1 are clamped.
    const float amount = Fill == FillMethod::None ? 1.f : std::clamp(FillAmount, 0.f, 1.f);
    if (amount <= 0.f) return;
    Rect ui = UiRect();
    Sprite* sprite = GetSprite();
    // Taken before the aspect and fill steps, so a backdrop is drawn whole for any amount above 0.
    if (CoverScreen) {
        drawCover(renderer, sprite, tint);
        return;
    }
    // Shrinks one side and centres the rest. A 100x50 sprite has aspect 2: in a 200x200 rectangle
    // it becomes 200x100, moved down 50; in 400x100 it becomes 200x100, moved right 100. The
    // height checks keep both divisions from dividing by zero.
    if (sprite && PreserveAspect && sprite->Pixels.Height > 0 && ui.h > 0.f) {
        const float aspect = static_cast<float>(sprite->Pixels.Width) / sprite->Pixels.Height;
        if (ui.w / ui.h > aspect) {
            const float w = ui.h * aspect;
            ui.x += (ui.w - w) * 0.5f;
            ui.w = w;
        } else {
            const float h = ui.w / aspect;
            ui.y += (ui.h - h) * 0.5f;
            ui.h = h;
        }
    }
    const Rect px = renderer.UiRectToPixels(ui);
    const float angle = -GetTransform().WorldRotationZ();
    const Vec2 centre{px.w * 0.5f, px.h * 0.5f};

    if (Fill == FillMethod::Radial360 && amount < 1.f) {
        // A fan from the centre, clockwise from the top (anticlockwise when filling from the end).
        const int steps = std::max(3, static_cast<int>(std::ceil(64 * amount)));
        std::vector<Vertex> v;
        std::vector<int> idx;
        const Vec2 c{px.x + centre.x, px.y + centre.y};
        v.push_back({c, tint, {0.5f, 0.5f}});
        // Half full gives 32 steps, so 33 rim points from angle 0 to half a turn. The loop
        // includes i == steps to close the last triangle.
        for (int i = 0; i <= steps; ++i) {
            const float a = (FillFromEnd ? -1.f : 1.f) * amount * 6.2831853f * i / steps;
            // Square mapping: the fan reaches the corners of the rectangle.
            float dx = std::sin(a), dy = -std::cos(a);
            // At 45 degrees (0.71, -0.71) becomes (1, -1), the corner. Sine and cosine are never
            // both zero, so m is above 0.
            const float m = std::max(std::abs(dx), std::abs(dy));
            dx /= m;
            dy /= m;
            v.push_back({{c.x + dx * centre.x, c.y + dy * centre.y}, tint, {0.5f + dx * 0.5f, 0.5f + dy * 0.5f}});
            // Vertex 0 is the centre and rim point i sits at i + 1, so the triangle joins the
            // previous rim point to this one.
            if (i > 0) idx.insert(idx.end(), {0, i, i + 1});
        }
        renderer.DrawGeometry(sprite ? &renderer.SpriteTexture(*sprite) : nullptr, v, idx);
        return;
    }
    Rect dst = px;
    Rect frac{0.f, 0.f, 1.f, 1.f};
    // The rectangle and the sprite part shrink together, so the picture is uncovered, not
    // squeezed. At 0.25 of a 200 wide image filled from the end, the last 50 pixels show the
    // sprite from 0.75 to 1.
    if (Fill == FillMethod::Horizontal) {
        dst.w = px.w * amount;
        if (FillFromEnd) dst.x = px.x + px.w - dst.w;
        frac = {FillFromEnd ? 1.f - amount : 0.f, 0.f, amount, 1.f};
    } else if (Fill == FillMethod::Vertical) {
        dst.h = px.h * amount;
        if (!FillFromEnd) dst.y = px.y + px.h - dst.h;  // grows from the bottom
        frac = {0.f, FillFromEnd ? 0.f : 1.f - amount, 1.f, amount};
    }
    if (sprite) {
        const bool cropped = frac.w < 1.f || frac.h < 1.f;
        renderer.DrawSprite(*sprite, dst, tint, angle, {dst.w * 0.5f, dst.h * 0.5f}, false, false, cropped ? &frac : nullptr);
    } else {
        renderer.FillRect(dst, tint);
    }
}

// A backdrop runs past the layout to the window's edges; the picture keeps its shape and is
// cut where the window is narrower or wider than it.
void UiImage::drawCover(Renderer& renderer, Sprite* sprite, Engine::Color tint) {
    const Rect layout = UiRect();
    const Rect screen = renderer.ScreenUiRect();
    // The union of both rectangles, so a layout larger than the window is still covered.
    const float x0 = std::min(layout.x, screen.x), y0 = std::min(layout.y, screen.y);
    const float x1 = std::max(layout.x + layout.w, screen.x + screen.w), y1 = std::max(layout.y + layout.h, screen.y + screen.h);
    const Rect px = renderer.UiRectToPixels({x0, y0, x1 - x0, y1 - y0});
    if (!sprite || sprite->Pixels.Height <= 0 || px.h <= 0.f) {
        renderer.FillRect(px, tint);
        return;
    }
    const float art = static_cast<float>(sprite->Pixels.Width) / sprite->Pixels.Height, want = px.w / px.h;
    Rect frac{0.f, 0.f, 1.f, 1.f};
    // Cuts the sprite, not the rectangle. With art 1.5 and a target of 2, frac.h is 0.75 and
    // frac.y 0.125: an eighth is lost at the top and at the bottom.
    if (want > art) {
        frac.h = art / want;
        frac.y = (1.f - frac.h) * 0.5f;
    } else {
        frac.w = want / art;
        frac.x = (1.f - frac.w) * 0.5f;
    }
    // The margin lets a rounding difference between the two shapes draw the whole sprite.
    const bool cropped = frac.w < 0.999f || frac.h < 0.999f;
    renderer.DrawSprite(*sprite, px, tint, 0.f, {}, false, false, cropped ? &frac : nullptr);
}

}  // namespace Engine
