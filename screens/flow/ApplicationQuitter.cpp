#include "screens/flow/ApplicationQuitter.h"

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "screens/popup/PopupBase.h"

#include <algorithm>

namespace QzLib {

void ApplicationQuitter::Start() {
    if (QuitAxisName.empty()) return;
    const auto names = Engine::Input::ButtonNames();
    axisIsDefined = std::find(names.begin(), names.end(), QuitAxisName) != names.end();
}

void ApplicationQuitter::Update(const Engine::FrameTime&) {
    if (axisIsDefined && Engine::Input::GetButton(QuitAxisName)) {
        GetApp().Quit();  // the pointer is never hidden, so there is no cursor to bring back
        return;
    }
    if (!Engine::Input::GetEscapeDown()) return;
    if (Screens::PopupBase::BackOnTopmost(GetApp())) return;
    if (Back) Back();
    else if (AllowEscapeToQuit) GetApp().Quit();
}

}  // namespace QzLib
