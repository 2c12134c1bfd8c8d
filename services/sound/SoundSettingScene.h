// A settings panel hook kept for scenes that carry it; the working music and sound toggles are
// those of the pause and settings popups.
#pragma once
#include "engine/core/GameObject.h"
#include "services/framework/Singletons.h"

namespace Tavri {

class SoundSettingScene : public SingletonGame<SoundSettingScene> {
public:
    void InitSprite(Engine::GameObject* IconMusic, Engine::GameObject* IconSound) {
        (void)IconMusic;
        (void)IconSound;
    }
    void OnClickMusic() {}
    void OnClickSound() {}
};

}  // namespace Tavri
