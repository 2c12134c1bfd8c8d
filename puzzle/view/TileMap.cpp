/*
 * Stores a sprite name and tint per integer cell in an ordered map and draws them as scaled quads.
 * SetTile creates the cell that SetColor needs, so a tile must be set before it is coloured;
 * sprite names are looked up only while drawing.
 */
#include "puzzle/view/TileMap.h"

#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"

#include <cmath>

namespace PuzzleView {

// Replacing the sprite of an existing cell keeps its tint; a new cell starts white.
void TileMap::SetTile(int x, int y, const std::string& spriteName) { tiles[{x, y}].Sprite = spriteName; }

Engine::Color TileMap::GetColor(int x, int y) const {
    auto it = tiles.find({x, y});
    return it == tiles.end() ? Engine::Color::White() : it->second.Tint;
}

void TileMap::SetColor(int x, int y, Engine::Color color) {
    if (auto it = tiles.find({x, y}); it != tiles.end()) it->second.Tint = color;
}

void TileMap::Draw(Engine::Renderer& renderer, const Engine::DrawContext& context) {
    const Engine::Vec3 origin = GetTransform().Position();
    const Engine::Vec3 scale = GetTransform().LossyScale();
    const float ppw = renderer.PixelsPerWorldUnit();
    const float w = CellSize.x * std::abs(scale.x) * ppw, h = CellSize.y * std::abs(scale.y) * ppw;
    for (auto& [xy, cell] : tiles) {
        Engine::Sprite* s = Engine::SpriteCollection::Find(cell.Sprite);
        const float a = cell.Tint.a * context.Alpha;
        // A skipped cell stays in the map, so a sprite that was not found is looked up again on
        // the next draw.
        if (!s || a <= 0.f) continue;
        // The cell's top-left corner in pixels.
        const Engine::Vec2 topLeft = renderer.WorldToPixel(
            {origin.x + xy.first * CellSize.x * scale.x, origin.y + (xy.second + 1) * CellSize.y * scale.y});
        renderer.DrawSprite(*s, {topLeft.x, topLeft.y, w, h}, {cell.Tint.r, cell.Tint.g, cell.Tint.b, a});
    }
}

}  // namespace PuzzleView
