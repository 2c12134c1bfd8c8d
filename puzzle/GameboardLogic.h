// The bottle's grid of settled tiles: what lies in a cell, placing and removing, the runs of
// one colour through a cell and one gravity step for loose capsule halves. No timing, scoring
// or input. Queries reuse the board's own lists, so they allocate nothing once warmed up.
#pragma once
#include "puzzle/GameboardTile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Puzzle {

class GameboardLogic {
public:
    void InitBoard(int inWidth, int inHheight, int inFzWidth, int inFzHeight);

    int Width() const { return width; }
    int Height() const { return height; }
    int FreeZoneHeight() const { return freeZoneHeight; }
    int FreeZoneLeft() const { return freeZoneLeft; }
    int FreeZoneWidth = 0;

    // Inside the bottle shape: the full-width body, then the neck columns in the top rows.
    bool IsXYValid(int x, int y) const {
        if (y < height - freeZoneHeight) return x >= 0 && x < width && y >= 0;
        return x >= freeZoneLeft && x < freeZoneLeft + FreeZoneWidth && y >= 0 && y < height;
    }
    bool IsXYValid(GridCell xy) const { return IsXYValid(xy.x, xy.y); }
    // None for an empty or invalid cell.
    GameboardTile* GetAtXY(int x, int y) const { return IsXYValid(x, y) ? boardTiles[Index(x, y)] : nullptr; }
    GameboardTile* GetAtXY(GridCell xy) const { return GetAtXY(xy.x, xy.y); }
    // Stores only into a valid, empty cell.
    bool SetAtXY(int x, int y, GameboardTile* inTile);
    // Empties the cell and returns what was there; the tile itself is untouched.
    GameboardTile* ClearTileAtXY(int x, int y);

    // The tiles that clear together with the tile in that cell: the tile alone (no match), or
    // the tile followed by its vertical run (up, then down) and/or horizontal run (right, then
    // left) when a run is at least 4 long. The list is the board's own; the next query
    // overwrites it.
    const std::vector<GameboardTile*>& GetMatchedTilesAtXY(int x, int y);
    // One gravity step for every loose capsule half; true if anything moved.
    bool CompressBoard();
    // The cascade scan: every tile of a run of 4 or more anywhere on the board, each once, in
    // scan order (rows from the bottom, columns from the left). Fills `out`.
    void CollectAllRuns(std::vector<GameboardTile*>& out);
    // Whether any cell holds a virus.
    bool AnyEnemy() const;
    int CountTiles() const;

    // Steps of the match search.
    bool updateWorkTileList(int x, int y, const GameboardTile& checkTile);
    void fillWorkTilesVertical(const GameboardTile& checkTile);
    void fillWorkTilesHorizontal(const GameboardTile& checkTile);

private:
    int Index(int x, int y) const { return y * width + x; }
    void fillVertical(int x, int y, const GameboardTile& checkTile);
    void fillHorizontal(int x, int y, const GameboardTile& checkTile);

    std::vector<GameboardTile*> boardTiles;  // width x height, row-major; none = empty
    int width = 0;
    int height = 0;
    int freeZoneHeight = 0;
    int freeZoneLeft = 0;
    std::vector<GameboardTile*> workTileList;
    std::vector<GameboardTile*> allRunsTileList;
    uint8_t colourCode(const std::string& value);

    std::vector<uint8_t> cellMarks;  // scratch: "already listed" per cell
    std::vector<uint8_t> cellCodes;  // scratch of the scan: colour code per cell, 0 empty
    std::vector<uint8_t> runUp, runRight;  // scratch of the scan: a run of four starts here
    std::vector<uint8_t> rowFits;          // 1 where four cells to the right stay in the row
    std::vector<int> scanQueue;      // scratch of the scan: cells in runs, in scan order
    std::vector<const std::string*> otherColours;  // colours beyond the three, this scan
};

}  // namespace Puzzle
