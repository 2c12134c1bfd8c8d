#include "puzzle/view/Bottle.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/render/StaticLayer.h"
#include "puzzle/GameContext.h"

namespace PuzzleView {

void Bottle::Start() {
    if (!BottleSprite) return;
    using Puzzle::GameContext;
    if (GameContext::IsEasy()) BottleSprite->SetSprite(EasySprite);
    else if (GameContext::IsNormal()) BottleSprite->SetSprite(NormalSprite);
    else if (GameContext::IsHard()) BottleSprite->SetSprite(HardSprite);
    else return;
    // The bottle may be part of a cached layer: draw that again with the new picture.
    for (Engine::GameObject* g = BottleSprite->gameObject(); g; g = g->Parent())
        if (auto* layer = g->Get<Engine::StaticLayer>()) layer->Invalidate();
}

}  // namespace PuzzleView
