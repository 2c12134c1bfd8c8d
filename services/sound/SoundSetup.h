// Ready-made sound objects for scene set-ups: the sound manager with the game's clips and the
// effect pool "Pool_Sound" with its item "sound_pool" (an audio source on the Effects group).
#pragma once
#include "engine/core/GameObject.h"
#include "engine/core/Template.h"

namespace Tavri {

class SoundManager;

class SoundSetup {
public:
    static Engine::Template SoundPoolItem();
    // Adds the manager to `host`, filled with every effect and music clip, and a child pool
    // "Pool_Sound" preloaded with `preload` sources. Mark `host` to survive scene loads.
    // `background`: the clips are synthesized on a worker thread and handed to the manager when
    // ready (the menu music starts then), so the first frame does not wait for them.
    static SoundManager& BuildSoundManager(Engine::GameObject& host, int preload = 8, bool background = false);
};

}  // namespace Tavri
