/*
 * Keeps settled tiles in a row-major array and answers match and gravity queries on it. A match
 * query walks outwards from one cell, while the full scan first narrows the board to candidate
 * cells by comparing small colour codes and then runs that same query on each. Gravity lists the
 * loose pieces before it moves them one row. The work list and cell marks are shared scratch, so a
 * result must be used or copied before the next call. Each tile's GridXY has to agree with its
 * cell, because runs and falls start from it.
 */
#include "puzzle/GameboardLogic.h"

#include <algorithm>
#include <cstring>

namespace Puzzle {

void GameboardLogic::InitBoard(int inWidth, int inHheight, int inFzWidth, int inFzHeight) {
    width = std::max(0, inWidth);
    height = std::max(0, inHheight);
    FreeZoneWidth = inFzWidth;
    freeZoneHeight = inFzHeight;
    // Centres the neck: width 10 with a neck of 4 gives 5 - 2 = 3, so columns 3 to 6 stay open in
    // the top rows.
    freeZoneLeft = width / 2 - FreeZoneWidth / 2;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    boardTiles.assign(cells, nullptr);
    cellMarks.assign(cells, 0);
    cellCodes.assign(cells, 0);
    runUp.assign(cells, 0);
    runRight.assign(cells, 0);
    rowFits.assign(cells, 0);
    // At width 10, columns 0 to 6 get 1, since 6 + 3 is still inside the row. With width 0 there
    // are no cells, so the modulo is not reached.
    for (size_t i = 0; i < cells; ++i) rowFits[i] = static_cast<int>(i % static_cast<size_t>(width)) + 3 < width;
    scanQueue.clear();
    scanQueue.reserve(cells);
    otherColours.reserve(8);
    // A run or a gravity list never holds more than the board.
    workTileList.clear();
    workTileList.reserve(cells);
    allRunsTileList.clear();
    allRunsTileList.reserve(cells + 1);
}

// Leaves the tile's GridXY alone; the caller has to set it to the same cell.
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

// A wall, an empty cell or another colour returns false, which is what ends the loops in the fill
// methods.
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

// The start tile is not listed, so a run of four yields three entries here.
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
    // More than two neighbours plus the start tile make at least four. The vertical run must be
    // copied out before fillHorizontal clears the shared list. A cross of two runs of four gives 1
    // + 3 + 3 = 7 tiles, with the shared one counted once.
    if (workTileList.size() > 2) allRunsTileList.insert(allRunsTileList.end(), workTileList.begin(), workTileList.end());
    fillHorizontal(x, y, *checkTile);
    if (workTileList.size() > 2) allRunsTileList.insert(allRunsTileList.end(), workTileList.begin(), workTileList.end());
    workTileList.clear();
    return allRunsTileList;
}

bool GameboardLogic::CompressBoard() {
    workTileList.clear();
    std::fill(cellMarks.begin(), cellMarks.end(), uint8_t{0});
    // Columns are read from the bottom up, so a lower piece moves first and frees the cell for the
    // one above: singles at rows 3 and 4 over an empty row 2 end at 2 and 3 in the same step. A
    // joined capsule is listed once, by its lower or left half.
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
        // In an upright capsule the cell below the partner holds t itself, which is about to move,
        // so it does not block. For a flat capsule, a loose tile under the right half may not have
        // moved yet; the capsule then waits for the next step.
        if (below && below != t) continue;
        // Both old cells are emptied before either new one is written. In an upright capsule the
        // partner moves into t's old cell, and clearing that cell afterwards would lose it.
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

uint8_t GameboardLogic::colourCode(const std::string& value) {
    // The three colours without a call; any other string matches only an equal string.
    switch (value.size()) {
        case 3:
            if (std::memcmp(value.data(), "red", 3) == 0) return 1;
            break;
        case 4:
            if (std::memcmp(value.data(), "blue", 4) == 0) return 2;
            break;
        case 6:
            if (std::memcmp(value.data(), "yellow", 6) == 0) return 3;
            break;
        default: break;
    }
    for (size_t i = 0; i < otherColours.size(); ++i)
        if (*otherColours[i] == value) return static_cast<uint8_t>(4 + i);
    // Codes must fit a byte, so colours beyond the first 250 extras share 255. That can only add
    // candidates, because the full query compares the tiles again.
    if (otherColours.size() >= 250) return 255;
    // Keeps a pointer to the tile's own string, valid only while no tile dies; the list is emptied
    // at the start of each scan.
    otherColours.push_back(&value);
    return static_cast<uint8_t>(4 + otherColours.size() - 1);
}

void GameboardLogic::CollectAllRuns(std::vector<GameboardTile*>& out) {
    out.clear();
    // Find the cells that lie in a run of four or more from colour codes, four cells at a time
    // up and to the right; only those cells need the full query, which gives the list its order.
    otherColours.clear();
    // Locals and restrict: the byte stores below must not make the compiler reload members.
    const int w = width;
    const int n = width * height;
    GameboardTile* const* tiles = boardTiles.data();
    uint8_t* __restrict c = cellCodes.data();
    uint8_t* __restrict up = runUp.data();
    uint8_t* __restrict right = runRight.data();
    uint8_t* __restrict marks = cellMarks.data();
    for (int i = 0; i < n; ++i) {
        const GameboardTile* t = tiles[i];
        uint8_t code = 0;
        if (t) {
            const std::string& v = t->TileValue;
            const size_t len = v.size();
            if (len == 3 && std::memcmp(v.data(), "red", 3) == 0) code = 1;
            else if (len == 4 && std::memcmp(v.data(), "blue", 4) == 0) code = 2;
            else if (len == 6 && std::memcmp(v.data(), "yellow", 6) == 0) code = 3;
            else code = colourCode(v);
        }
        c[i] = code;
        marks[i] = 0;
    }
    // A run of four starts at i going up, or going right; no branches, so this vectorises.
    uint8_t any = 0;
    // The bound stops three rows below the top: with 10 x 22 cells, i stays under 190, so the last
    // start row is 18 and its run reaches row 21.
    for (int i = 0; i + 3 * w < n; ++i) {
        const uint8_t k = c[i];
        const uint8_t f =
            static_cast<uint8_t>((k != 0) & (c[i + w] == k) & (c[i + 2 * w] == k) & (c[i + 3 * w] == k));
        up[i] = f;
        any |= f;
    }
    const uint8_t* __restrict fits = rowFits.data();
    for (int i = 0; i + 3 < n; ++i) {
        const uint8_t k = c[i];
        // Without fits, a start at column 7 of 10 would join columns 7 to 9 with column 0 of the
        // next row.
        const uint8_t f = static_cast<uint8_t>(fits[i] & (k != 0) & (c[i + 1] == k) & (c[i + 2] == k) & (c[i + 3] == k));
        right[i] = f;
        any |= f;
    }
    if (!any) return;
    // Overlapping starts cover longer runs: a run of five has two starts, which together mark all
    // five cells.
    for (int i = 0; i + 3 * w < n; ++i)
        if (up[i])
            for (int k = 0; k < 4; ++k) marks[i + k * w] = 1;
    for (int i = 0; i + 3 < n; ++i)
        if (right[i])
            for (int k = 0; k < 4; ++k) marks[i + k] = 1;

    // The marks now mean "already collected".
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!cellMarks[static_cast<size_t>(Index(x, y))]) continue;
            // The candidates are saved as indices because the marks are about to be reset and
            // reused to drop duplicates.
            scanQueue.push_back(Index(x, y));
        }
    std::fill(cellMarks.begin(), cellMarks.end(), uint8_t{0});
    for (int i : scanQueue) {
        const auto& run = GetMatchedTilesAtXY(i % width, i / width);
        if (run.size() <= 3) continue;
        for (GameboardTile* t : run) {
            const GridCell at = t->GridXY;
            if (!IsXYValid(at)) continue;
            uint8_t& mark = cellMarks[static_cast<size_t>(Index(at.x, at.y))];
            // A run is found again from each of its cells; only the first visit adds its tiles, so
            // a run of four costs four queries but gives four entries.
            if (mark) continue;
            mark = 1;
            out.push_back(t);
        }
    }
    scanQueue.clear();
}

bool GameboardLogic::AnyEnemy() const {
    return std::any_of(boardTiles.begin(), boardTiles.end(), [](const GameboardTile* t) { return t && t->IsEnemy(); });
}

// A whole capsule counts as two, since each half fills its own cell.
int GameboardLogic::CountTiles() const {
    return static_cast<int>(std::count_if(boardTiles.begin(), boardTiles.end(), [](const GameboardTile* t) { return t; }));
}

}  // namespace Puzzle
