// The leader screen of one difficulty: its title, back to the menu, and play, which sends a
// player who has passed every level to the end screen.
#pragma once
#include "engine/core/Ref.h"
#include "services/framework/Singletons.h"

namespace Engine {
class Label;
}

namespace Screens {

class LeaderManager : public Tavri::SingletonGame<LeaderManager> {
public:
    Engine::Ref<Engine::Label> TxtTitle;

    void OnClickBack();
    void OnClickLeader();  // the click only
    void OnClickPlay();

protected:
    void Start() override;
};

}  // namespace Screens
