// Small scene components of the presented game scene: the camera that frames the bottle, the
// forwarding of the platform's named buttons to the puzzle's button input, and the playing of
// the puzzle's sound requests.
#pragma once
#include "engine/core/Math.h"
#include "puzzle/PuzzleEvents.h"
#include "services/framework/MonoBase.h"

namespace PuzzleView {

// Sets the renderer's camera, clear and letterbox colours while the scene lives; puts them back
// after.
class GameCamera : public Tavri::MonoBase {
public:
    Engine::Vec2 Center;
    float OrthographicSize = 10.f;
    Engine::Color ClearColor{0.f, 0.f, 0.f, 1.f};

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool applied = false;
    Engine::Vec2 oldCenter;
    float oldSize = 10.f;
    Engine::Color oldClear;
};

// Plays what the puzzle asks for through the sound shortcuts. The subscription is the run's,
// made once per App: the game scene asks for its music while it is still being built, before
// any component of the presentation exists.
class PuzzleSoundPlayer {
public:
    static void Play(Puzzle::PuzzleSound sound);
    static void Install();
    static bool Installed();
};

}  // namespace PuzzleView
