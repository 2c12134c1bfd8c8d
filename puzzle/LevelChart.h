// What a level is: the fixed table of 130 single-player levels, the fall speed of each
// difficulty and the configuration of an online match built from the room's virus count.
#pragma once
#include "puzzle/GameContext.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Puzzle {

struct LevelConfig {
    int32_t Level = 0;        // 1 to 130; 0 in an online match
    int32_t NumberEnemy = 0;  // viruses to place
    int32_t SpaceTop = 0;     // rows of the 16-row virus band left free at its top

    bool operator==(const LevelConfig&) const = default;
};

class LevelChart {
public:
    static constexpr int LevelCount = 130;

    // Built once on first use and never changed.
    static const std::vector<LevelConfig>& LevelList();
    // The row of that level; none outside 1 to 130.
    static std::optional<LevelConfig> GetLevel(int level);
    // Seconds between two automatic one-row falls for the current difficulty.
    static float GetSpeed();
    static float GetSpeed(GameDifficult mode);
    // The configuration of an online match of `numberMonster` viruses.
    static LevelConfig ChallengeConfig(int numberMonster);
};

}  // namespace Puzzle
