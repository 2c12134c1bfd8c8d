#include "engine/render/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace Engine {
namespace {

struct Premul {
    float r, g, b, a;
};

std::vector<Premul> ToPremul(const Bitmap& src) {
    std::vector<Premul> out(static_cast<size_t>(src.Width) * src.Height);
    const uint8_t* p = src.Rgba.data();
    for (auto& q : out) {
        const float a = p[3] / 255.f;
        q = {p[0] / 255.f * a, p[1] / 255.f * a, p[2] / 255.f * a, a};
        p += 4;
    }
    return out;
}

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

// One axis of a separable resample: area average when shrinking, linear when growing.
std::vector<Premul> ResampleAxis(const std::vector<Premul>& in, int inW, int inH, int outW, bool horizontal) {
    const int lines = horizontal ? inH : inW;      // untouched axis
    const int inLen = horizontal ? inW : inH;      // resampled axis
    std::vector<Premul> out(static_cast<size_t>(outW) * lines);
    const float ratio = static_cast<float>(inLen) / outW;
    auto at = [&](int line, int i) -> const Premul& {
        return horizontal ? in[static_cast<size_t>(line) * inW + i] : in[static_cast<size_t>(i) * inW + line];
    };
    for (int line = 0; line < lines; ++line) {
        for (int o = 0; o < outW; ++o) {
            Premul acc{0, 0, 0, 0};
            if (ratio > 1.f) {
                const float start = o * ratio, end = start + ratio;
                float weight = 0.f;
                for (int i = static_cast<int>(start); i < std::min(inLen, static_cast<int>(std::ceil(end))); ++i) {
                    const float w = std::min(end, i + 1.f) - std::max(start, static_cast<float>(i));
                    if (w <= 0.f) continue;
                    const Premul& p = at(line, i);
                    acc = {acc.r + p.r * w, acc.g + p.g * w, acc.b + p.b * w, acc.a + p.a * w};
                    weight += w;
                }
                if (weight > 0.f) acc = {acc.r / weight, acc.g / weight, acc.b / weight, acc.a / weight};
            } else {
                const float x = std::clamp((o + 0.5f) * ratio - 0.5f, 0.f, static_cast<float>(inLen - 1));
                const int i0 = static_cast<int>(x), i1 = std::min(inLen - 1, i0 + 1);
                const float t = x - i0;
                const Premul &p0 = at(line, i0), &p1 = at(line, i1);
                acc = {p0.r + (p1.r - p0.r) * t, p0.g + (p1.g - p0.g) * t, p0.b + (p1.b - p0.b) * t,
                       p0.a + (p1.a - p0.a) * t};
            }
            out[horizontal ? static_cast<size_t>(line) * outW + o : static_cast<size_t>(o) * lines + line] = acc;
        }
    }
    return out;
}

}  // namespace

Bitmap ResampleBitmap(const Bitmap& src, int width, int height) {
    if (!src.Valid() || width < 1 || height < 1) return {};
    if (width == src.Width && height == src.Height) return src;
    auto pm = ToPremul(src);
    auto h = ResampleAxis(pm, src.Width, src.Height, width, true);     // width x src.Height
    auto v = ResampleAxis(h, width, src.Height, height, false);        // width x height
    Bitmap out(width, height);
    uint8_t* p = out.Rgba.data();
    for (const auto& q : v) {
        const float a = q.a;
        if (a > 1e-6f) {
            p[0] = Byte(q.r / a);
            p[1] = Byte(q.g / a);
            p[2] = Byte(q.b / a);
        }
        p[3] = Byte(a);
        p += 4;
    }
    return out;
}

}  // namespace Engine
