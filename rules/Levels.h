// The 130 single-play levels as the rules know them, so a level's replay can be held to the
// bottle that level really deals (a replay claiming level 130 with two viruses is no win of
// level 130). The game's own level table must agree (a test compares them).
#pragma once
#include "rules/Replay.h"

#include <cstdint>
#include <optional>

namespace Rules {

inline constexpr int32_t LevelCount = 130;

struct LevelRow {
    int32_t Level = 0;
    int32_t Viruses = 0;
    int32_t SpaceTop = 0;
    bool operator==(const LevelRow&) const = default;
};

// None outside 1 to 130.
std::optional<LevelRow> SingleLevel(int32_t level);

// The bottle a room of `viruses` deals (online and VS CPU): Challenge speed and the free rows
// its count gets. The game's room table must agree (a test compares them).
SessionConfig RaceBottle(uint32_t seed, int32_t viruses);

// A single-play win as its replay tells it, held to everything a ranking takes from it: a level
// of 1 to 130 of Easy, Normal or Hard with that level's bottle, won, and its inputs re-played
// to that win (VerifyReplay).
Verdict VerifyLevelWin(const Replay& replay);

}  // namespace Rules
