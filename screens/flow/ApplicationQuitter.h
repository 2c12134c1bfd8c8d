// The back key (Escape, the phone's back button, the pad's Back) where a scene carries it: it
// closes the popup on top, else goes back one screen, and quits only where allowed with nothing
// open. A named input button quits too, when the input knows it.
#pragma once
#include "services/framework/MonoBase.h"

#include <functional>
#include <string>

namespace QzLib {

class ApplicationQuitter : public Tavri::MonoBase {
public:
    bool AllowEscapeToQuit = false;
    std::string QuitAxisName = "Exit";
    // One screen back (or, in play, the pause); empty where the back key only closes popups.
    std::function<void()> Back;

    bool AxisIsDefined() const { return axisIsDefined; }

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    bool axisIsDefined = false;
};

}  // namespace QzLib
