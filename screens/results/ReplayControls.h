// The controls of a replay played in the game scene: 1x, 2x, 4x, pause and single steps, as
// buttons where the capsule's buttons were and as keys, with a line naming them.
#pragma once
#include "engine/core/Component.h"

#include <cstdint>
#include <string>

namespace Engine {
class Label;
class Scene;
}  // namespace Engine
namespace Puzzle {
class GameLogic;
}

namespace Screens {

class ReplayControls : public Engine::Component {
public:
    Engine::Label* Caption = nullptr;

    void TogglePause();
    // One simulation step (a 240th of a second); the replay pauses to take it.
    void Step();
    void SetSpeed(int speed);   // and plays on
    void Speed1x() { SetSpeed(1); }
    void Speed2x() { SetSpeed(2); }
    void Speed4x() { SetSpeed(4); }

protected:
    void Update(const Engine::FrameTime& t) override;

private:
    Puzzle::GameLogic* Logic();
    Puzzle::GameLogic* logic = nullptr;
};

// "ReplayCanvas" with the caption and the buttons; the capsule's own buttons are hidden.
void AddReplayControls(Engine::Scene& scene);

// What the controls line says.
std::string PlaybackCaption(int speed, bool paused, int64_t step, int64_t endStep, bool ended);

}  // namespace Screens
