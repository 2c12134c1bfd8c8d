// Lets a named input button click an on-screen control: when the button is pressed, the
// control on the same object is clicked as a pointer would, and that press is used up.
#pragma once
#include "services/framework/MonoBase.h"

#include <functional>
#include <string>

namespace Puzzle {

// An on-screen control that can be clicked.
class IClickable {
public:
    virtual ~IClickable() = default;
    virtual void Click() = 0;
};

class ButtonKeypressListener : public Tavri::MonoBase {
public:
    std::string AxisName;  // empty: none
    // The control on the same object, taken at start; a plain callback serves where there is none.
    IClickable* button = nullptr;
    std::function<void()> OnClick;

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;
};

}  // namespace Puzzle
