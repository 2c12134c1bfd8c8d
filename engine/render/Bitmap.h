// A picture in memory: straight-alpha RGBA8, row-major, top row first. Sprites are made from
// these; screenshots and frame captures come back as these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine {

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Rgba8&) const = default;
};

struct Bitmap {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;

    Bitmap() = default;
    Bitmap(int w, int h, Rgba8 fill = {}) : Width(w), Height(h), Rgba(static_cast<size_t>(w) * h * 4) {
        for (size_t i = 0; i < Rgba.size(); i += 4) {
            Rgba[i] = fill.r;
            Rgba[i + 1] = fill.g;
            Rgba[i + 2] = fill.b;
            Rgba[i + 3] = fill.a;
        }
    }
    bool Valid() const { return Width > 0 && Height > 0 && Rgba.size() == static_cast<size_t>(Width) * Height * 4; }
    Rgba8 At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * Width + x) * 4;
        return {Rgba[i], Rgba[i + 1], Rgba[i + 2], Rgba[i + 3]};
    }
    void Set(int x, int y, Rgba8 c) {
        const size_t i = (static_cast<size_t>(y) * Width + x) * 4;
        Rgba[i] = c.r;
        Rgba[i + 1] = c.g;
        Rgba[i + 2] = c.b;
        Rgba[i + 3] = c.a;
    }
};

// Resamples with premultiplied alpha (area average when shrinking, bilinear when growing), so
// transparent edges do not turn dark.
Bitmap ResampleBitmap(const Bitmap& src, int width, int height);

}  // namespace Engine
