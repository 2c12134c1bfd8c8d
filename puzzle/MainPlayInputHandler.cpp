#include "puzzle/MainPlayInputHandler.h"

#include "engine/core/GameObject.h"
#include "puzzle/ButtonInput.h"
#include "puzzle/PuzzleEvents.h"

#include <algorithm>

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

void MainPlayInputHandler::Update(const Engine::FrameTime& t) {
    if (!tileMover) return;
    const ButtonInput& in = ButtonInput::Current();
    currentInputDelay -= t.DeltaTime;
    const bool released = in.GetButtonUp(MoveLeftButton) || in.GetButtonUp(MoveRightButton) ||
                          in.GetButtonUp(MoveDownButton) || in.GetButtonUp(RotateLeftButton) ||
                          in.GetButtonUp(RotateRightButton);
    if (released) {
        currentInputDelay = 0.f;
        repeating = false;
    } else if (currentInputDelay > PillManager::DropTimeEpsilon) {
        return;  // the same tolerance as the fall: frame times do not add up exactly
    }
    // A repeat keeps what this frame overshot, so held buttons repeat every InputDelay on
    // average at any frame rate; a fresh press starts a whole delay.
    const float carry = repeating ? std::min(currentInputDelay, 0.f) : 0.f;
    bool acted = false;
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
    repeating = acted;
    currentInputDelay = acted ? std::max(InputDelay + carry, 0.f) : 0.f;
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
