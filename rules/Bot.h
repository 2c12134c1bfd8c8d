// A player for the rules alone: for each capsule it tries every turn and column on a copy of the
// session, keeps the one that clears most and stacks least, and presses it out at a steady pace.
// For tests, benchmarks and the server's own checks of what a game can be.
#pragma once
#include "rules/Replay.h"

#include <cstdint>

namespace Rules {

class Bot {
public:
    // `gap`: steps between two presses (10 is 24 a second, within the pace bound).
    explicit Bot(int32_t gap = 10) : gapSteps(gap < 1 ? 1 : gap) {}
    // Plays until the game ends or `maxSteps` have passed.
    void Play(Recorder& game, int64_t maxSteps);

private:
    struct Plan {
        int Turns = 0;
        int Shift = 0;
    };
    Plan Choose(const Session& game) const;
    // Presses the plan out on `game` (a copy or the real one) until its capsule locks.
    template <class Game>
    void Press(Game& game, const Plan& plan, int64_t maxSteps) const;

    int32_t gapSteps;
};

}  // namespace Rules
