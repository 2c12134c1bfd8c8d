// Turns the player's input into capsule operations. Named buttons are polled every frame with
// one shared repeat delay: held buttons act when it has run out or a button was let go. The
// on-screen buttons call the press and release handlers, each direction with its own
// auto-repeat that runs until release, and play the move sound. Steers only through
// IGameTileMover, taken from its own object when it starts.
#pragma once
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "puzzle/PillManager.h"
#include "services/framework/MonoBase.h"

#include <string_view>

namespace Puzzle {

class MainPlayInputHandler : public Tavri::MonoBase {
public:
    static constexpr std::string_view MoveLeftButton = "MoveLeft", MoveRightButton = "MoveRight",
                                      MoveDownButton = "MoveDown", RotateLeftButton = "RotateLeft",
                                      RotateRightButton = "RotateRight";
    static constexpr float LeftRightRepeat = 0.2f;
    static constexpr float DownRepeat = 0.1f;

    float InputDelay = 0.25f;  // repeat interval of held named buttons
    // Set by the scene or a test; otherwise the mover on the same object, taken at start.
    IGameTileMover* tileMover = nullptr;

    void MoveLeftRight(int lr);
    void MoveDown();
    void RotateLeftRight(int lr);

    // On-screen controls.
    void OnMoveLeft();
    void OnMoveLeftUp();
    void OnMoveRight();
    void OnMoveRightUp();
    void OnMoveDown();
    void OnMoveDownUp();
    void OnMoveRotate();

    float CurrentInputDelay() const { return currentInputDelay; }

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    Engine::Routine StartMoveLeft();
    Engine::Routine StartMoveRight();
    Engine::Routine StartMoveDown();

    void act(std::string_view button);

    float currentInputDelay = 0.f;
    bool _isLeft = false, _isRight = false, _isDown = false;
    Engine::RoutineHandle leftRepeat, rightRepeat, downRepeat;
};

}  // namespace Puzzle
