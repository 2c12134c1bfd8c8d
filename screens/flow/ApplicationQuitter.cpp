#include "screens/flow/ApplicationQuitter.h"

#include "engine/core/App.h"
#include "engine/input/Input.h"

#include <algorithm>

namespace QzLib {

void ApplicationQuitter::Start() {
    if (QuitAxisName.empty()) return;
    const auto names = Engine::Input::ButtonNames();
    axisIsDefined = std::find(names.begin(), names.end(), QuitAxisName) != names.end();
}

void ApplicationQuitter::Update(const Engine::FrameTime&) {
    const bool axis = axisIsDefined && Engine::Input::GetButton(QuitAxisName);
    const bool escape = AllowEscapeToQuit && (Engine::Input::GetKeyDown(Engine::Key::Escape) ||
                                              Engine::Input::GetKeyDown(Engine::Key::AppBack));
    if (axis || escape) GetApp().Quit();  // the pointer is never hidden, so there is no cursor to bring back
}

}  // namespace QzLib
