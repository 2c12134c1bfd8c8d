/*
 * Averages the solid pixels in the middle of a button sprite into one face colour and picks the
 * caption colour that stands out against it. Light is preferred: it also wins when there are no
 * pixels to measure.
 */
#include "engine/ui/ButtonCaption.h"

#include "engine/render/SpriteCollection.h"

#include <algorithm>
#include <cmath>

namespace Engine {

float Luminance(Color c) {
    auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

float Contrast(Color a, Color b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color CaptionColourOn(const std::string& sprite, Color light, Color dark, float least) {
    // The face of the button: the opaque middle band, where the caption sits.
    const Sprite* s = SpriteCollection::Has(sprite) ? SpriteCollection::Find(sprite) : nullptr;
    if (!s || !s->Pixels.Valid()) return light;
    double r = 0, g = 0, b = 0, n = 0;
    const Bitmap& p = s->Pixels;
    // A 100 by 50 sprite is sampled over x 20 to 79 and y 15 to 34.
    for (int y = p.Height * 3 / 10; y < p.Height * 7 / 10; ++y)
        for (int x = p.Width / 5; x < p.Width * 4 / 5; ++x) {
            const Rgba8 c = p.At(x, y);
            if (c.a < 200) continue;
            r += c.r;
            g += c.g;
            b += c.b;
            n += 1;
        }
    // Without a solid pixel in the band, the mean would divide by zero.
    if (n == 0) return light;
    // With `least` at 3, light wins outright from a contrast of 3.6; below that the higher
    // contrast wins, light on a tie.
    const Color face{static_cast<float>(r / n / 255), static_cast<float>(g / n / 255), static_cast<float>(b / n / 255), 1.f};
    // A margin: the face's gloss and shade vary round its mean.
    return Contrast(light, face) >= least + 0.6f || Contrast(light, face) >= Contrast(dark, face) ? light : dark;
}

}  // namespace Engine
