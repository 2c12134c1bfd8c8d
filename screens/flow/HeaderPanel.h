// The header of screens shared by single and online play: its panel (the single-play controls)
// is switched on when the scene starts unless an online match is played; online, the panel
// keeps the state it was set up with.
#pragma once
#include "engine/core/Ref.h"
#include "services/framework/MonoBase.h"

namespace Engine {
class GameObject;
}

namespace Screens {

class HeaderPanel : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::GameObject> Panel;

protected:
    void Start() override;
};

}  // namespace Screens
