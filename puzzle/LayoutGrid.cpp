/*
 * Turns a board cell into a position by applying anchor and cell size, then the object's scale,
 * its z rotation and its origin.
 */
#include "puzzle/LayoutGrid.h"

#include "engine/core/GameObject.h"

namespace Puzzle {

// By default cell (4, 14) gives x = 4.5 * 0.84 = 3.78 and y = 14.5 * 0.84 = 12.18.
Engine::Vec3 LayoutGrid::CellToLocal(GridCell cell) const {
    return {(static_cast<float>(cell.x) + CellAnchor.x) * CellSize.x,
            (static_cast<float>(cell.y) + CellAnchor.y) * CellSize.y,
            (static_cast<float>(cell.z) + CellAnchor.z) * CellSize.z};
}

Engine::Vec3 LayoutGrid::CellToWorld(GridCell cell) const {
    const Engine::Transform& t = GetTransform();
    const Engine::Vec3 local = CellToLocal(cell);
    const Engine::Vec3 origin = t.Position();
    const Engine::Vec3 scale = t.LossyScale();
    const Engine::Vec2 turned = Engine::RotateDegrees({local.x * scale.x, local.y * scale.y}, t.WorldRotationZ());
    return {origin.x + turned.x, origin.y + turned.y, origin.z + local.z * scale.z};
}

}  // namespace Puzzle
