/*
 * Fills the TileMap on the same object once at start, after moving the object so that a board of
 * one-unit cells is centred on x = 0, y = 0.
 */
#include "puzzle/view/TiledBackground.h"

#include "engine/core/GameObject.h"
#include "puzzle/view/TileMap.h"

#include <cmath>

namespace PuzzleView {

Engine::Color TiledBackground::CellColor(Engine::Color colorA, Engine::Color colorB, int j, int i, float middleX) {
    const Engine::Color& from = (i + j) % 2 != 0 ? colorA : colorB;
    const float e = std::abs(static_cast<float>(j) - middleX + 0.5f);
    // For middleX 5, columns 0 and 9 both give e = 4.5 and alpha 0.9^4.5, about 0.62; with middleX
    // at half the width, 0.85 needs 12 columns or more.
    const float b = e < 5.5f ? 0.9f : 0.85f;
    return {from.r, from.g, from.b, std::pow(b, e)};
}

void TiledBackground::Start() {
    tileMap = GetGameObject().Get<TileMap>();
    const int w = BoardDimensions.x, h = BoardDimensions.y;
    boardMiddle.x = w * 0.5f;
    const Engine::Vec3 at = GetTransform().Position();
    GetTransform().SetPosition({-0.5f * w, -0.5f * h, at.z});
    if (!tileMap) return;
    tileMap->ClearAllTiles();
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // The tile comes first because SetColor ignores a cell without one.
            tileMap->SetTile(j, i, BackgroundTile);
            tileMap->SetColor(j, i, CellColor(ColorA, ColorB, j, i, boardMiddle.x));
        }
}

}  // namespace PuzzleView
