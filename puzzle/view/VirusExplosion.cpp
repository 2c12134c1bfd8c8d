#include "puzzle/view/VirusExplosion.h"

#include "engine/core/GameObject.h"
#include "engine/core/Pool.h"
#include "engine/render/SpriteAnimator.h"

namespace PuzzleView {

void VirusExplosion::OnEnable() {
    if (!Clip.empty())
        if (auto* anim = GetGameObject().Get<Engine::SpriteAnimator>()) {
            anim->Stop();  // from the first frame again, even when the clip is the same
            anim->Play(Clip);
        }
    waiting = StartRoutine(giveBack());
}

void VirusExplosion::OnDisable() { StopRoutine(waiting); }

Engine::Routine VirusExplosion::giveBack() {
    co_await Engine::Wait(timeDestroy);
    if (auto* pool = Engine::SpawnPool::Find(PoolName)) pool->Despawn(gameObject());
}

}  // namespace PuzzleView
