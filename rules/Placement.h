// How the rules' players judge where a capsule went: the board after it (and its cascade)
// against the board before. Shared by the test bot and the computer rival so both weigh a
// bottle alike.
#pragma once
#include "rules/Session.h"

#include <cstdint>
#include <optional>

namespace Rules {

// Higher is better: viruses cleared count most, then score, a low stack, few holes and colours
// lined up; a won bottle beats everything. None when the placement lost the game.
std::optional<int64_t> JudgePlacement(const Session& before, const Session& after);

// The rival's closer look, column by column: a tile of another colour on a virus or a run buries
// it, one of its own colour builds toward the four that clear it; high columns, and most of all
// a high entry, are a danger. None when the placement lost the game.
std::optional<int64_t> JudgeBottle(const Session& before, const Session& after);

}  // namespace Rules
