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
    bool replan(const GameboardLogic& board, PillState from, const std::string& colourP, const std::string& colourQ);
    int evaluate(const GameboardLogic& board, PillState at, int8_t colourP, int8_t colourQ);
    bool step(const GameboardLogic& board, PillState s, Action a, PillState& out) const;
    int stateIndex(const GameboardLogic& board, PillState s) const;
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
    std::vector<int> parent;
    std::vector<Action> parentAction;
    std::vector<PillState> states;
    std::vector<int> queue;
    std::vector<int8_t> colours;  // simulated board: 0 empty, 1..3 colour
    std::vector<uint8_t> enemies;
};

}  // namespace Puzzle
