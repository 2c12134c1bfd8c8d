// Quits the application on the back key where a scene carries it: the Escape key (the phone's
// back button arrives as one) when allowed, or a named input button when the input knows it.
#pragma once
#include "services/framework/MonoBase.h"

#include <string>

namespace QzLib {

class ApplicationQuitter : public Tavri::MonoBase {
public:
    bool AllowEscapeToQuit = false;
    std::string QuitAxisName = "Exit";

    bool AxisIsDefined() const { return axisIsDefined; }

protected:
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    bool axisIsDefined = false;
};

}  // namespace QzLib
