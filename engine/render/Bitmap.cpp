/*
 * Scales a bitmap in two passes over premultiplied float pixels, first across the width and then
 * down the height. Both passes take their source weights from Taps, then the alpha is divided out
 * again and the result rounded to bytes. The weights of one output pixel add up to 1, apart from
 * rounding, so a flat colour stays flat.
 */
#include "engine/render/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace Engine {
namespace {

struct Premul {
    float r, g, b, a;
};

// Scaling colour by alpha makes a transparent pixel count for nothing: opaque red averaged with
// transparent green gives red 0.5 at alpha 0.5, which divides back to full red. Reads four bytes
// per pixel, so `src` must be Valid.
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

// Adding 0.5 rounds to nearest, so 0.5 becomes 128. The clamp must come first, as converting an
// out-of-range float is undefined.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }

struct Tap {
    int Index;
    float Weight;
};

// The source taps of every output index along one axis: area average when shrinking, linear
// when growing. The same for every line, so made once.
std::vector<std::vector<Tap>> Taps(int inLen, int outLen) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(outLen));
    const float ratio = static_cast<float>(inLen) / outLen;
    for (int o = 0; o < outLen; ++o) {
        auto& t = taps[static_cast<size_t>(o)];
        if (ratio > 1.f) {
            // Each source pixel weighs as much as its overlap with [start, end). From 5 pixels to
            // 2, output 1 covers 2.5 to 5: overlaps 0.5, 1 and 1 become weights 0.2, 0.4 and 0.4.
            const float start = o * ratio, end = start + ratio;
            float total = 0.f;
            for (int i = static_cast<int>(start); i < std::min(inLen, static_cast<int>(std::ceil(end))); ++i) {
                const float w = std::min(end, i + 1.f) - std::max(start, static_cast<float>(i));
                if (w > 0.f) {
                    t.push_back({i, w});
                    total += w;
                }
            }
            // Dividing by the sum actually gathered, not by `ratio`, absorbs rounding at the
            // edges.
            for (auto& tap : t) tap.Weight /= total;
        } else {
            // Lines up pixel centres. From 2 pixels to 4, output 1 lands at 0.25 and takes 0.75 of
            // pixel 0 and 0.25 of pixel 1; output 0 lands at -0.25 and is clamped to the edge.
            const float x = std::clamp((o + 0.5f) * ratio - 0.5f, 0.f, static_cast<float>(inLen - 1));
            const int i0 = static_cast<int>(x), i1 = std::min(inLen - 1, i0 + 1);
            t.push_back({i0, 1.f - (x - i0)});
            if (i1 != i0) t.push_back({i1, x - i0});
        }
    }
    return taps;
}

// One axis of a separable resample. `stride` steps along the resampled axis, `lineStride`
// from one line to the next, in the input; the output is laid out the same way.
std::vector<Premul> ResampleAxis(const std::vector<Premul>& in, int inW, int inH, int outLen, bool horizontal) {
    const int lines = horizontal ? inH : inW;
    const int inLen = horizontal ? inW : inH;
    const auto taps = Taps(inLen, outLen);
    // Neighbours along a row are 1 apart, and along a column one row width apart; swapping the two
    // steps lets one loop serve both directions.
    const size_t inStep = horizontal ? 1 : static_cast<size_t>(inW), inLine = horizontal ? static_cast<size_t>(inW) : 1;
    const size_t outW = horizontal ? static_cast<size_t>(outLen) : static_cast<size_t>(inW);
    const size_t outStep = horizontal ? 1 : outW, outLine = horizontal ? outW : 1;
    std::vector<Premul> out(static_cast<size_t>(outLen) * lines);
    for (int line = 0; line < lines; ++line) {
        const Premul* src = in.data() + line * inLine;
        Premul* dst = out.data() + line * outLine;
        for (int o = 0; o < outLen; ++o) {
            Premul acc{0, 0, 0, 0};
            for (const Tap& t : taps[static_cast<size_t>(o)]) {
                const Premul& p = src[t.Index * inStep];
                acc.r += p.r * t.Weight;
                acc.g += p.g * t.Weight;
                acc.b += p.b * t.Weight;
                acc.a += p.a * t.Weight;
            }
            dst[o * outStep] = acc;
        }
    }
    return out;
}

}  // namespace

Bitmap ResampleBitmap(const Bitmap& src, int width, int height) {
    if (!src.Valid() || width < 1 || height < 1) return {};
    // An equal size skips the round trip, which would also lose the colour of fully transparent
    // pixels.
    if (width == src.Width && height == src.Height) return src;
    auto pm = ToPremul(src);
    auto h = ResampleAxis(pm, src.Width, src.Height, width, true);     // width x src.Height
    auto v = ResampleAxis(h, width, src.Height, height, false);        // width x height
    Bitmap out(width, height);
    uint8_t* p = out.Rgba.data();
    for (const auto& q : v) {
        const float a = q.a;
        // With almost no alpha the colour cannot be recovered, so it keeps the zeros the
        // constructor wrote.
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
