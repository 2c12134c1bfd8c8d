#include "puzzle/GameboardLogic.h"

#include <algorithm>

namespace Puzzle {

void GameboardLogic::InitBoard(int inWidth, int inHheight, int inFzWidth, int inFzHeight) {
    width = std::max(0, inWidth);
    height = std::max(0, inHheight);
    FreeZoneWidth = inFzWidth;
    freeZoneHeight = inFzHeight;
    freeZoneLeft = width / 2 - FreeZoneWidth / 2;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    boardTiles.assign(cells, nullptr);
    cellMarks.assign(cells, 0);
    // A run or a gravity list never holds more than the board.
    workTileList.clear();
    workTileList.reserve(cells);
    allRunsTileList.clear();
    allRunsTileList.reserve(cells + 1);
}

bool GameboardLogic::SetAtXY(int x, int y, GameboardTile* inTile) {
    if (!IsXYValid(x, y)) return false;
    GameboardTile*& cell = boardTiles[Index(x, y)];
    if (cell) return false;
    cell = inTile;
    return true;
}

GameboardTile* GameboardLogic::ClearTileAtXY(int x, int y) {
    if (!IsXYValid(x, y)) return nullptr;
    GameboardTile* was = boardTiles[Index(x, y)];
    boardTiles[Index(x, y)] = nullptr;
    return was;
}

bool GameboardLogic::updateWorkTileList(int x, int y, const GameboardTile& checkTile) {
    GameboardTile* t = GetAtXY(x, y);
    if (!t || !t->IsMatch(checkTile)) return false;
    workTileList.push_back(t);
    return true;
}

void GameboardLogic::fillWorkTilesVertical(const GameboardTile& checkTile) {
    fillVertical(checkTile.GridXY.x, checkTile.GridXY.y, checkTile);
}

void GameboardLogic::fillWorkTilesHorizontal(const GameboardTile& checkTile) {
    fillHorizontal(checkTile.GridXY.x, checkTile.GridXY.y, checkTile);
}

void GameboardLogic::fillVertical(int x, int y, const GameboardTile& checkTile) {
    workTileList.clear();
    for (int yy = y + 1; updateWorkTileList(x, yy, checkTile); ++yy) {}
    for (int yy = y - 1; updateWorkTileList(x, yy, checkTile); --yy) {}
}

void GameboardLogic::fillHorizontal(int x, int y, const GameboardTile& checkTile) {
    workTileList.clear();
    for (int xx = x + 1; updateWorkTileList(xx, y, checkTile); ++xx) {}
    for (int xx = x - 1; updateWorkTileList(xx, y, checkTile); --xx) {}
}

const std::vector<GameboardTile*>& GameboardLogic::GetMatchedTilesAtXY(int x, int y) {
    allRunsTileList.clear();
    GameboardTile* checkTile = GetAtXY(x, y);
    if (!checkTile) return allRunsTileList;
    allRunsTileList.push_back(checkTile);
    fillVertical(x, y, *checkTile);
    if (workTileList.size() > 2) allRunsTileList.insert(allRunsTileList.end(), workTileList.begin(), workTileList.end());
    fillHorizontal(x, y, *checkTile);
    if (workTileList.size() > 2) allRunsTileList.insert(allRunsTileList.end(), workTileList.begin(), workTileList.end());
    workTileList.clear();
    return allRunsTileList;
}

bool GameboardLogic::CompressBoard() {
    workTileList.clear();
    std::fill(cellMarks.begin(), cellMarks.end(), uint8_t{0});
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            GameboardTile* t = boardTiles[Index(x, y)];
            if (!t || !t->CanCompress()) continue;
            const GameboardTile* partner = t->RelatedTile();
            if (partner) {
                const GridCell p = partner->GridXY;
                // The partner was listed if its cell was scanned already and holds it.
                if (IsXYValid(p) && boardTiles[Index(p.x, p.y)] == partner && cellMarks[Index(p.x, p.y)]) continue;
            }
            cellMarks[Index(x, y)] = 1;
            workTileList.push_back(t);
        }

    bool moved = false;
    for (GameboardTile* t : workTileList) {
        const int x = t->GridXY.x, y = t->GridXY.y;
        if (y <= 0 || !IsXYValid(x, y - 1) || GetAtXY(x, y - 1)) continue;
        GameboardTile* partner = t->RelatedTile();
        if (!partner) {
            boardTiles[Index(x, y)] = nullptr;
            boardTiles[Index(x, y - 1)] = t;
            t->SetXY(x, y - 1);
            moved = true;
            continue;
        }
        const int px = partner->GridXY.x, py = partner->GridXY.y;
        if (!IsXYValid(px, py - 1)) continue;
        GameboardTile* below = boardTiles[Index(px, py - 1)];
        if (below && below != t) continue;
        boardTiles[Index(x, y)] = nullptr;
        if (IsXYValid(px, py) && boardTiles[Index(px, py)] == partner) boardTiles[Index(px, py)] = nullptr;
        boardTiles[Index(x, y - 1)] = t;
        boardTiles[Index(px, py - 1)] = partner;
        t->SetXY(x, y - 1);
        partner->SetXY(px, py - 1);
        moved = true;
    }
    workTileList.clear();
    return moved;
}

void GameboardLogic::CollectAllRuns(std::vector<GameboardTile*>& out) {
    out.clear();
    std::fill(cellMarks.begin(), cellMarks.end(), uint8_t{0});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!boardTiles[Index(x, y)] || !IsXYValid(x, y)) continue;
            const auto& run = GetMatchedTilesAtXY(x, y);
            if (run.size() <= 3) continue;
            for (GameboardTile* t : run) {
                const GridCell c = t->GridXY;
                if (!IsXYValid(c)) continue;
                uint8_t& mark = cellMarks[Index(c.x, c.y)];
                if (mark) continue;
                mark = 1;
                out.push_back(t);
            }
        }
}

bool GameboardLogic::AnyEnemy() const {
    return std::any_of(boardTiles.begin(), boardTiles.end(), [](const GameboardTile* t) { return t && t->IsEnemy(); });
}

int GameboardLogic::CountTiles() const {
    return static_cast<int>(std::count_if(boardTiles.begin(), boardTiles.end(), [](const GameboardTile* t) { return t; }));
}

}  // namespace Puzzle
