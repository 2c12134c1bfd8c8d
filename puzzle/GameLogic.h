// Plays one level in the game scene: builds the board, wires the capsule and the virus
// populator. In the game scene (a populator on the grid) the rules library plays the level on
// its fixed step: each frame's length becomes whole steps, the player's presses act at the step
// they land on, and the board, the capsule and the populator only follow the session's changes,
// so the game is recorded as a replay as it is played. A board laid by hand (no populator)
// plays by the rules below, which react to two events only. Placement done: release the first capsule.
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
#include "rules/Replay.h"
#include "services/framework/MonoBase.h"

#include <cstdint>
#include <memory>
#include <optional>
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

    // The game in progress as the rules play it; none on a board laid by hand or one edited
    // from outside the rules (then its inputs no longer tell the game).
    const Rules::Recorder* GameRecord() const { return recorder && !recorder->Edited() ? &*recorder : nullptr; }
    // Every input the rules applied, with its step, as it is applied.
    Engine::Event<const Rules::TimedInput&> OnInputApplied;
    // After every simulation step, with the session as it stands.
    Engine::Event<const Rules::Session&> OnRulesStep;
    // The finished game's replay, once the level is won or lost.
    Engine::Event<const Rules::Replay&> OnGameRecorded;

    // Plays this replay instead of the player: set before the scene starts (see PendingPlayback).
    std::optional<Rules::Replay> Playback;
    // A replay waiting for the next game scene; taken (and cleared) when its GameLogic starts.
    static std::optional<Rules::Replay>& PendingPlayback();
    // The replay of the last game played in this run (won, lost or left), for "Watch again".
    static std::optional<Rules::Replay>& LastGame();
    bool PlayingBack() const { return Playback.has_value(); }
    // Keeps the game as far as it went as the last game, now (a match decided elsewhere ends
    // it before its next capsule would); true once this scene's game is kept.
    bool KeepGame();
    // Playback controls: steps per step of time (1, 2, 4), paused, and single steps while paused.
    int PlaybackSpeed = 1;
    bool PlaybackPaused = false;
    void StepPlayback(int steps = 1);
    // The session being played back (or played); none before the level starts.
    const Rules::Session* PlaybackGame() const { return recorder ? &recorder->Game() : nullptr; }

    GameboardLogic* Board() { return gameboardLogic.get(); }
    EnemyPopulator* Populator() const { return enemyPopulator; }
    bool LevelEnded() const { return ended; }

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;
    void OnDestroy() override;

private:
    void startRules(const LevelConfig& config);
    bool applyInput(Rules::Input input);
    void stepRules();
    void followRules();
    void importEdits();
    void followCapsule();
    void recordEnd();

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

    std::optional<Rules::Recorder> recorder;   // the rules' game, when the rules play
    Rules::FixedStepClock clock;
    size_t nextPlaybackInput = 0;
    int64_t pendingSteps = 0;                   // single steps asked for while paused
    bool recorded = false;
};

// The game in progress in the running App's game scene, as the rules see it; none when no
// level is being played on the rules.
const Rules::Recorder* CurrentGameRecord();

}  // namespace Puzzle
