// Maps the board's integer cells to world positions. It sits on the board's scene object;
// tiles are parented under that object, so moving the object moves the whole bottle.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>

namespace Puzzle {

// A cell of the board: x the column from the left, y the row from the bottom; z is carried
// along unchanged for the layout grid.
struct GridCell {
    int32_t x = 0, y = 0, z = 0;
    constexpr GridCell operator+(GridCell o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr bool operator==(const GridCell&) const = default;
};

class LayoutGrid : public Engine::Component {
public:
    Engine::Vec3 CellSize{0.84f, 0.84f, 0.f};
    // Where in a cell a tile's position lies, as a fraction of the cell (the centre by default).
    Engine::Vec3 CellAnchor{0.5f, 0.5f, 0.f};

    // Position relative to the grid's own object.
    Engine::Vec3 CellToLocal(GridCell cell) const;
    Engine::Vec3 CellToWorld(GridCell cell) const;
};

}  // namespace Puzzle
