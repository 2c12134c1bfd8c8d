/*
 * Plays by trial: Play passes each falling capsule to Choose, which presses candidate plans out on
 * copies of the session and scores them, then Press repeats the best one on the recorder. Both go
 * through the same Press template with the same gaps, so a trial moves as the real capsule will.
 */
#include "rules/Bot.h"

#include "rules/Placement.h"

#include <limits>

namespace Rules {
namespace {

// Both sessions and recorders take presses and steps; the copy needs no record.
struct Bare {
    Session& S;
    bool Apply(Input i) { return S.Apply(i); }
    void Advance() {
        if (!S.Ended()) S.Advance();
    }
    const Session& Game() const { return S; }
};

}  // namespace

template <class Game>
void Bot::Press(Game& game, const Plan& plan, int64_t maxSteps) const {
    // The count rises when this capsule locks, which tells it from the next one even if that is
    // already falling.
    const uint32_t capsule = game.Game().CapsulesLocked();
    auto wait = [&] {
        for (int i = 0; i < gapSteps && game.Game().StepNumber() < maxSteps; ++i) game.Advance();
    };
    auto locked = [&] {
        return game.Game().Ended() || game.Game().CurrentPhase() != Phase::Falling ||
               game.Game().CapsulesLocked() != capsule;
    };
    // Out of the neck first: only there is the whole width open.
    for (int d = 0; d < 2 && !locked(); ++d) {
        game.Apply(Input::Down);
        wait();
    }
    for (int t = 0; t < plan.Turns && !locked(); ++t) {
        game.Apply(Input::RotateCw);
        wait();
    }
    const Input side = plan.Shift < 0 ? Input::Left : Input::Right;
    for (int m = 0; m < (plan.Shift < 0 ? -plan.Shift : plan.Shift) && !locked(); ++m) {
        // A refused sideways press means the way is blocked, so the rest of the shift is given up
        // and the capsule drops here.
        if (!game.Apply(side)) break;
        wait();
    }
    while (!locked() && game.Game().StepNumber() < maxSteps) {
        game.Apply(Input::Down);
        wait();
    }
}

Bot::Plan Bot::Choose(const Session& game) const {
    Plan best;
    int64_t bestValue = std::numeric_limits<int64_t>::min();
    // At a width of 8 the shifts run from -4 to 4, which makes 4 * 9 = 36 trials.
    for (int turns = 0; turns < 4; ++turns)
        for (int shift = -game.Width() / 2; shift <= game.Width() / 2; ++shift) {
            Session copy = game;
            Bare bare{copy};
            const Plan plan{turns, shift};
            Press(bare, plan, copy.StepNumber() + StepsPerSecond * 30);
            // Let the cascade settle before judging.
            for (int i = 0; i < StepsPerSecond * 3 && copy.CurrentPhase() == Phase::Cascade; ++i) copy.Advance();
            const auto judged = JudgePlacement(game, copy);
            // No value means the plan loses; if every plan does, the default of no turn and no
            // shift is returned.
            if (!judged) continue;
            const int64_t value = *judged;
            // Strictly greater, so the first of equal plans stays and the choice is repeatable.
            if (value > bestValue) {
                bestValue = value;
                best = plan;
            }
        }
    return best;
}

void Bot::Play(Recorder& game, int64_t maxSteps) {
    while (!game.Game().Ended() && game.Game().StepNumber() < maxSteps) {
        if (game.Game().CurrentPhase() != Phase::Falling) {
            game.Advance();
            continue;
        }
        const Plan plan = Choose(game.Game());
        Press(game, plan, maxSteps);
    }
}

}  // namespace Rules
