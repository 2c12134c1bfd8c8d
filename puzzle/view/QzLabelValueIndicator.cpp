/*
 * Shows a caption and a number that can count up or down to its target. The integer SetValue
 * stores the target, and Update moves the shown number by IntIncrement each frame until the two
 * meet.
 */
#include "puzzle/view/QzLabelValueIndicator.h"

#include "engine/ui/Label.h"

#include <string>

namespace PuzzleView {

void QzLabelValueIndicator::SetLabelDisplay(std::string_view labelVal) {
    if (LabelText) LabelText->SetText(labelVal);
}

void QzLabelValueIndicator::SetValue(std::string_view newValue) {
    if (ValueText) ValueText->SetText(newValue);
}

void QzLabelValueIndicator::SetValue(int32_t newValue, bool immediate) {
    targetIntValue = newValue;
    // Zero skips the counting, so a reset shows at once.
    if (newValue != 0 && IntIncrement != 0 && !immediate) return;  // counted by the frames
    currIntValue = newValue;
    show();
}

void QzLabelValueIndicator::show() { SetValue(std::to_string(currIntValue)); }

void QzLabelValueIndicator::Update(const Engine::FrameTime&) {
    if (currIntValue == targetIntValue) return;
    // Wide arithmetic: a step near the ends of the range must not wrap around.
    const int64_t next = static_cast<int64_t>(currIntValue) + IntIncrement;
    // A step that overshoots or points away from the target lands on it: from 7 towards 10 by 5,
    // 12 is past, so 10 is shown.
    const bool past = IntIncrement == 0 || (IntIncrement > 0 && next > targetIntValue) ||
                      (IntIncrement < 0 && next < targetIntValue);
    currIntValue = past ? targetIntValue : static_cast<int32_t>(next);
    show();
}

}  // namespace PuzzleView
