/*
 * Fills the bottle with viruses in one of two ways: a timed routine draws the cells itself, or a
 * caller places them one at a time between a begin and a finish call. Both put tiles on the same
 * board, add to the same placement text and raise the same completion event, so a listener need
 * not know which way was used.
 */
#include "puzzle/EnemyPopulator.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "rules/BottleDraw.h"

#include <algorithm>
#include <optional>
#include <string>

namespace Puzzle {
namespace {
// Viruses may stand in rows 0 up to this value, exclusive: a SpaceTop of 6 gives 16 - 6 = 10, so y
// runs from 0 to 9.
int BandTop(const LevelConfig& config) {
    return EnemyPopulator::BandRows - std::clamp(config.SpaceTop, 0, EnemyPopulator::BandRows);
}
}  // namespace

void EnemyPopulator::Init(GameboardLogic* inGameboard, LayoutGrid* inBoardGrid) {
    gameboard = inGameboard;
    gameGrid = inBoardGrid;
}

int EnemyPopulator::CountToPlace(const GameboardLogic& board, const LevelConfig& config) {
    const int cap = static_cast<int>(static_cast<float>(board.Width()) * static_cast<float>(BandRows) * 0.9f);
    int freeCells = 0;
    for (int y = 0; y < BandTop(config); ++y)
        for (int x = 0; x < board.Width(); ++x) freeCells += board.IsXYValid(x, y) && !board.GetAtXY(x, y);
    const int wanted = std::max(0, config.NumberEnemy);
    // For 8 columns the cap is 8 * 16 * 0.9, cut to 115. With a SpaceTop of 10 at most 48 cells
    // are free, so a wanted 60 becomes 48.
    const int count = std::min({wanted, cap, freeCells});
    if (count < wanted)
        Engine::Log::Warning("Virus count " + std::to_string(wanted) + " cut to " + std::to_string(count) +
                             " to fit the bottle");
    return count;
}

void EnemyPopulator::BeginFromRules() {
    placed.clear();
    done = false;
}

void EnemyPopulator::PlaceFromRules(int x, int y, const std::string& colour) {
    // An invalid or taken cell is skipped and leaves no entry in `placed`, so an existing tile is
    // not overwritten.
    if (!gameboard || !gameboard->IsXYValid(x, y) || gameboard->GetAtXY(x, y)) return;
    Engine::GameObject* parent = gameGrid ? gameGrid->gameObject() : gameObject();
    Engine::GameObject& go = GetApp().Instantiate(EnemyTemplate, parent);
    auto* tile = go.Get<GameboardTile>();
    if (!tile) tile = &go.Add<GameboardTile>();
    tile->Init({x, y, 0}, gameGrid, parent, true);
    tile->TileValue = colour;
    tile->UpdateDisplay();
    gameboard->SetAtXY(x, y, tile);
    placed += std::to_string(x) + "," + std::to_string(y) + "," + (colour.empty() ? '?' : colour[0]) + ";";
}

void EnemyPopulator::FinishFromRules() {
    // Set before the event, so a listener that asks PlacementDone already gets true.
    done = true;
    OnPopulateComplete.Raise();
}

void EnemyPopulator::StartLevel(int level) { StartRoutine(populateBoard(level)); }
void EnemyPopulator::StartLevel(const LevelConfig& config) { StartRoutine(populateBoard(config)); }

Engine::Routine EnemyPopulator::populateBoard(int /*level*/) {
    const LevelConfig* current = GameManager::Current();
    co_await populateBoard(current ? *current : LevelConfig{});
}

// The configuration is taken by value because the routine outlives the call that made it: after a
// wait, a reference to the caller's object could dangle.
Engine::Routine EnemyPopulator::populateBoard(LevelConfig config) {
    if (!gameboard) co_return;
    const int count = CountToPlace(*gameboard, config);
    const int rows = BandTop(config);
    Engine::GameObject* parent = gameGrid ? gameGrid->gameObject() : gameObject();
    // A dealt bottle draws from the seed's own stream, the same on both boards of a match.
    std::optional<Rules::VirusDraw> dealt;
    if (const auto seed = GameContext::DealingSeed()) dealt.emplace(*seed);
    placed.clear();
    for (int done = 0; done < count;) {
        // Taken cells are drawn again, which can end because `count` is no more than the free
        // cells. Rejected draws advance the stream too, and a dealt colour is drawn only after its
        // cell is accepted, so another order would give a seed a different bottle.
        const Rules::CellDraw cell = dealt ? dealt->NextCell(gameboard->Width(), rows)
                                           : Rules::CellDraw{Engine::Random::Range(0, gameboard->Width()),
                                                             Engine::Random::Range(0, rows)};
        const int x = cell.X, y = cell.Y;
        if (!gameboard->IsXYValid(x, y) || gameboard->GetAtXY(x, y)) continue;  // draw again at once
        Engine::GameObject& go = GetApp().Instantiate(EnemyTemplate, parent);
        auto* tile = go.Get<GameboardTile>();
        if (!tile) tile = &go.Add<GameboardTile>();
        tile->Init({x, y, 0}, gameGrid, parent, true);
        if (dealt) tile->TileValue = std::string(Rules::ColourName(dealt->NextColour()));
        tile->UpdateDisplay();
        gameboard->SetAtXY(x, y, tile);
        ++done;
        const char letter = tile->TileValue.empty() ? '?' : tile->TileValue[0];
        placed += std::to_string(x) + "," + std::to_string(y) + "," + letter + ";";
        // The wait follows the last virus too, so 10 viruses take about 1 s. A count of 0 raises
        // the event without waiting.
        co_await Engine::Wait(PlaceInterval);
    }
    OnPopulateComplete.Raise();
}

}  // namespace Puzzle
