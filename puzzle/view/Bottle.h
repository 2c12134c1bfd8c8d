// The bottle's picture, whose neck shows one to three stars: the difficulty being played, or
// in an online match the room's stakes.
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
