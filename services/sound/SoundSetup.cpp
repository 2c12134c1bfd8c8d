#include "services/sound/SoundSetup.h"

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Pool.h"
#include "services/framework/PoolUtils.h"
#include "services/sound/GameSounds.h"
#include "services/sound/SoundManager.h"

namespace Tavri {

Engine::Template SoundSetup::SoundPoolItem() {
    return Engine::Template(SoundManager::SOUND_POOL_ITEM, [](Engine::GameObject& go) {
        auto& source = go.Add<Engine::AudioSource>();
        source.OutputAudioMixerGroup = Engine::AudioMixer::Default().FindGroup("Effects");
    });
}

SoundManager& SoundSetup::BuildSoundManager(Engine::GameObject& host, int preload) {
    auto& manager = host.Add<SoundManager>();
    manager.musics = GameSounds::Musics();
    manager.sounds = GameSounds::Effects();
    auto& poolObject = host.CreateChild(PoolUtils::POOL_SOUND_KEY);
    auto& pool = poolObject.Add<Engine::SpawnPool>();
    pool.PoolName = PoolUtils::POOL_SOUND_KEY;
    pool.AddItem(SoundPoolItem(), preload);
    return manager;
}

}  // namespace Tavri
