// Plays one level headless with the AutoPlayer steering: loads the game scene for a difficulty,
// level and seed, steps fixed 1/40 s frames until the result popup would open, and reports it.
#pragma once
#include "engine/core/App.h"
#include "puzzle/GameContext.h"

#include "rules/Replay.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Puzzle {

struct AutoplayResult {
    bool Ended = false;   // the level reached its result (false: refused or out of time)
    bool Won = false;
    int32_t Score = 0;
    double Seconds = 0.0;    // game seconds from the scene's start to the result
    int32_t TotalTime = 0;   // the HUD's whole seconds, as the result popup shows them
    uint64_t Frames = 0;
    std::string Error;       // why nothing was played
    std::optional<Rules::Replay> Record;   // the game as the rules recorded it
};

struct AutoplayOptions {
    float FrameSeconds = 1.f / 40.f;
    double MaxGameSeconds = 3600.0;  // gives up on a level that never ends
    int FramesPerAction = 1;
};

// Registers "MainGameScene" with the default set-up when the app has none. Levels 1 to 130 in
// Easy, Normal and Hard; in Challenge `level` is the room's virus count.
AutoplayResult RunAutoplay(Engine::App& app, GameDifficult mode, int level, uint64_t seed,
                           const AutoplayOptions& options = {});
// "won score=123 seconds=45.6" (or "lost ...", or "error: ...").
std::string FormatAutoplayResult(const AutoplayResult& result);
// "easy", "normal", "hard", "challenge" (any case); false for anything else.
bool ParseDifficulty(std::string_view text, GameDifficult& out);

}  // namespace Puzzle
