// A whole match of about three minutes, both sides: two players race one seeded bottle of 50
// viruses, the quicker presser (every 40 steps) tops out after 181.8 s, and the other (every 50)
// is still playing then; its side ends where the match did. Both benches of a match's cost
// re-play this one.
#pragma once
#include "rules/Bot.h"
#include "rules/Levels.h"
#include "rules/Replay.h"

namespace BenchMatch {

struct Sides {
    Rules::Replay Loser, Winner;
};

inline Sides ThreeMinuteMatch(uint32_t seed = 4) {
    const Rules::SessionConfig config = Rules::RaceBottle(seed, 50);
    Sides s;
    Rules::Recorder loser(config, 0);
    Rules::Bot(40).Play(loser, int64_t{Rules::StepsPerSecond} * 400);
    s.Loser = loser.Finish();
    Rules::Recorder winner(config, 0);
    Rules::Bot(50).Play(winner, s.Loser.EndStep);
    s.Winner = winner.Finish();
    return s;
}

}  // namespace BenchMatch
