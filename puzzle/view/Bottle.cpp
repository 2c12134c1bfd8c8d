#include "puzzle/view/Bottle.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/render/StaticLayer.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"

namespace PuzzleView {

void Bottle::Start() {
    if (!BottleSprite) return;
    using Puzzle::GameContext;
    // The neck's stars: the difficulty in single play, the room's stakes online.
    int stars = 0;
    if (GameContext::IsEasy()) stars = 1;
    else if (GameContext::IsNormal()) stars = 2;
    else if (GameContext::IsHard()) stars = 3;
    else if (auto& source = Puzzle::GameManager::RoomStarsSource()) stars = source();
    switch (stars) {
        case 1: BottleSprite->SetSprite(EasySprite); break;
        case 2: BottleSprite->SetSprite(NormalSprite); break;
        case 3: BottleSprite->SetSprite(HardSprite); break;
        default: return;
    }
    // The bottle may be part of a cached layer: draw that again with the new picture.
    for (Engine::GameObject* g = BottleSprite->gameObject(); g; g = g->Parent())
        if (auto* layer = g->Get<Engine::StaticLayer>()) layer->Invalidate();
}

}  // namespace PuzzleView
