// The in-game settings popup: freezes game time while open (time scale 0); each of its buttons
// puts the time scale back to 1 first. A control of the game scene opens it.
#pragma once
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"

namespace Engine {
class GameObject;
}

namespace Screens {

class PopupSetting : public Tavri::SingletonGame<PopupSetting> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;

    void Show();
    void OnClickResume();
    void OnClickMenu();
    void OnClickLeader();

    // "PopupSetting/Dim/Box" with "Title", "Resume", "Menu" and "Leader". Closed.
    static PopupSetting& Create(Engine::GameObject& canvas);
};

}  // namespace Screens
