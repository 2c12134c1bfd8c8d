// The bottle's picture for the difficulty being played; an online match keeps the scene's own.
#pragma once
#include "services/framework/Singletons.h"

#include <string>

namespace Engine {
class SpriteRenderer;
}

namespace PuzzleView {

class Bottle : public Tavri::SingletonGame<Bottle> {
public:
    Engine::SpriteRenderer* BottleSprite = nullptr;
    std::string EasySprite = "bottle_easy";
    std::string NormalSprite = "bottle_normal";
    std::string HardSprite = "bottle_hard";

protected:
    void Start() override;
};

}  // namespace PuzzleView
