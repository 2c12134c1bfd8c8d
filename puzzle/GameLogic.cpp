#include "puzzle/GameLogic.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/GlobalGameManager.h"
#include "puzzle/PuzzleEvents.h"

#include <algorithm>

namespace Puzzle {

int32_t GameLogic::BatchScore(int halves, int viruses) {
    const int n = halves + viruses;
    return n * (10 * viruses + 2 * halves);
}

void GameLogic::Start() {
    if (GameboardDimensions.x % 2 != 0) Engine::Log::Error("Gameboard X Dimensions MUST Be an even number!");

    const int w = GameboardDimensions.x;
    const int h = GameboardDimensions.y + FreeZoneHeight;
    if (gameboardDrawer && layoutGrid) gameboardDrawer->DrawBackground(*layoutGrid, w, h, FreeZoneHeight);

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
    if (enemyPopulator) {
        enemyPopulator->Init(gameboardLogic.get(), layoutGrid);
        enemyPopulator->OnPopulateComplete.Subscribe([this] { handleBoardPopulated(); });
    }

    const LevelConfig* config = GameManager::Current();
    GlobalGameManager& global = GlobalGameManager::Instance();
    global.Level = config ? config->Level : 0;
    global.Score = 0;
    if (!config) return;  // the scene is being replaced (no such level)
    BeginLevel();
}

void GameLogic::BeginLevel() {
    if (enemyPopulator) enemyPopulator->StartLevel(GlobalGameManager::Instance().Level);
    if (pillManager) pillManager->SpawnNextDropablePill();
}

void GameLogic::handleBoardPopulated() { dropNextPill(); }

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
    if (eventID != PILL_EVENT::SET || !gameboardLogic || !headTile) return;
    GameboardLogic& board = *gameboardLogic;
    const auto& first = board.GetMatchedTilesAtXY(headTile->GridXY.x, headTile->GridXY.y);
    const bool tailInFirst = std::find(first.begin(), first.end(), tailTile) != first.end();
    chain = 1;
    bool cleared = handleMatchedTiles(first);
    if (!tailInFirst && tailTile)
        cleared = handleMatchedTiles(board.GetMatchedTilesAtXY(tailTile->GridXY.x, tailTile->GridXY.y)) || cleared;
    if (cleared) StartRoutine(CompressMatchSpawn());
    else spawnNextPillOrGotoNextLevel();
}

bool GameLogic::handleMatchedTiles(const std::vector<GameboardTile*>& tiles) {
    if (tiles.size() < 4 || !gameboardLogic) return false;
    // The list may be the board's own; keep a copy while tiles die.
    clearing.assign(tiles.begin(), tiles.end());
    int viruses = 0, halves = 0;
    ClearedBatch& batch = clearedBatch;
    batch.Cells.clear();
    for (GameboardTile* t : clearing) {
        batch.Cells.push_back({t->GridXY.x, t->GridXY.y, t->TileValue, t->IsEnemy()});
        gameboardLogic->ClearTileAtXY(t->GridXY.x, t->GridXY.y);
        (t->IsEnemy() ? viruses : halves) += 1;
        t->Die();
    }
    clearing.clear();
    batch.Points = BatchScore(halves, viruses);
    batch.Chain = std::max(1, chain);
    GlobalGameManager::Instance().Score += batch.Points;
    PuzzleEvents::Play(PuzzleSound::Eat);
    PuzzleEvents::Cleared().Raise(batch);
    return true;
}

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

void GameLogic::sweepBoard(bool isGameOver) {
    GameboardLogic& board = *gameboardLogic;
    for (int y = 0; y < board.Height(); ++y)
        for (int x = 0; x < board.Width(); ++x)
            if (GameboardTile* t = board.ClearTileAtXY(x, y)) t->Die(isGameOver);
}

Engine::Routine GameLogic::clearBoardAndStartNextLevel() {
    pillManager->LevelOver();
    sweepBoard(false);  // the remaining halves explode without score
    PuzzleEvents::Play(PuzzleSound::StopAllMusic);
    PuzzleEvents::Play(PuzzleSound::Yeah);
    co_await Engine::Wait(WonDelay);
    PuzzleEvents::Show(GameContext::IsChallenge() ? PuzzlePopup::WinChallenge : PuzzlePopup::Win);
    OnLevelFinished.Raise(LevelOutcome::Won);
}

Engine::Routine GameLogic::startGameOver() {
    GlobalGameManager::Instance().SetGameOver();  // before anything explodes
    pillManager->LevelOver();
    sweepBoard(true);
    PuzzleEvents::Play(PuzzleSound::Explosion);
    co_await Engine::Wait(LostDelay);
    if (GameContext::IsChallenge()) {
        PuzzleEvents::ChallengeLose().Raise();
        PuzzleEvents::Show(PuzzlePopup::LoseChallenge);
    } else {
        PuzzleEvents::Show(PuzzlePopup::Lose);
    }
    OnLevelFinished.Raise(LevelOutcome::Lost);
}

}  // namespace Puzzle
