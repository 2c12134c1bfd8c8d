/*
 * Looks up the mascot's animator in Start and plays its default clip on request; without an
 * animator or a default clip, Action does nothing.
 */
#include "puzzle/view/PillCharacter.h"

#include "engine/core/GameObject.h"
#include "engine/render/SpriteAnimator.h"

namespace PuzzleView {

void PillCharacter::Start() { _anim = GetGameObject().GetInChildren<Engine::SpriteAnimator>(true); }

void PillCharacter::Action() {
    if (_anim && !_anim->DefaultClip.empty()) _anim->Play(_anim->DefaultClip);
}

}  // namespace PuzzleView
