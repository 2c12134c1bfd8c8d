// The presented game scene headless with the software renderer at 720 x 1280: whole frames
// (update and render) of a mid-game board with the cached backdrop of 1,980 cells, the bottle,
// the HUD and the controls, reported as median and 99th percentile; and opening the renderer,
// building the scene and drawing its first frame with every cache cold.
#include "GameSceneHarness.h"

#include "engine/render/SpriteCollection.h"
#include "engine/render/StaticLayer.h"
#include "engine/render/Text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using PuzzleViewBench::GameSceneHarness;

void Report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
}

// A level well under way: the bot has played for a while, the board holds viruses and halves.
void GameSceneFrame(benchmark::State& state) {
    GameSceneHarness h({.Mode = Puzzle::GameDifficult::Normal, .Level = 60});  // 65 viruses
    if (!h.Ok()) {
        state.SkipWithError("headless renderer did not open");
        return;
    }
    h.Play(15.0);  // placed, and a dozen capsules in
    std::vector<double> ms;
    ms.reserve(4096);
    double drawables = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        h.App().Step(1.f / 60.f);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        drawables += h.Renderer().LastFrameStats().Drawables;
    }
    state.counters["viruses_left"] = h.VirusesLeft();
    state.counters["level_ended"] = h.LevelEnded();
    state.counters["mean_drawables"] = ms.empty() ? 0 : drawables / static_cast<double>(ms.size());
    state.counters["bakes"] = h.Renderer().LastFrameStats().Bakes;
    Report(state, ms);
}
BENCHMARK(GameSceneFrame)->Iterations(3000)->Unit(benchmark::kMillisecond);

// Renderer open, scene built, first frame drawn (art rendered, text made, backdrop baked).
void FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        Engine::SpriteCollection::Clear();
        Engine::TextCache::Clear();
        GameSceneHarness h({.Mode = Puzzle::GameDifficult::Normal, .Level = 20, .Bot = false});
        h.App().Step(1.f / 60.f);
        benchmark::DoNotOptimize(h.Renderer().LastFrameStats().DrawCalls);
    }
}
BENCHMARK(FirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
