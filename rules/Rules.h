// The rules' version: two games of the same version and seed deal the same bottle and
// capsules. Raise it whenever a change would make a recorded game play out differently.
#pragma once
#include <cstdint>

namespace Rules {

inline constexpr int32_t Version = 1;

}  // namespace Rules
