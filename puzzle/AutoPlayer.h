// A small bot that plays the capsule like a player would: it sees the bottle and the capsule in
// play, searches every resting place the capsule can reach by moves, turns and soft drops,
// scores each by a simple evaluation (clears, matching colours beneath, holes, height) and
// steers there one input per frame through IGameTileMover only.
#pragma once
#include "puzzle/GameLogic.h"
#include "puzzle/PillManager.h"
#include "services/framework/MonoBase.h"

#include <cstdint>
#include <vector>

namespace Puzzle {

class AutoPlayer : public Tavri::MonoBase {
public:
    enum class Action : uint8_t { Left, Right, Down, RotateCW, RotateCCW };

    // Taken from the same object at start when not set: the mover, and what the player sees.
    IGameTileMover* tileMover = nullptr;
    PillManager* pillManager = nullptr;
    GameLogic* gameLogic = nullptr;
    int FramesPerAction = 1;  // inputs are spaced like a quick player's
    // Fewest simulation steps between two inputs on the rules: the replay bound's pace.
    static constexpr int64_t StepsPerAction = Rules::StepsPerSecond / Rules::MaxPressesPerSecond;

    // The inputs from the capsule's current place to its chosen resting place, the last one
    // being the soft drop that locks it. Empty when no capsule is in play.
    const std::vector<Action>& Plan() const { return plan; }
    int Replans() const { return replans; }

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    // Two halves: P is the capsule's head at release, Q its partner; o says how they lie.
    struct PillState {
        GridCell P, Q;
    };
    // The bottle as the bot sees it: a colour code per cell (0 empty), viruses, and each
    // capsule half's partner cell (-1 for none).
    struct Bottle {
        std::vector<int8_t> Colours;
        std::vector<uint8_t> Enemies;
        std::vector<int16_t> Partners;
    };
    // One breadth-first search over the capsule's places on `sim`.
    struct Search {
        std::vector<int> Parent;  // -2 unseen, -1 the start
        std::vector<Action> How;
        std::vector<PillState> States;
        std::vector<int> Queue;
        std::vector<int> Resting;  // states where a soft drop locks the capsule
    };
    bool replan(const GameboardLogic& board, PillState from, const std::string& colourP, const std::string& colourQ);
    void search(Search& into, PillState from);
    int evaluate(PillState at, int8_t colourP, int8_t colourQ);
    // The bottle after the capsule locks at `at`: runs of four cleared, loose halves fallen,
    // until nothing moves.
    void settle(PillState at, int8_t colourP, int8_t colourQ);
    // What the capsule after this one could make of the bottle after `at`, over the colour
    // pairs it may come in.
    int lookAhead(PillState at, int8_t colourP, int8_t colourQ);
    bool step(PillState s, Action a, PillState& out) const;
    bool isFree(GridCell c) const;
    int stateIndex(PillState s) const;
    bool readState(PillState& out) const;

    std::vector<Action> plan;
    size_t nextAction = 0;
    PillState expected{};
    GameboardTile* tileP = nullptr;  // the capsule being steered; forgotten when it locks
    GameboardTile* tileQ = nullptr;
    bool subscribed = false;
    int cooldown = 0;
    int replans = 0;

    // Scratch of the search, kept between plans.
    int width = 0, height = 0;
    std::vector<uint8_t> valid;  // cells inside the bottle
    Bottle sim;                  // the bottle being searched
    Bottle saved;
    Search first, second;
    std::vector<uint8_t> marks;
};

}  // namespace Puzzle
