// The difficulty screen's header: its title, back to the menu, and the profile popup.
#pragma once
#include "engine/core/Ref.h"
#include "services/framework/Singletons.h"

namespace Engine {
class Label;
}

namespace Screens {

class ModeScreen : public Tavri::SingletonGame<ModeScreen> {
public:
    Engine::Ref<Engine::Label> TxtTitle;

    void OnClickBack();
    void OnClickProfile();

protected:
    void Start() override;
};

}  // namespace Screens
