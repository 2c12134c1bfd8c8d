// A small 2D tile map: one sprite and one colour per integer cell, cells CellSize world units
// apart from the object's position (cell (0, 0) has its bottom-left corner there).
#pragma once
#include "engine/core/Math.h"
#include "engine/render/Drawable.h"

#include <map>
#include <string>
#include <utility>

namespace PuzzleView {

class TileMap : public Engine::Drawable {
public:
    Engine::Vec2 CellSize{1.f, 1.f};

    void SetTile(int x, int y, const std::string& spriteName);
    bool HasTile(int x, int y) const { return tiles.count({x, y}) != 0; }
    // White for a cell without a tile.
    Engine::Color GetColor(int x, int y) const;
    void SetColor(int x, int y, Engine::Color color);
    void ClearAllTiles() { tiles.clear(); }
    size_t TileCount() const { return tiles.size(); }

    void Draw(Engine::Renderer& renderer, const Engine::DrawContext& context) override;

private:
    struct Cell {
        std::string Sprite;
        Engine::Color Tint = Engine::Color::White();
    };
    std::map<std::pair<int, int>, Cell> tiles;
};

}  // namespace PuzzleView
