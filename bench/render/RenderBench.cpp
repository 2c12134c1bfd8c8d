// A game-scene-like frame, headless with the software renderer at 720x1280: a backdrop of
// 1,980 cells cached as one layer, 200 tiles (capsule halves and animated viruses), the bottle,
// HUD labels and buttons. Reports the median and 99th percentile of whole frames (update and
// render). Variants: the backdrop drawn sprite by sprite instead of cached, and the bottle's
// glass drawn in front of the tiles every frame instead of baked behind them.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteAnimator.h"
#include "engine/render/SpriteCollection.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StaticLayer.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace Engine;

namespace {

constexpr int BoardW = 10, BoardH = 22;

// Sprites the art library may not have in this build are drawn here instead.
void EnsureSprites() {
    auto disc = [](Rgba8 c) {
        Bitmap b(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float d = std::hypot(x - 31.5f, y - 31.5f);
                if (d < 30.f) b.Set(x, y, c);
                else if (d < 31.5f) b.Set(x, y, {c.r, c.g, c.b, static_cast<uint8_t>(255 * (31.5f - d) / 1.5f)});
            }
        return b;
    };
    const char* colours[] = {"red", "blue", "yellow"};
    const Rgba8 rgb[] = {{230, 60, 60, 255}, {60, 110, 230, 255}, {240, 200, 50, 255}};
    if (!SpriteCollection::Has("board_cell"))
        SpriteCollection::Register("board_cell", Bitmap(64, 64, {220, 220, 230, 255}), {0.5f, 0.5f}, 64.f);
    for (int i = 0; i < 3; ++i) {
        const std::string c = colours[i];
        for (const char* side : {"_left", "_right"})
            if (!SpriteCollection::Has("pill_" + c + side))
                SpriteCollection::Register("pill_" + c + side, disc(rgb[i]), {0.5f, 0.5f}, 64.f);
        if (!SpriteCollection::FindClip(c + "_enemy")) {
            std::vector<std::string> frames;
            for (int f = 0; f < 4; ++f) {
                const std::string name = c + "_enemy_bench_" + std::to_string(f);
                SpriteCollection::Register(name, disc({rgb[i].r, static_cast<uint8_t>(rgb[i].g / (f + 1)), rgb[i].b, 255}),
                                           {0.5f, 0.5f}, 64.f);
                frames.push_back(name);
            }
            SpriteCollection::RegisterClip({c + "_enemy", frames, 8.f, true});
        }
    }
    if (!SpriteCollection::Has("bottle_normal"))
        SpriteCollection::Register("bottle_normal", Bitmap(256, 512, {200, 230, 255, 60}), {0.5f, 0.5f}, 20.f);
}

struct Scene {
    App app;
    Renderer renderer;
    StaticLayer* backdrop = nullptr;
    Label* timeLabel = nullptr;

    Scene(bool cached, bool bottleInFront) {
        RendererOptions o;
        o.Headless = true;
        o.Width = 720;
        o.Height = 1280;
        renderer.Open(o);
        renderer.Camera = {{0.f, 0.f}, 13.f};
        renderer.Attach(app);
        // Drawn once at the height it is shown (25 cells of 49 px): no second drawing for crispness.
        SpriteCollection::SetHint("bottle_normal", {1232, 25.f, {0.5f, 0.5f}});
        EnsureSprites();
        const Vec2 origin{-BoardW / 2.f + 0.5f, -BoardH / 2.f + 0.5f};
        // Backdrop: 3w x 3h cells with the board in the middle ninth, checkered, fading sideways.
        auto& back = app.ActiveScene().Spawn("VizContainer");
        backdrop = &back.Add<StaticLayer>();
        backdrop->Background = {0.05f, 0.06f, 0.12f, 1.f};
        backdrop->Cache = cached;
        for (int i = -BoardH; i < 2 * BoardH; ++i)
            for (int j = -BoardW; j < 2 * BoardW; ++j) {
                auto& cell = back.CreateChild("Cell");
                cell.transform.LocalPosition = {origin.x + j, origin.y + i, 0.f};
                auto& sr = cell.Add<SpriteRenderer>();
                sr.SetSprite("board_cell");
                const float shade = ((i + j) & 1) ? 0.5f : 1.f;
                const int d = std::abs(j - BoardW / 2);
                sr.Color = {0.3f * shade, 0.35f * shade, 0.55f * shade, std::pow(d <= 4 ? 0.9f : 0.85f, static_cast<float>(d))};
            }
        // A mid-game board: 160 capsule halves and 40 viruses, then the bottle over them.
        const char* colours[] = {"red", "blue", "yellow"};
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < BoardW; ++x, ++n) {
                auto& tile = app.ActiveScene().Spawn("Tile", {.position = {origin.x + x, origin.y + y, 0.f}});
                auto& sr = tile.Add<SpriteRenderer>();
                sr.SortingOrder = 2;
                const std::string c = colours[(x * 7 + y * 3) % 3];
                if (n % 5 == 0) {
                    tile.Add<SpriteAnimator>().DefaultClip = c + "_enemy";
                } else {
                    sr.SetSprite("pill_" + c + (x % 2 ? "_right" : "_left"));
                    tile.transform.LocalScale = {0.95f, 1.f, 1.f};
                }
            }
        // The bottle does not change during a level: behind the tiles it is part of the static
        // layer; in front, its glass (mostly translucent) is blended again every frame.
        auto& bottle = bottleInFront ? app.ActiveScene().Spawn("Bottle", {.position = {0.f, 0.5f, 0.f}})
                                     : back.CreateChild("Bottle");
        bottle.transform.LocalPosition = {0.f, 0.5f, 0.f};
        auto& bsr = bottle.Add<SpriteRenderer>();
        bsr.SetSprite("bottle_normal");
        bsr.SortingOrder = bottleInFront ? 3 : 1;
        // HUD.
        auto& canvas = app.ActiveScene().Spawn("Canvas");
        canvas.Add<Canvas>();
        auto label = [&](const char* name, Vec3 at, const char* text) -> Label& {
            auto& go = canvas.CreateChild(name);
            go.transform.LocalPosition = at;
            auto& l = go.Add<Label>();
            l.Size = {240.f, 60.f};
            l.FontSize = 40.f;
            l.SetText(text);
            return l;
        };
        label("TxtLevel", {-220.f, 580.f, 0.f}, "12/130");
        label("TxtVirus", {220.f, 580.f, 0.f}, "40");
        timeLabel = &label("TxtTime", {0.f, 580.f, 0.f}, "0");
        for (int i = 0; i < 4; ++i) {
            auto& b = canvas.CreateChild("Button");
            b.transform.LocalPosition = {-270.f + i * 180.f, -560.f, 0.f};
            auto& img = b.Add<UiImage>();
            img.Size = {140.f, 110.f};
            img.Color = {0.3f, 0.6f, 0.9f, 0.9f};
        }
        app.Step(1.f / 60.f);  // first frame: starts components, bakes the backdrop
    }
};

void Report(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
}

void GameSceneFrame(benchmark::State& state) {
    Scene scene(state.range(0) != 0, state.range(1) != 0);
    std::vector<double> ms;
    ms.reserve(4096);
    int frame = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (++frame % 60 == 0) scene.timeLabel->SetText(std::to_string(frame / 60));  // the seconds counter
        scene.app.Step(1.f / 60.f);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["draw_calls"] = scene.renderer.LastFrameStats().DrawCalls;
    state.counters["bakes"] = scene.backdrop->BakeCount();
    Report(state, ms);
}
BENCHMARK(GameSceneFrame)->Args({1, 0})->ArgNames({"cached", "bottle_in_front"})->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(GameSceneFrame)->Args({1, 1})->ArgNames({"cached", "bottle_in_front"})->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(GameSceneFrame)->Args({0, 0})->ArgNames({"cached", "bottle_in_front"})->Iterations(300)->Unit(benchmark::kMillisecond);

// Open the renderer, build the scene, draw the first frame (art rendered, backdrop baked).
void FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        SpriteCollection::Clear();
        Scene scene(true, false);
        benchmark::DoNotOptimize(scene.renderer.LastFrameStats().DrawCalls);
    }
}
BENCHMARK(FirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
