// The difficulty chosen for the next game, kept for the whole run. Menus, result popups and
// the online flow set it before the game scene loads; the game scene reads it throughout.
#pragma once
#include "engine/core/App.h"

#include <cstdint>

namespace Puzzle {

// The numbers travel as "mode" in the game server's messages; keep them stable.
enum class GameDifficult : int32_t { Easy = 0, Normal = 1, Hard = 2, Challenge = 3 };

class GameContext {
public:
    // The running App's difficulty; Easy in a new run.
    static GameDifficult& GameMode() { return Engine::RunStateOf<Run>().Mode; }

    static void GameEasy() { GameMode() = GameDifficult::Easy; }
    static void GameNormal() { GameMode() = GameDifficult::Normal; }
    static void GameHard() { GameMode() = GameDifficult::Hard; }
    static void GameChallenge() { GameMode() = GameDifficult::Challenge; }

    static bool IsEasy() { return GameMode() == GameDifficult::Easy; }
    static bool IsNormal() { return GameMode() == GameDifficult::Normal; }
    static bool IsHard() { return GameMode() == GameDifficult::Hard; }
    static bool IsChallenge() { return GameMode() == GameDifficult::Challenge; }

private:
    struct Run {
        GameDifficult Mode = GameDifficult::Easy;
    };
};

}  // namespace Puzzle
