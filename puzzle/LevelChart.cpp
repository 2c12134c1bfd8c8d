#include "puzzle/LevelChart.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <string>

namespace Puzzle {
namespace {

// One band of the table: levels first..last have NumberEnemy = level + offset (or a fixed count).
struct Band {
    int First, Last;
    int Offset;      // used when Fixed is 0
    int Fixed;       // a fixed virus count, 0 when the count follows the level
    int SpaceTop;
};

constexpr Band Bands[] = {
    {1, 1, 0, 2, 7},      {2, 3, 1, 0, 6},      {4, 4, 0, 6, 7},     {5, 5, 0, 6, 6},
    {6, 7, 0, 8, 6},      {8, 10, 1, 0, 6},     {11, 18, 1, 0, 7},   {19, 27, 1, 0, 6},
    {28, 40, 1, 0, 5},    {41, 49, 1, 0, 4},    {50, 56, 1, 0, 3},   {57, 57, 0, 59, 3},
    {58, 58, 0, 61, 3},   {59, 59, 0, 63, 3},   {60, 78, 5, 0, 3},   {79, 89, 6, 0, 3},
    {90, 100, 0, 95, 3},  {101, 111, 0, 100, 3}, {112, 122, 0, 102, 3}, {123, 130, 0, 104, 3},
};

std::vector<LevelConfig> BuildTable() {
    std::vector<LevelConfig> rows;
    rows.reserve(LevelChart::LevelCount);
    for (const Band& b : Bands)
        for (int level = b.First; level <= b.Last; ++level)
            rows.push_back({level, b.Fixed ? b.Fixed : level + b.Offset, b.SpaceTop});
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
    int spaceTop = 4;
    if (numberMonster >= 5 && numberMonster <= 28) spaceTop = 6;
    else if (numberMonster >= 29 && numberMonster <= 41) spaceTop = 5;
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
