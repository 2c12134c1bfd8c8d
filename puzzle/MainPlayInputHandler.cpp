#include "puzzle/MainPlayInputHandler.h"

#include "engine/core/GameObject.h"
#include "puzzle/ButtonInput.h"
#include "puzzle/PuzzleEvents.h"

#include <map>
#include <string_view>

namespace Puzzle {

void MainPlayInputHandler::Start() {
    if (!tileMover) tileMover = GetGameObject().Get<IGameTileMover>();
}

void MainPlayInputHandler::MoveLeftRight(int lr) {
    if (tileMover) tileMover->MoveTileLeftRight(lr);
}
void MainPlayInputHandler::MoveDown() {
    if (tileMover) tileMover->MoveTileUpDown(-1);
}
void MainPlayInputHandler::RotateLeftRight(int lr) {
    if (tileMover) tileMover->RotateTile(lr);
}

void MainPlayInputHandler::act(std::string_view button) {
    if (button == MoveLeftButton) MoveLeftRight(-1);
    else if (button == MoveRightButton) MoveLeftRight(1);
    else if (button == MoveDownButton) MoveDown();
    else if (button == RotateLeftButton) RotateLeftRight(-1);
    else if (button == RotateRightButton) RotateLeftRight(1);
}

void MainPlayInputHandler::Update(const Engine::FrameTime& t) {
    if (!tileMover) return;
    const ButtonInput& in = ButtonInput::Current();
    currentInputDelay -= t.DeltaTime;
    const bool released = in.GetButtonUp(MoveLeftButton) || in.GetButtonUp(MoveRightButton) ||
                          in.GetButtonUp(MoveDownButton) || in.GetButtonUp(RotateLeftButton) ||
                          in.GetButtonUp(RotateRightButton);
    // A release lets the held buttons act at once; otherwise they wait out the delay, with the
    // fall's tolerance (frame times do not add up exactly).
    if (released) currentInputDelay = 0.f;
    else if (currentInputDelay > PillManager::DropTimeEpsilon) return;
    currentInputDelay = 0.f;

    bool acted = false;
    // A press let go again before this frame would never read as held: it counts as held for
    // this step, one move per press in the order they came. The last press of a button still
    // held is that hold's, which acts below. A tap always brings its release, so it never waits.
    std::map<std::string_view, int> taps;
    for (const std::string_view button : in.PressOrder()) ++taps[button];
    for (auto& [button, n] : taps)
        if (in.GetButton(button)) --n;
    for (const std::string_view button : in.PressOrder()) {
        int& n = taps[button];
        if (n <= 0) continue;
        --n;
        act(button);
        acted = true;
    }

    if (in.GetButton(MoveLeftButton)) {
        MoveLeftRight(-1);
        acted = true;
    } else if (in.GetButton(MoveRightButton)) {
        MoveLeftRight(1);
        acted = true;
    }
    if (in.GetButton(MoveDownButton)) {
        MoveDown();
        acted = true;
    }
    if (in.GetButton(RotateLeftButton)) {
        RotateLeftRight(-1);
        acted = true;
    } else if (in.GetButton(RotateRightButton)) {
        RotateLeftRight(1);
        acted = true;
    }
    if (acted) currentInputDelay = InputDelay;
}

Engine::Routine MainPlayInputHandler::StartMoveLeft() {
    for (;;) {
        co_await Engine::Wait(LeftRightRepeat);
        MoveLeftRight(-1);
        PuzzleEvents::Play(PuzzleSound::MovePill);
    }
}

Engine::Routine MainPlayInputHandler::StartMoveRight() {
    for (;;) {
        co_await Engine::Wait(LeftRightRepeat);
        MoveLeftRight(1);
        PuzzleEvents::Play(PuzzleSound::MovePill);
    }
}

Engine::Routine MainPlayInputHandler::StartMoveDown() {
    for (;;) {
        co_await Engine::Wait(DownRepeat);
        MoveDown();
        PuzzleEvents::Play(PuzzleSound::MovePill);
    }
}

void MainPlayInputHandler::OnMoveLeft() {
    PuzzleEvents::Play(PuzzleSound::MovePill);
    MoveLeftRight(-1);
    if (!_isLeft) {
        _isLeft = true;
        leftRepeat = StartRoutine(StartMoveLeft());
    }
}

void MainPlayInputHandler::OnMoveLeftUp() {
    _isLeft = false;
    StopRoutine(leftRepeat);
}

void MainPlayInputHandler::OnMoveRight() {
    PuzzleEvents::Play(PuzzleSound::MovePill);
    MoveLeftRight(1);
    if (!_isRight) {
        _isRight = true;
        rightRepeat = StartRoutine(StartMoveRight());
    }
}

void MainPlayInputHandler::OnMoveRightUp() {
    _isRight = false;
    StopRoutine(rightRepeat);
}

void MainPlayInputHandler::OnMoveDown() {
    PuzzleEvents::Play(PuzzleSound::MovePill);
    MoveDown();
    if (!_isDown) {
        _isDown = true;
        downRepeat = StartRoutine(StartMoveDown());
    }
}

void MainPlayInputHandler::OnMoveDownUp() {
    _isDown = false;
    StopRoutine(downRepeat);
}

void MainPlayInputHandler::OnMoveRotate() {
    PuzzleEvents::Play(PuzzleSound::RotatePill);
    RotateLeftRight(1);
}

}  // namespace Puzzle
