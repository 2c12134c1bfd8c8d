#include "puzzle/LevelChart.h"

#include "engine/core/Log.h"
#include "rules/Levels.h"

#include <algorithm>
#include <string>

namespace Puzzle {
namespace {

std::vector<LevelConfig> BuildTable() {
    std::vector<LevelConfig> rows;
    rows.reserve(LevelChart::LevelCount);
    // The rules library holds the table: a replay's verdict and the game read the same rows.
    for (int level = 1; level <= LevelChart::LevelCount; ++level) {
        const auto row = Rules::SingleLevel(level);
        if (row) rows.push_back({row->Level, row->Viruses, row->SpaceTop});
    }
    return rows;
}

}  // namespace

const std::vector<LevelConfig>& LevelChart::LevelList() {
    static const std::vector<LevelConfig> table = BuildTable();
    return table;
}

std::optional<LevelConfig> LevelChart::GetLevel(int level) {
    for (const auto& row : LevelList())
        if (row.Level == level) return row;
    return std::nullopt;
}

float LevelChart::GetSpeed(GameDifficult mode) {
    switch (mode) {
        case GameDifficult::Easy: return 1.0f;
        case GameDifficult::Normal: return 0.7f;
        case GameDifficult::Hard: return 0.5f;
        case GameDifficult::Challenge: return 1.0f;
    }
    return 1.0f;
}

float LevelChart::GetSpeed() { return GetSpeed(GameContext::GameMode()); }

LevelConfig LevelChart::ChallengeConfig(int numberMonster, int boardWidth) {
    const int spaceTop = Rules::RaceBottle(0, numberMonster).SpaceTop;   // the free rows a room's count gets
    Engine::Log::Info(std::to_string(spaceTop) + " || " + std::to_string(numberMonster));
    // A count the band cannot hold would keep placement from ever ending, and the match could
    // never be won: both players play the largest count that fits.
    const int fits = std::max(0, boardWidth) * (BandRows - spaceTop);
    const int count = std::clamp(numberMonster, 0, fits);
    if (count != numberMonster)
        Engine::Log::Warning("Room virus count " + std::to_string(numberMonster) + " capped to " + std::to_string(count));
    return {0, count, spaceTop};
}

}  // namespace Puzzle
