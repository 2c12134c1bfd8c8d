#include "puzzle/MainPlayInputHandler.h"

#include "engine/core/GameObject.h"
#include "puzzle/ButtonInput.h"
#include "puzzle/PuzzleEvents.h"

#include <algorithm>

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
    if (released) {
        currentInputDelay = 0.f;
        repeating = false;
    }
    // The same tolerance as the fall: frame times do not add up exactly.
    const bool ready = currentInputDelay <= PillManager::DropTimeEpsilon;
    // Presses are events: each acts at once, even inside the repeat delay and even when the
    // key was let go before the frame. Held buttons repeat on the shared delay.
    int pressed = 0;
    auto times = [&](std::string_view button) {
        const int presses = in.GetButtonPresses(button);
        pressed += presses;
        return presses > 0 ? presses : (ready && in.GetButton(button) ? 1 : 0);
    };
    const int left = times(MoveLeftButton), right = times(MoveRightButton), down = times(MoveDownButton),
              rotateLeft = times(RotateLeftButton), rotateRight = times(RotateRightButton);
    if (!ready && pressed == 0) return;
    // A repeat keeps what this frame overshot, so held buttons repeat every InputDelay on
    // average at any frame rate; a fresh press starts a whole delay.
    const float carry = repeating && pressed == 0 ? std::min(currentInputDelay, 0.f) : 0.f;
    bool acted = false;
    if (left > 0 || right > 0) {
        for (int i = 0; i < (left > 0 ? left : right); ++i) MoveLeftRight(left > 0 ? -1 : 1);
        acted = true;
    }
    if (down > 0) {
        for (int i = 0; i < down; ++i) MoveDown();
        acted = true;
    }
    if (rotateLeft > 0 || rotateRight > 0) {
        for (int i = 0; i < (rotateLeft > 0 ? rotateLeft : rotateRight); ++i) RotateLeftRight(rotateLeft > 0 ? -1 : 1);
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
