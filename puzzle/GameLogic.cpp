/*
 * Runs one level either on a recorded rules session or, on a board laid by hand, by reacting to
 * the capsule's events. On the rules, Update and applyInput change the recorder first, and
 * followRules then turns the recorded changes into tile, capsule and score changes. importEdits
 * carries differences the other way, so every Apply or Advance has to be followed by followRules
 * before the next import, or a lagging tile would be taken for a hand edit. Both paths meet in
 * handleMatchedTiles for clearing and scoring, and in the two end routines. The ended flag keeps a
 * second end sequence from starting.
 */
#include "puzzle/GameLogic.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/GlobalGameManager.h"
#include "puzzle/PuzzleEvents.h"
#include "puzzle/ReplayStore.h"
#include "engine/core/Random.h"

#include <algorithm>
#include <cmath>

namespace Puzzle {
namespace {

// The rules' colour codes start at 1 while Rules::Colour starts at 0, so code 2 becomes colour 1.
// Code 0 (no colour) and codes above 3 give an empty string.
std::string ColourOf(uint8_t code) {
    return code >= 1 && code <= 3 ? std::string(Rules::ColourName(static_cast<Rules::Colour>(code - 1))) : std::string();
}

// The reverse of ColourOf; any value other than the three colours becomes 0.
uint8_t CodeOf(const std::string& value) {
    if (value == GameboardTile::Red) return 1;
    if (value == GameboardTile::Blue) return 2;
    if (value == GameboardTile::Yellow) return 3;
    return 0;
}

// RunStateOf finds its state by type, so the two replays need a struct each although the fields
// are the same.
struct PendingPlaybackState {
    std::optional<Rules::Replay> Replay;
};
struct LastGameState {
    std::optional<Rules::Replay> Replay;
};

}  // namespace

std::optional<Rules::Replay>& GameLogic::PendingPlayback() { return Engine::RunStateOf<PendingPlaybackState>().Replay; }
std::optional<Rules::Replay>& GameLogic::LastGame() { return Engine::RunStateOf<LastGameState>().Replay; }

const Rules::Recorder* CurrentGameRecord() {
    Engine::App* app = Engine::App::TryCurrent();
    const GameLogic* logic = app ? app->FindObjectOfType<GameLogic>() : nullptr;
    return logic ? logic->GameRecord() : nullptr;
}

// The batch size multiplies the whole sum, so larger batches pay more per tile: 3 halves and 1
// virus give 4 * (10 + 6) = 64, and 4 viruses give 4 * 40 = 160.
int32_t GameLogic::BatchScore(int halves, int viruses) {
    const int n = halves + viruses;
    return n * (10 * viruses + 2 * halves);
}

void GameLogic::Start() {
    if (GameboardDimensions.x % 2 != 0) Engine::Log::Error("Gameboard X Dimensions MUST Be an even number!");

    const int w = GameboardDimensions.x;
    const int h = GameboardDimensions.y + FreeZoneHeight;
    if (gameboardDrawer && layoutGrid) gameboardDrawer->DrawBackground(*layoutGrid, w, h, FreeZoneHeight);

    // The board has to exist before the capsule and the populator are initialised, because both
    // receive a plain pointer to it while this object keeps ownership.
    gameboardLogic = std::make_unique<GameboardLogic>();
    gameboardLogic->InitBoard(w, h, FreeZoneWidth, FreeZoneHeight);
    const size_t cells = static_cast<size_t>(std::max(0, w * h));
    scanBatch.reserve(cells);
    clearing.reserve(cells);

    if (pillManager) {
        pillManager->Init(layoutGrid, gameboardLogic.get());
        pillManager->OnPillEvent.Subscribe(
            [this](PILL_EVENT e, GameboardTile* head, GameboardTile* tail) { HandlePillEvents(e, head, tail); });
    }
    enemyPopulator = layoutGrid ? layoutGrid->GetGameObject().Get<EnemyPopulator>() : nullptr;
    if (enemyPopulator) enemyPopulator->Init(gameboardLogic.get(), layoutGrid);
    // A replay set directly on this object wins and leaves the pending one waiting. Taking the
    // pending one empties its slot, so the next scene does not play it again.
    if (!Playback) Playback = std::exchange(PendingPlayback(), std::nullopt);

    const LevelConfig* config = GameManager::Current();
    std::optional<LevelConfig> played;
    // A replay brings its own level, virus count and top space, so it does not depend on what
    // GameManager chose for the scene.
    if (Playback) played = LevelConfig{Playback->Level, Playback->Viruses, Playback->SpaceTop};
    else if (config) played = *config;
    GlobalGameManager& global = GlobalGameManager::Instance();
    global.Level = played ? played->Level : 0;
    global.Score = 0;
    if (!played) return;  // the scene is being replaced (no such level)
    if (enemyPopulator) {
        startRules(*played);
        return;
    }
    BeginLevel();
}

// Creates the session and ties the capsule and the populator to it. From here on recorder is set,
// which turns Update and applyInput on and makes HandlePillEvents return at once.
void GameLogic::startRules(const LevelConfig& config) {
    Rules::SessionConfig rules;
    if (Playback) {
        rules = Playback->Config();
    } else {
        // A match deals from its seed; single play draws one, so its replay can deal it again.
        if (const auto seed = GameContext::DealingSeed()) rules.Seed = *seed;
        else if (const auto pinned = GameContext::SinglePlaySeed(); pinned && !GameContext::IsChallenge()) rules.Seed = *pinned;
        else rules.Seed = static_cast<uint32_t>(Engine::Random::Range(0, 1 << 16)) << 16 |
                          static_cast<uint32_t>(Engine::Random::Range(0, 1 << 16));
        // The cast carries the bare number over, so Rules::Mode has to number its values as
        // GameDifficult does.
        rules.Difficulty = static_cast<Rules::Mode>(GameContext::GameMode());
        rules.Viruses = config.NumberEnemy;
        rules.SpaceTop = config.SpaceTop;
    }
    // The shape comes from the scene for a replay too, so that the session's cells match the board
    // built in Start.
    rules.Width = GameboardDimensions.x;
    rules.BodyHeight = GameboardDimensions.y;
    rules.NeckHeight = FreeZoneHeight;
    rules.NeckWidth = FreeZoneWidth;
    recorder.emplace(rules, config.Level);
    recorder->WatchChanges();
    if (pillManager) pillManager->RulesInput = [this](Rules::Input in) { return applyInput(in); };
    if (enemyPopulator) enemyPopulator->BeginFromRules();
    // The first preview, made with the session, shows while the viruses appear.
    if (const auto first = recorder->Game().Preview(); first && pillManager)
        pillManager->ShowPreview(ColourOf(first->HeadColour), ColourOf(first->TailColour));
    followRules();
}

// Returning before the clock is fed means that time spent paused is not made up later.
void GameLogic::Update(const Engine::FrameTime& t) {
    if (!recorder || ended) return;
    // A remote result stops the clock: the capsule in play still steers and locks, and the
    // next release ends the board (see followRules).
    const Puzzle::GameState state = GameManager::GameState();
    if (state == GameState::PAUSE || state == GameState::ENDGAME) return;
    // Edits go in before any step, so the rules advance on the board as it now lies.
    importEdits();
    const int speed = Playback ? std::clamp(PlaybackSpeed, 1, 16) : 1;
    // Seconds become whole nanoseconds, so 0.25 becomes 250000000. The speed below multiplies the
    // finished steps and not the frame time, so a faster replay still goes through every step.
    const int64_t frameNanos = std::llround(static_cast<double>(t.DeltaTime) * 1e9);
    int64_t steps = clock.Frame(frameNanos) * speed;
    // The clock has already consumed this frame, so a paused replay builds up no backlog. The
    // requested single steps replace its result, are not multiplied by the speed, and are used up
    // here.
    if (Playback && PlaybackPaused) steps = std::exchange(pendingSteps, 0);
    for (int64_t i = 0; i < steps && !ended; ++i) stepRules();
}

void GameLogic::StepPlayback(int steps) { pendingSteps += std::max(0, steps); }

// Returns true only if the rules accepted the press. During a replay the player's presses are
// refused, since they would change the recorded game.
bool GameLogic::applyInput(Rules::Input input) {
    if (!recorder || ended || Playback) return false;
    importEdits();
    if (!recorder->Apply(input)) {
        followRules();
        return false;
    }
    // Listeners hear of the input before followRules shows its consequences on the board.
    OnInputApplied.Raise(recorder->Inputs().back());
    followRules();
    return true;
}

// One step of the rules. In a replay, the inputs stamped with the current step are applied before
// the session advances.
void GameLogic::stepRules() {
    if (Playback) {
        const auto& inputs = Playback->Inputs;
        // With inputs at steps 5, 5 and 9 and the session at step 5, the first two are applied and
        // the index stops at the third. An input whose step has already passed is skipped without
        // being applied.
        while (nextPlaybackInput < inputs.size() && inputs[nextPlaybackInput].Step <= recorder->Game().StepNumber()) {
            if (inputs[nextPlaybackInput].Step == recorder->Game().StepNumber()) recorder->Apply(inputs[nextPlaybackInput].What);
            ++nextPlaybackInput;
            followRules();
        }
        // A replay ends where its game was left, finished or not.
        if (recorder->Game().StepNumber() >= Playback->EndStep && !recorder->Game().Ended()) {
            ended = true;
            return;
        }
    }
    recorder->Advance();
    followRules();
    OnRulesStep.Raise(recorder->Game());
}

void GameLogic::followCapsule() {
    if (!pillManager) return;
    const Rules::Session& game = recorder->Game();
    if (const auto c = game.InPlay()) {
        pillManager->FollowCapsule(*c);
        // The remaining steps become seconds: half of StepsPerSecond gives 0.5. A fall that is
        // already due counts as 0.
        const int64_t left = std::max<int64_t>(0, game.NextFallStep() - game.StepNumber());
        pillManager->SetNextDropTime(static_cast<float>(left) / static_cast<float>(Rules::StepsPerSecond));
    }
}

void GameLogic::followRules() {
    if (!recorder) return;
    for (Rules::Change& c : recorder->TakeChanges()) {
        // After the end, capsule and result changes are dropped, so no second end sequence starts,
        // but clears and falls still reach the tiles.
        if (ended && c.What != Rules::Change::Kind::Cleared && c.What != Rules::Change::Kind::Fell) continue;
        using K = Rules::Change::Kind;
        switch (c.What) {
            case K::Placed:
                if (enemyPopulator && !c.Cells.empty())
                    enemyPopulator->PlaceFromRules(c.Cells[0].X, c.Cells[0].Y, ColourOf(c.Colour));
                break;
            case K::Preview:
                if (pillManager) pillManager->ShowPreview(ColourOf(c.Colour), ColourOf(c.TailColour));
                break;
            case K::Released:
                // matchDecidedElsewhere sets ended itself, so the game is recorded here and no new
                // capsule enters.
                if (!Playback && matchDecidedElsewhere()) {
                    recordEnd();
                    break;
                }
                // The rules can release a capsule while the viruses are still appearing; the
                // remaining ones are placed first, so the board agrees with the session.
                if (enemyPopulator && !enemyPopulator->PlacementDone()) enemyPopulator->FinishFromRules();
                if (pillManager && !pillManager->ReleasePreview())
                    Engine::Log::Error("The capsule the rules released has no place on the board");
                followCapsule();
                break;
            case K::Dropped:
                followCapsule();
                if (pillManager) pillManager->RaiseDrop();
                break;
            case K::Locked:
                if (pillManager) pillManager->SettleCapsule();
                break;
            case K::Cleared: {
                scanBatch.clear();
                for (const Rules::GridPos p : c.Cells)
                    if (GameboardTile* t = gameboardLogic->GetAtXY(p.X, p.Y)) scanBatch.push_back(t);
                // The chain number comes from the rules here, while the score is worked out from
                // the tiles found on the board.
                chain = c.Chain;
                handleMatchedTiles(scanBatch);
                scanBatch.clear();
                break;
            }
            case K::Fell: {
                // Lift every falling tile first: each lands where another one left or in a free cell.
                scanBatch.clear();
                for (const Rules::GridPos p : c.Cells)
                    if (GameboardTile* t = gameboardLogic->ClearTileAtXY(p.X, p.Y)) scanBatch.push_back(t);
                // The lifted tile still knows its old cell, and one row down is y - 1. With tiles
                // at y 3 and 4 in one column, moving the upper one first without lifting would
                // fail, because SetAtXY refuses an occupied cell.
                for (GameboardTile* t : scanBatch) {
                    t->SetXY(t->GridXY.x, t->GridXY.y - 1);
                    gameboardLogic->SetAtXY(t->GridXY.x, t->GridXY.y, t);
                }
                scanBatch.clear();
                break;
            }
            case K::Won:
                if (!Playback && matchDecidedElsewhere()) {
                    recordEnd();
                    break;
                }
                // The flag is set and the game recorded before the routine starts, since the
                // routine sweeps the board.
                ended = true;
                recordEnd();
                StartRoutine(clearBoardAndStartNextLevel());
                break;
            case K::Lost:
                if (!Playback && matchDecidedElsewhere()) {
                    recordEnd();
                    break;
                }
                ended = true;
                if (enemyPopulator && !enemyPopulator->PlacementDone()) enemyPopulator->FinishFromRules();
                recordEnd();
                StartRoutine(startGameOver());
                break;
        }
    }
    // Needed even when the list was empty: a sideways move has no case above, and the time to the
    // next fall shrinks with every step.
    followCapsule();
}

// Keeps the game at most once. The flag is set before the event is raised, so a listener that
// calls KeepGame does not save it again. Replays and edited games are not kept, and LastGame is
// filled even when there is no folder to save to.
void GameLogic::recordEnd() {
    if (recorded || !recorder || Playback || recorder->Edited()) return;
    recorded = true;
    const Rules::Replay replay = recorder->Finish();
    LastGame() = replay;
    if (const auto folder = ReplayStore::GameFolder()) ReplayStore(*folder).Save(replay);
    OnGameRecorded.Raise(replay);
}

bool GameLogic::KeepGame() {
    recordEnd();
    return recorded;
}

void GameLogic::OnDestroy() {
    // A game left before its end is kept too, as far as it went.
    if (recorder && recorder->Game().StepNumber() > 0 && Engine::App::TryCurrent()) recordEnd();
}

// Callers check recorder first; the board exists by then because Start builds it before the rules
// begin.
void GameLogic::importEdits() {
    // A board laid by hand over the game (tests and tools do): the rules take it as it is.
    const Rules::Session& game = recorder->Game();
    GameboardLogic& board = *gameboardLogic;
    for (int y = 0; y < board.Height(); ++y)
        for (int x = 0; x < board.Width(); ++x) {
            if (!board.IsXYValid(x, y) || !game.IsCell(x, y)) continue;
            const GameboardTile* t = board.GetAtXY(x, y);
            Rules::CellView want;
            if (t) {
                want.Colour = CodeOf(t->TileValue);
                want.Virus = t->IsEnemy();
                // A partner counts only while the board still holds it at its own cell; otherwise
                // the half is single. For a half at (4, 7) with its partner at (5, 7), the offsets
                // are 1 and 0.
                if (const GameboardTile* p = t->RelatedTile(); p && !want.Virus && board.GetAtXY(p->GridXY) == p) {
                    want.PartnerDx = static_cast<int8_t>(p->GridXY.x - x);
                    want.PartnerDy = static_cast<int8_t>(p->GridXY.y - y);
                }
            }
            // Only differing cells are written, because a game edited from outside is no longer
            // offered or kept as a replay.
            if (!(game.CellAt(x, y) == want)) recorder->Put(x, y, want);
        }
}

void GameLogic::BeginLevel() {
    if (enemyPopulator) {
        // Subscribed before StartLevel, so a completion raised during that call is not missed.
        enemyPopulator->OnPopulateComplete.Subscribe([this] { handleBoardPopulated(); });
        enemyPopulator->StartLevel(GlobalGameManager::Instance().Level);
    }
    if (pillManager) pillManager->SpawnNextDropablePill();
}

void GameLogic::handleBoardPopulated() { dropNextPill(); }


// More than a query: when it returns true it has already ended the level and told the capsule, so
// callers have to stop there.
bool GameLogic::matchDecidedElsewhere() {
    // A remote result ended the online match: the board runs no end sequence of its own.
    if (!GameContext::IsChallenge() || GameManager::GameState() != GameState::ENDGAME) return false;
    ended = true;
    if (pillManager) pillManager->LevelOver();
    return true;
}

void GameLogic::dropNextPill() {
    if (!pillManager || ended || matchDecidedElsewhere()) return;
    if (!pillManager->DropNextPill()) {
        ended = true;
        StartRoutine(startGameOver());
    }
}

void GameLogic::HandlePillEvents(PILL_EVENT eventID, GameboardTile* headTile, GameboardTile* tailTile) {
    if (eventID != PILL_EVENT::SET || !gameboardLogic || !headTile || recorder) return;
    GameboardLogic& board = *gameboardLogic;
    // This is the board's own list, which the next query overwrites, so the tail is looked up and
    // the first batch handled before the tail's cell is queried. A tail inside the first batch
    // must not be queried again, as its tile is already gone.
    const auto& first = board.GetMatchedTilesAtXY(headTile->GridXY.x, headTile->GridXY.y);
    const bool tailInFirst = std::find(first.begin(), first.end(), tailTile) != first.end();
    chain = 1;
    bool cleared = handleMatchedTiles(first);
    if (!tailInFirst && tailTile)
        cleared = handleMatchedTiles(board.GetMatchedTilesAtXY(tailTile->GridXY.x, tailTile->GridXY.y)) || cleared;
    if (cleared) StartRoutine(CompressMatchSpawn());
    else spawnNextPillOrGotoNextLevel();
}

// A cell without a match yields a list holding just its own tile, which the size check turns away.
bool GameLogic::handleMatchedTiles(const std::vector<GameboardTile*>& tiles) {
    if (tiles.size() < 4 || !gameboardLogic) return false;
    // The list may be the board's own; keep a copy while tiles die.
    clearing.assign(tiles.begin(), tiles.end());
    int viruses = 0, halves = 0;
    ClearedBatch& batch = clearedBatch;
    batch.Cells.clear();
    for (GameboardTile* t : clearing) {
        // The cell's facts are copied before the tile dies, so listeners can work from the batch
        // instead of the tile.
        batch.Cells.push_back({t->GridXY.x, t->GridXY.y, t->TileValue, t->IsEnemy()});
        gameboardLogic->ClearTileAtXY(t->GridXY.x, t->GridXY.y);
        (t->IsEnemy() ? viruses : halves) += 1;
        t->Die();
    }
    clearing.clear();
    batch.Points = BatchScore(halves, viruses);
    // A batch cleared before any lock still has chain 0 and is reported as 1.
    batch.Chain = std::max(1, chain);
    GlobalGameManager::Instance().Score += batch.Points;
    PuzzleEvents::Play(PuzzleSound::Eat);
    PuzzleEvents::Cleared().Raise(batch);
    return true;
}

// Lets everything fall to rest, then scans the whole board, until a scan clears nothing. The
// lock's own clear is chain 1, so the first cascade is 2; the extra count from the last, empty
// scan is reset at the next lock.
Engine::Routine GameLogic::CompressMatchSpawn() {
    for (;;) {
        while (gameboardLogic->CompressBoard()) co_await Engine::Wait(CascadeStep);  // one row per step
        gameboardLogic->CollectAllRuns(scanBatch);
        ++chain;
        if (!handleMatchedTiles(scanBatch)) break;  // a clear starts a new cascade at once
    }
    scanBatch.clear();
    spawnNextPillOrGotoNextLevel();
}

bool GameLogic::areEnemiesRemaining() const { return gameboardLogic && gameboardLogic->AnyEnemy(); }

void GameLogic::spawnNextPillOrGotoNextLevel() {
    if (ended || matchDecidedElsewhere()) return;
    if (areEnemiesRemaining()) {
        dropNextPill();
    } else {
        ended = true;
        StartRoutine(clearBoardAndStartNextLevel());
    }
}

// Goes past handleMatchedTiles, so swept tiles add no score and raise no Cleared event.
void GameLogic::sweepBoard(bool isGameOver) {
    GameboardLogic& board = *gameboardLogic;
    for (int y = 0; y < board.Height(); ++y)
        for (int x = 0; x < board.Width(); ++x)
            if (GameboardTile* t = board.ClearTileAtXY(x, y)) t->Die(isGameOver);
}

// Loads no level itself: after the delay, the popup and OnLevelFinished hand over to whoever
// listens.
Engine::Routine GameLogic::clearBoardAndStartNextLevel() {
    pillManager->LevelOver();
    sweepBoard(false);  // the remaining halves explode without score
    PuzzleEvents::Play(PuzzleSound::StopAllMusic);
    PuzzleEvents::Play(PuzzleSound::Yeah);
    co_await Engine::Wait(WonDelay);
    if (Playback) {  // a replay shows no result popup and changes no record
        OnLevelFinished.Raise(LevelOutcome::Won);
        co_return;
    }
    PuzzleEvents::Show(GameContext::IsChallenge() ? PuzzlePopup::WinChallenge : PuzzlePopup::Win);
    OnLevelFinished.Raise(LevelOutcome::Won);
}

Engine::Routine GameLogic::startGameOver() {
    // Skipped for a replay, so watching a lost game does not mark the current run as over.
    if (!Playback) GlobalGameManager::Instance().SetGameOver();  // before anything explodes
    pillManager->LevelOver();
    sweepBoard(true);
    PuzzleEvents::Play(PuzzleSound::Explosion);
    co_await Engine::Wait(LostDelay);
    if (Playback) {
        OnLevelFinished.Raise(LevelOutcome::Lost);
        co_return;
    }
    if (GameContext::IsChallenge()) {
        PuzzleEvents::ChallengeLose().Raise();
        PuzzleEvents::Show(PuzzlePopup::LoseChallenge);
    } else {
        PuzzleEvents::Show(PuzzlePopup::Lose);
    }
    OnLevelFinished.Raise(LevelOutcome::Lost);
}

}  // namespace Puzzle
