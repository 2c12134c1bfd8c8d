// The controls of a replay played in the game scene: 1x, 2x, 4x, pause and single steps, as
// buttons where the capsule's buttons were and as keys, with a line naming them; and a way
// out (a button and Escape) to where the replay was started from.
#pragma once
#include "engine/core/Component.h"
#include "rules/Replay.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Engine {
class Label;
class Scene;
}  // namespace Engine
namespace Puzzle {
class GameLogic;
}

namespace Screens {

// Where a replay's way out leads: the button's caption and what it does. Without one, the menu.
struct ReplayExit {
    std::string Caption;
    std::function<void()> Go;
};

class ReplayControls : public Engine::Component {
public:
    Engine::Label* Caption = nullptr;
    ReplayExit Exit;

    // The way out: the replay stops and Exit runs.
    void Leave();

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

// The way out of the next replay; taken (and cleared) when its scene is built.
ReplayExit& PendingReplayExit();
// Plays `replay` in the game scene, its way out leading to `exit`.
void WatchReplay(const Rules::Replay& replay, ReplayExit exit);
// The running replay's way out (Escape in the game scene); false when no replay is shown.
bool LeaveReplay();

// "ReplayCanvas" with the caption, the buttons and "Back"; the capsule's own buttons are hidden.
void AddReplayControls(Engine::Scene& scene);

// What the controls line says; `back` names the way out.
std::string PlaybackCaption(int speed, bool paused, int64_t step, int64_t endStep, bool ended,
                            const std::string& back = "back");

}  // namespace Screens
