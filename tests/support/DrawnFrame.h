// For the tests that draw headless and read the frame back: the renderer opened on the app,
// a frame kept as a PNG when asked for, and the mean colour of a small square round a pixel,
// which an antialiased edge or a single odd pixel does not swing.
#pragma once
#include "engine/core/App.h"
#include "engine/core/Math.h"
#include "engine/render/Bitmap.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace TestSupport {

// A headless renderer of width by height pixels drawing the app; false when it did not open.
inline bool OpenHeadless(Engine::Renderer& renderer, Engine::App& app, int width, int height) {
    Engine::RendererOptions o;
    o.Headless = true;
    o.Width = width;
    o.Height = height;
    if (!renderer.Open(o)) return false;
    renderer.Attach(app);
    return true;
}

// The last frame as `name` in the folder CAPSA_SCREENSHOT_DIR names (the docs' screenshots);
// true when there is no such folder to write to.
inline bool KeepScreenshot(Engine::Renderer& renderer, const std::string& name) {
    const char* dir = std::getenv("CAPSA_SCREENSHOT_DIR");
    return !dir || renderer.SaveScreenshot(std::string(dir) + "/" + name);
}

struct MeanColour {
    double r = 0, g = 0, b = 0;
};

inline double Brightness(const MeanColour& c) { return (c.r + c.g + c.b) / 3.0; }

// The mean over the 7 by 7 pixels round `px`, clipped to the frame (black off it).
inline MeanColour MeanAround(const Engine::Bitmap& frame, Engine::Vec2 px) {
    const int cx = static_cast<int>(px.x), cy = static_cast<int>(px.y);
    MeanColour m;
    int n = 0;
    for (int y = std::max(0, cy - 3); y <= std::min(frame.Height - 1, cy + 3); ++y)
        for (int x = std::max(0, cx - 3); x <= std::min(frame.Width - 1, cx + 3); ++x) {
            const auto c = frame.At(x, y);
            m.r += c.r;
            m.g += c.g;
            m.b += c.b;
            ++n;
        }
    return n ? MeanColour{m.r / n, m.g / n, m.b / n} : MeanColour{};
}

}  // namespace TestSupport
