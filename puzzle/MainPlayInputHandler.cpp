#include "puzzle/MainPlayInputHandler.h"

#include "engine/core/GameObject.h"
#include "puzzle/ButtonInput.h"
#include "puzzle/PuzzleEvents.h"

namespace Puzzle {

void MainPlayInputHandler::Start() {
    if (!tileMover) tileMover = GetGameObject().Get<IGameTileMover>();
    if (auto* pill = GetGameObject().Get<PillManager>()) {
        pillManager = pill;
        lockListener = pill->OnPillEvent.Subscribe([this](PILL_EVENT e, GameboardTile*, GameboardTile*) {
            if (e == PILL_EVENT::SET) endDownHold();
        });
    }
}

void MainPlayInputHandler::OnDestroy() {
    if (auto* pill = pillManager.Get()) pill->OnPillEvent.Unsubscribe(lockListener);
    MonoBase::OnDestroy();
}

// A soft drop belongs to one capsule: the key or the on-screen button must be pressed again
// for the next one.
void MainPlayInputHandler::endDownHold() {
    ButtonInput::Current().Suppress(MoveDownButton);
    if (_isDown) OnMoveDownUp();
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
    const bool ready = released || currentInputDelay <= 0.f;
    // Presses are events: each acts at once, even inside the repeat delay and even when the
    // key was already let go before the frame. Held buttons repeat on the shared delay.
    auto times = [&](std::string_view button) {
        const int presses = in.GetButtonPresses(button);
        return presses > 0 ? presses : (ready && in.GetButton(button) ? 1 : 0);
    };
    const int left = times(MoveLeftButton), right = times(MoveRightButton), down = times(MoveDownButton),
              rotateLeft = times(RotateLeftButton), rotateRight = times(RotateRightButton);
    if (!ready && left + right + down + rotateLeft + rotateRight == 0) return;
    if (ready) currentInputDelay = 0.f;

    if (left > 0 || right > 0) {
        for (int i = 0; i < (left > 0 ? left : right); ++i) MoveLeftRight(left > 0 ? -1 : 1);
        currentInputDelay = InputDelay;
    }
    if (down > 0) {
        for (int i = 0; i < down; ++i) MoveDown();
        currentInputDelay = InputDelay;
    }
    if (rotateLeft > 0 || rotateRight > 0) {
        for (int i = 0; i < (rotateLeft > 0 ? rotateLeft : rotateRight); ++i) RotateLeftRight(rotateLeft > 0 ? -1 : 1);
        currentInputDelay = InputDelay;
    }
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
        const bool moved = tileMover && tileMover->MoveTileUpDown(-1);
        PuzzleEvents::Play(PuzzleSound::MovePill);
        if (!moved) {
            _isDown = false;  // locked (or nothing to drop): the hold ends with its capsule
            co_return;
        }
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
    if (!tileMover || !tileMover->MoveTileUpDown(-1)) return;  // locked at once: nothing to hold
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
