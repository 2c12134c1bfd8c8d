// Plays one level in the game scene: builds the board, wires the capsule and the virus
// populator, and reacts to two events only. Placement done: release the first capsule.
// Capsule locked: clear runs, let loose halves fall, clear again while new runs form, score
// each batch, then release the next capsule or end the level as won. A release that finds the
// entry blocked ends the level as lost.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "puzzle/EnemyPopulator.h"
#include "puzzle/GameboardLogic.h"
#include "puzzle/PillManager.h"
#include "puzzle/PuzzleEvents.h"
#include "services/framework/MonoBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Puzzle {

// Draws the backdrop behind the bottle (the presentation provides it).
class IGameBoardDrawer {
public:
    virtual ~IGameBoardDrawer() = default;
    virtual void DrawBackground(LayoutGrid& layoutGrid, int w, int h, int dropHeight) = 0;
};

enum class LevelOutcome : int32_t { Won, Lost };

class GameLogic : public Tavri::MonoBase {
public:
    static constexpr float CascadeStep = 0.1f;  // seconds between gravity steps
    static constexpr float WonDelay = 1.0f;     // cheer to popup
    static constexpr float LostDelay = 0.5f;    // explosion to popup

    PillManager* pillManager = nullptr;         // set up with the scene
    LayoutGrid* layoutGrid = nullptr;           // its object also carries the EnemyPopulator
    IGameBoardDrawer* gameboardDrawer = nullptr;
    GridCell GameboardDimensions{10, 20, 0};    // width, body height without the neck
    int32_t FreeZoneHeight = 2;
    int32_t FreeZoneWidth = 4;

    // Raised when the result popup opens: after the won or lost sequence has played.
    Engine::Event<LevelOutcome> OnLevelFinished;

    void BeginLevel();
    void HandlePillEvents(PILL_EVENT eventID, GameboardTile* headTile, GameboardTile* tailTile);
    // Clears a batch and scores it; false (nothing changed) for fewer than 4 tiles.
    bool handleMatchedTiles(const std::vector<GameboardTile*>& tiles);

    // Score of one batch: its size times 10 per virus plus 2 per capsule half.
    static int32_t BatchScore(int halves, int viruses);

    GameboardLogic* Board() { return gameboardLogic.get(); }
    EnemyPopulator* Populator() const { return enemyPopulator; }
    bool LevelEnded() const { return ended; }

protected:
    void Start() override;

private:
    void handleBoardPopulated();
    void dropNextPill();
    Engine::Routine CompressMatchSpawn();
    void spawnNextPillOrGotoNextLevel();
    bool areEnemiesRemaining() const;
    bool matchDecidedElsewhere();
    Engine::Routine clearBoardAndStartNextLevel();
    Engine::Routine startGameOver();
    void sweepBoard(bool isGameOver);

    std::unique_ptr<GameboardLogic> gameboardLogic;
    EnemyPopulator* enemyPopulator = nullptr;   // on the layout grid's object
    std::vector<GameboardTile*> scanBatch;      // reused by every cascade scan
    std::vector<GameboardTile*> clearing;       // the batch being cleared
    ClearedBatch clearedBatch;                  // told to the presentation, reused
    bool ended = false;
    int chain = 0;  // 1 for the clears of a lock, one more for each cascade after it
};

}  // namespace Puzzle
