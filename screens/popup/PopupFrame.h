// The look every popup shares: a dimmed layer that fades in (the popup's alpha tween) holding
// the panel that grows in (its scale tween). The dim layer starts inactive, so the popup starts
// closed; callers fill the returned panel.
#pragma once
#include "engine/core/Math.h"

#include <string>

namespace Engine {
class GameObject;
}  // namespace Engine

namespace Screens {

class PopupBase;

// "Dim" under `root` holding "Box" of `size` with the panel sprite; returns the box.
Engine::GameObject& BuildPopupFrame(Engine::GameObject& root, PopupBase& base, Engine::Vec2 size,
                                    const std::string& panelSprite = "panel_popup");

}  // namespace Screens
