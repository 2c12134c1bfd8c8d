// The capsule mascot beside the bottle. Action() plays its animator's default clip.
#pragma once
#include "services/framework/Singletons.h"

namespace Engine {
class SpriteAnimator;
}

namespace PuzzleView {

class PillCharacter : public Tavri::SingletonGame<PillCharacter> {
public:
    void Action();

protected:
    void Start() override;

private:
    Engine::SpriteAnimator* _anim = nullptr;
};

}  // namespace PuzzleView
