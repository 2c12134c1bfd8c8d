// The difficulty chosen for the next game, kept for the whole run. Menus, result popups and
// the online flow set it before the game scene loads; the game scene reads it throughout.
#pragma once
#include "engine/core/App.h"

#include <cstdint>
#include <optional>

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

    // The match's seed, when the server deals one bottle to both players; none plays as ever.
    static std::optional<uint32_t>& BottleSeed() { return Engine::RunStateOf<Run>().Seed; }
    // The seed the board deals from now: only an online match has one.
    static std::optional<uint32_t> DealingSeed() { return IsChallenge() ? BottleSeed() : std::nullopt; }
    // A pinned seed for single play (tests and tools that want one bottle); none: each level
    // draws its own.
    static std::optional<uint32_t>& SinglePlaySeed() { return Engine::RunStateOf<Run>().SingleSeed; }

private:
    struct Run {
        GameDifficult Mode = GameDifficult::Easy;
        std::optional<uint32_t> Seed;
        std::optional<uint32_t> SingleSeed;
    };
};

}  // namespace Puzzle
