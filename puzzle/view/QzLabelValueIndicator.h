// A caption and a number; the number either jumps to a new value or counts toward it by
// IntIncrement per frame. Setting 0 always shows at once.
#pragma once
#include "services/framework/MonoBase.h"

#include <cstdint>
#include <string_view>

namespace Engine {
class Label;
}

namespace PuzzleView {

class QzLabelValueIndicator : public Tavri::MonoBase {
public:
    Engine::Label* LabelText = nullptr;  // the caption, if any
    Engine::Label* ValueText = nullptr;  // the number, if any
    int32_t IntIncrement = 0;            // per frame; 0 shows values at once

    void SetLabelDisplay(std::string_view labelVal);
    void SetValue(std::string_view newValue);
    void SetValue(int32_t newValue, bool immediate);

    int32_t CurrentValue() const { return currIntValue; }
    int32_t TargetValue() const { return targetIntValue; }

protected:
    void Update(const Engine::FrameTime& t) override;

private:
    void show();
    int32_t currIntValue = 0;
    int32_t targetIntValue = 0;
};

}  // namespace PuzzleView
