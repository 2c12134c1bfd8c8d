// What a level is: the fixed table of 130 single-player levels, the fall speed of each
// difficulty and the configuration of an online match built from the room's virus count.
#pragma once
#include "puzzle/GameContext.h"
#include "services/framework/Singletons.h"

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

// A scene component like the other managers, though everything it offers is static.
class LevelChart : public Tavri::SingletonGame<LevelChart> {
public:
    static constexpr int LevelCount = 130;

    // Built once on first use and never changed.
    static const std::vector<LevelConfig>& LevelList();
    // The row of that level; none outside 1 to 130.
    static std::optional<LevelConfig> GetLevel(int level);
    // Seconds between two automatic one-row falls for the current difficulty.
    static float GetSpeed();
    static float GetSpeed(GameDifficult mode);
    static constexpr int BandRows = 16;     // rows of the virus band
    static constexpr int DefaultWidth = 10; // columns of the default bottle

    // The configuration of an online match of `numberMonster` viruses, capped to what the
    // band of a bottle `boardWidth` wide can hold (and to 0 from below).
    static LevelConfig ChallengeConfig(int numberMonster, int boardWidth = DefaultWidth);
};

}  // namespace Puzzle
