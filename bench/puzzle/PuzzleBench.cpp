// Board queries on a realistic mid-game board, and whole levels played headless by the
// AutoPlayer. Targets: one full-board scan of 220 cells under 1 us, no heap allocation per
// query or step, and Normal level 20 at 2000x real time or better, all on one core.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/store/PlayerPrefs.h"
#include "puzzle/Autoplay.h"
#include "puzzle/GameboardLogic.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Puzzle::GameboardLogic;
using Puzzle::GameboardTile;

// A board as it looks some way into a level: columns 4 to 12 rows high of viruses, capsules
// and loose halves in random colours, with few or no runs of four (a settled board after a
// cascade) and nothing left to fall.
struct MidGameBoard {
    Engine::App app;
    GameboardLogic board;

    MidGameBoard() {
        Engine::Random::Seed(2024);
        board.InitBoard(10, 22, 4, 2);
        // Columns 4 to 12 high: about 80 tiles, all resting.
        for (int x = 0; x < 10; ++x) {
            const int top = Engine::Random::Range(4, 13);
            for (int y = 0; y < top; ++y) {
                auto& go = app.ActiveScene().Spawn("Tile");
                auto& t = go.Add<GameboardTile>();
                t.Init({x, y, 0}, nullptr, nullptr, y < 9 && Engine::Random::Range(0, 3) == 0);
                board.SetAtXY(x, y, &t);
                // Recolour until no run of four passes through it.
                for (int tries = 0; tries < 6 && board.GetMatchedTilesAtXY(x, y).size() >= 4; ++tries)
                    t.TileValue = GameboardTile::getRandomValue();
                if (board.GetMatchedTilesAtXY(x, y).size() >= 4) t.TileValue = "red" == t.TileValue ? "blue" : "red";
            }
        }
        // Pair some horizontal neighbours into capsules (both halves resting).
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x + 1 < 10; x += 2) {
                auto* a = board.GetAtXY(x, y);
                auto* b = board.GetAtXY(x + 1, y);
                if (a && b && !a->IsEnemy() && !b->IsEnemy() && !a->RelatedTile() && !b->RelatedTile()) {
                    a->SetRelatedTile(b);
                    b->SetRelatedTile(a);
                }
            }
    }
};

void ReportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs_per_iter"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_GetMatchedTilesAtXY(benchmark::State& state) {
    MidGameBoard mid;
    mid.board.GetMatchedTilesAtXY(0, 0);  // warm the lists
    int x = 0, y = 0;
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mid.board.GetMatchedTilesAtXY(x, y).size());
        if (++x == 10) x = 0, y = (y + 1) % 13;
    }
    ReportAllocations(state, before);
    state.counters["tiles"] = mid.board.CountTiles();
}
BENCHMARK(BM_GetMatchedTilesAtXY);

void BM_CompressBoard(benchmark::State& state) {
    MidGameBoard mid;
    mid.board.CompressBoard();
    const uint64_t before = allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(mid.board.CompressBoard());
    ReportAllocations(state, before);
}
BENCHMARK(BM_CompressBoard);

// The cascade's whole-board scan: one match query per cell, runs collected once each.
void BM_FullBoardScan(benchmark::State& state) {
    MidGameBoard mid;
    std::vector<GameboardTile*> out;
    out.reserve(220);
    mid.board.CollectAllRuns(out);
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        mid.board.CollectAllRuns(out);
        benchmark::DoNotOptimize(out.data());
    }
    ReportAllocations(state, before);
    state.counters["cells"] = 220;
    state.counters["run_tiles"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullBoardScan);

// A whole level headless at fixed 1/40 s frames; the speed as a multiple of real time.
void BM_AutoplayLevel(benchmark::State& state, Puzzle::GameDifficult mode, int level) {
    Engine::Log::SetConsoleLevel("off");
    Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
    double gameSeconds = 0, wallSeconds = 0;
    int won = 0;
    uint64_t seed = 1;
    for (auto _ : state) {
        Engine::App app;
        const auto start = std::chrono::steady_clock::now();
        const auto r = Puzzle::RunAutoplay(app, mode, level, seed++);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gameSeconds += r.Seconds;
        won += r.Won;
    }
    state.counters["x_realtime"] = gameSeconds / wallSeconds;
    state.counters["game_s_per_level"] = gameSeconds / static_cast<double>(state.iterations());
    state.counters["won_share"] = static_cast<double>(won) / static_cast<double>(state.iterations());
    Engine::PlayerPrefs::Use(nullptr);
}
BENCHMARK_CAPTURE(BM_AutoplayLevel, normal_20, Puzzle::GameDifficult::Normal, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AutoplayLevel, easy_5, Puzzle::GameDifficult::Easy, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AutoplayLevel, hard_40, Puzzle::GameDifficult::Hard, 40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
