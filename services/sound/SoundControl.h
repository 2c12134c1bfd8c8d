// A self-contained bank of effects, each id with its own sources routed to a mixer group.
// When every source of an id is busy the bank grows by one, or, asked to force, restarts the
// last one. Nothing in the game calls it; controls can be bound to PlaySound.
#pragma once
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "services/framework/Singletons.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Engine {
class AudioMixerGroup;
}

namespace Tavri {

struct SoundDescriptor {
    std::string SoundID;
    Engine::AudioClipPtr SoundClip;
    Engine::AudioMixerGroup* MixerGroup = nullptr;
    int StartCount = 1;
    float PlayVolume = 1.f;
};

class SoundControl : public SingletonGuarded<SoundControl> {
public:
    std::vector<SoundDescriptor> Sounds;

    void PlaySound(const std::string& sound_id, bool force_play);
    // The sources made for an id so far (empty for an unknown id or before the bank starts).
    std::vector<Engine::AudioSource*> SourcesOf(const std::string& sound_id) const;

protected:
    void Start() override;

private:
    Engine::AudioSource& MakeSource(const Engine::AudioClipPtr& clip, Engine::AudioMixerGroup* group);
    std::optional<std::map<std::string, std::vector<Engine::AudioSource*>>> soundSources;
};

}  // namespace Tavri
