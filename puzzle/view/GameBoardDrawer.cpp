#include "puzzle/view/GameBoardDrawer.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StaticLayer.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace PuzzleView {

float GameBoardDrawer::CellAlpha(int j, int w) {
    const int d = std::abs(j - w / 2);
    const float b = d <= 4 ? 0.9f : 0.85f;
    return std::pow(b, static_cast<float>(d));
}

Engine::Color GameBoardDrawer::CellColor(Engine::Color base, int j, int i, int w) {
    Engine::Color c = base;
    if ((i + j) % 2 != 0) {  // odd also for negative sums
        c.r *= 0.5f;
        c.g *= 0.5f;
        c.b *= 0.5f;
    }
    c.a = CellAlpha(j, w);
    return c;
}

void GameBoardDrawer::DrawBackground(Puzzle::LayoutGrid& layoutGrid, int w, int h, int /*dropHeight*/) {
    if (!VizContainer || !VizSprite) return;
    Engine::App& app = GetApp();
    // Detach first, so the new cells are the container's only children from here on.
    std::vector<Engine::GameObject*> old;
    for (const auto& child : VizContainer->Children()) old.push_back(child.get());
    for (auto* child : old) {
        child->SetActive(false);
        child->SetParent(nullptr);
        app.Destroy(child);
    }
    for (int i = -h; i < 2 * h; ++i)
        for (int j = -w; j < 2 * w; ++j) {
            Engine::GameObject& cell = app.Instantiate(VizSprite, VizContainer);
            cell.transform.SetPosition(layoutGrid.CellToWorld({j, i, 0}));
            if (auto* sr = cell.Get<Engine::SpriteRenderer>()) sr->Color = CellColor(sr->Color, j, i, w);
        }
    // The cells are grandchildren of a static layer: tell it to draw them again.
    for (Engine::GameObject* g = VizContainer; g; g = g->Parent())
        if (auto* layer = g->Get<Engine::StaticLayer>()) layer->Invalidate();
}

}  // namespace PuzzleView
