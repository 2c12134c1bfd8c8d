// The tutorial: a level played by the demonstration bot under captions that say how to steer,
// turn, drop and clear. The demonstration starts again after each level; Skip marks the
// tutorial as done for good and starts the game.
#pragma once
#include "engine/core/Ref.h"
#include "services/framework/MonoBase.h"

#include "puzzle/GameContext.h"

#include <functional>
#include <string>
#include <vector>

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Puzzle {
class GameLogic;
}

namespace Screens {

class TutorialScreen : public Tavri::MonoBase {
public:
    // The level the demonstration plays.
    static constexpr int DemoLevel = 1;
    static constexpr float CaptionSeconds = 3.5f;
    static constexpr float ReplayDelay = 3.f;

    struct Caption {
        std::string Text;
        std::vector<std::string> Keys;  // the key icons the caption is about
    };
    static const std::vector<Caption>& Captions();
    static constexpr const char* ClearedCaption = "Four of one colour in a line: cleared!";
    static constexpr const char* WonCaption = "Every virus is gone: the level is won!";
    static constexpr const char* LostCaption = "The bottle is full: the level is lost.";

    Engine::Ref<Engine::Label> TxtCaption;
    Engine::Ref<Engine::GameObject> Keys;  // children named as the key icons
    Engine::Ref<Puzzle::GameLogic> Logic;
    // The game's level source, put back once the scene's bootstrap has chosen the demo level.
    std::function<int(Puzzle::GameDifficult)> RestoreLevelSource;
    bool HasRestoreLevelSource = false;

    void OnClickSkipTutorial();

protected:
    void Awake() override;
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    Engine::Routine cycleCaptions();
    Engine::Routine replay();
    void show(const std::string& text, const std::vector<std::string>& keys);
    int lastVirus = -1;
    float holdCaption = 0.f;  // a clear's caption stays this long (real seconds)
    bool finished = false;
};

}  // namespace Screens
