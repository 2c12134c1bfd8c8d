// The presented game scene headless, with the bot steering, for the benchmarks and the
// screenshots: software renderer at a device size, in-memory preferences, a fixed seed.
#pragma once
#include "engine/core/App.h"
#include "engine/render/Renderer.h"
#include "puzzle/GameContext.h"

#include <cstdint>
#include <string>

namespace PuzzleViewBench {

struct HarnessOptions {
    Puzzle::GameDifficult Mode = Puzzle::GameDifficult::Normal;
    int Level = 20;
    uint64_t Seed = 20261222;
    int Width = 720, Height = 1280;
    bool Bot = true;  // the AutoPlayer steers the capsule
    int Skin = 0;
    // Also the screens' popups and settings button, as the game shows the scene (when built).
    bool WithScreens = false;
};

class GameSceneHarness {
public:
    explicit GameSceneHarness(const HarnessOptions& options);
    ~GameSceneHarness();

    bool Ok() const { return ok; }
    Engine::App& App() { return app; }
    Engine::Renderer& Renderer() { return renderer; }
    // Steps fixed frames (drawing each) until `gameSeconds` have passed or the level ended.
    void Play(double gameSeconds, float dt = 1.f / 40.f);
    // Viruses still on the board.
    int VirusesLeft();
    bool LevelEnded();
    bool Save(const std::string& path) { return renderer.SaveScreenshot(path); }

private:
    Engine::App app;
    Engine::Renderer renderer;
    bool ok = false;
};

}  // namespace PuzzleViewBench
