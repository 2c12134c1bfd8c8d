/*
 * Assembles the sound manager and its effect pool on a host object. Without background the clips
 * are made before the manager is returned; with it a worker fills the GameSounds cache and a
 * SoundLoader on the same host polls for the end, then hands the clips over on the main thread and
 * starts the music.
 */
#include "services/sound/SoundSetup.h"

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Pool.h"
#include "services/framework/MonoBase.h"
#include "services/framework/PoolUtils.h"
#include "services/sound/GameSounds.h"
#include "services/sound/SoundManager.h"

#include <chrono>
#include <future>
#include <string>

namespace Tavri {

namespace {
// Hands the clips made on a worker thread to the manager on the main thread.
class SoundLoader : public MonoBase {
public:
    std::future<void> Made;
    std::string PendingMusic = "music_no";

protected:
    void Update(const Engine::FrameTime&) override {
        // A zero wait only polls, so the frame is not held up. The valid check covers a loader
        // whose future was not assigned.
        if (!Made.valid() || Made.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        // Rethrows anything the worker threw, and leaves the future invalid.
        Made.get();
        if (auto* m = GetGameObject().Get<SoundManager>()) {
            m->musics = GameSounds::Musics();  // cached: no synthesis here
            m->sounds = GameSounds::Effects();
            // The menu music was asked for before it existed.
            if (m->IsMusicOn() && !PendingMusic.empty()) m->PlayMusic(PendingMusic);
        }
        SetEnabled(false);
    }
};
}  // namespace

Engine::Template SoundSetup::SoundPoolItem() {
    return Engine::Template(SoundManager::SOUND_POOL_ITEM, [](Engine::GameObject& go) {
        auto& source = go.Add<Engine::AudioSource>();
        source.OutputAudioMixerGroup = Engine::AudioMixer::Default().FindGroup("Effects");
    });
}

SoundManager& SoundSetup::BuildSoundManager(Engine::GameObject& host, int preload, bool background) {
    auto& manager = host.Add<SoundManager>();
    if (background) {
        // A future from std::async waits in its destructor, so destroying the loader early blocks
        // until synthesis ends.
        host.Add<SoundLoader>().Made = std::async(std::launch::async, [] {
            GameSounds::Musics();
            GameSounds::Effects();
        });
    } else {
        manager.musics = GameSounds::Musics();
        manager.sounds = GameSounds::Effects();
    }
    auto& poolObject = host.CreateChild(PoolUtils::POOL_SOUND_KEY);
    auto& pool = poolObject.Add<Engine::SpawnPool>();
    pool.PoolName = PoolUtils::POOL_SOUND_KEY;
    pool.AddItem(SoundPoolItem(), preload);
    return manager;
}

}  // namespace Tavri
