/*
 * Plays effects from per-id lists of audio sources. Start fills the lists from Sounds, and
 * PlaySound takes the first idle source of an id, falling back to a restart or a new source when
 * none is idle. Sources are components of this object, and the lists only point at them.
 */
#include "services/sound/SoundControl.h"

#include "engine/core/GameObject.h"

namespace Tavri {

Engine::AudioSource& SoundControl::MakeSource(const Engine::AudioClipPtr& clip, Engine::AudioMixerGroup* group) {
    auto& source = GetGameObject().Add<Engine::AudioSource>();
    source.Clip = clip;
    source.OutputAudioMixerGroup = group;
    return source;
}

void SoundControl::Start() {
    // Engaging the optional marks the bank as started; before that PlaySound returns at once.
    soundSources.emplace();
    for (const auto& d : Sounds) {
        // Indexing creates the entry even when StartCount is 0, so PlaySound still finds the id.
        // Descriptors sharing an id add to one list.
        auto& list = (*soundSources)[d.SoundID];
        for (int i = 0; i < d.StartCount; ++i) {
            auto& source = MakeSource(d.SoundClip, d.MixerGroup);
            source.Volume = d.PlayVolume;
            list.push_back(&source);
        }
    }
}

void SoundControl::PlaySound(const std::string& sound_id, bool force_play) {
    if (!soundSources) return;
    auto it = soundSources->find(sound_id);
    if (it == soundSources->end()) return;
    auto& list = it->second;
    for (auto* s : list)
        if (!s->IsPlaying()) {
            s->Play();
            return;
        }
    // With an empty list a forced call plays nothing and makes no source.
    if (force_play) {
        if (!list.empty()) list.back()->Play();
        return;
    }
    // All busy: grow by one, like the first source (at full volume). An id made with no
    // sources at all takes its clip and group from its descriptor.
    Engine::AudioClipPtr clip;
    Engine::AudioMixerGroup* group = nullptr;
    if (!list.empty()) {
        clip = list.front()->Clip;
        group = list.front()->OutputAudioMixerGroup;
    } else {
        for (const auto& d : Sounds)
            if (d.SoundID == sound_id) {
                clip = d.SoundClip;
                group = d.MixerGroup;
                break;
            }
    }
    auto& source = MakeSource(clip, group);
    list.push_back(&source);
    source.Play();
}

std::vector<Engine::AudioSource*> SoundControl::SourcesOf(const std::string& sound_id) const {
    if (!soundSources) return {};
    auto it = soundSources->find(sound_id);
    return it == soundSources->end() ? std::vector<Engine::AudioSource*>{} : it->second;
}

}  // namespace Tavri
