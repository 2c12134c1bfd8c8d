/*
 * Polls one named button each frame and turns its down edge into a click, or a callback without a
 * control, then resets every button, not just this one.
 */
#include "puzzle/ButtonKeypressListener.h"

#include "engine/core/GameObject.h"
#include "puzzle/ButtonInput.h"

namespace Puzzle {

void ButtonKeypressListener::Start() {
    if (!button) button = GetGameObject().Get<IClickable>();
}

void ButtonKeypressListener::Update(const Engine::FrameTime&) {
    if (AxisName.empty()) return;
    ButtonInput& in = ButtonInput::Current();
    if (!in.GetButtonDown(AxisName)) return;
    if (button) button->Click();
    else if (OnClick) OnClick();
    in.ResetInputAxes();  // no other reader sees this press
}

}  // namespace Puzzle
