// Fills the bottle with the level's viruses at the start of a level, one every 0.1 s, in the
// lowest rows of the 16-row virus band, then reports that the board is ready.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "engine/core/Template.h"
#include "puzzle/GameboardLogic.h"
#include "puzzle/LevelChart.h"
#include "services/framework/MonoBase.h"

#include <string>

namespace Puzzle {

using EnemyPopulateEvent = Engine::Event<>;

class EnemyPopulator : public Tavri::MonoBase {
public:
    static constexpr int BandRows = 16;
    static constexpr float PlaceInterval = 0.1f;

    EnemyPopulateEvent OnPopulateComplete;  // once per placement, 0.1 s after the last virus
    Engine::Template EnemyTemplate;         // one virus
    GameboardLogic* gameboard = nullptr;    // not owned
    LayoutGrid* gameGrid = nullptr;         // not owned

    void Init(GameboardLogic* inGameboard, LayoutGrid* inBoardGrid);
    // Places the current level's viruses (the game scene's configuration).
    void StartLevel(int level);
    // Places the viruses of this configuration.
    void StartLevel(const LevelConfig& config);
    Engine::Routine populateBoard(int level);
    Engine::Routine populateBoard(LevelConfig config);

    // How many viruses a placement of this configuration puts on the board: the level's count,
    // cut to 90% of the band's cells and to the free cells the band really has, so that
    // placement always ends.
    static int CountToPlace(const GameboardLogic& board, const LevelConfig& config);

    // The viruses placed so far, "x,y,c" each (c the colour's letter) in placing order: the
    // board's first state, for comparing two boards of one seed.
    const std::string& Placed() const { return placed; }

    // While the rules place the viruses: the board follows them one by one.
    void BeginFromRules();
    void PlaceFromRules(int x, int y, const std::string& colour);
    void FinishFromRules();
    bool PlacementDone() const { return done; }

private:
    std::string placed;
    bool done = false;
};

}  // namespace Puzzle
