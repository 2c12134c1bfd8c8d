/*
 * Keeps a tree of volume groups and maps exposed parameter names to them. SetFloat and GetFloat
 * convert between decibels and the linear gain a group stores, and EffectiveVolume multiplies
 * those gains up to the root.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace Engine {

float AudioMixerGroup::EffectiveVolume() const {
    // Volume is a public field, so it is clamped on reading. Gains of 0.5 in a group and 0.5 in
    // its parent give 0.25.
    float v = std::clamp(Volume, 0.f, 1.f);
    for (auto* p = parent; p; p = p->parent) v *= std::clamp(p->Volume, 0.f, 1.f);
    return v;
}

AudioMixer::AudioMixer(std::string mixerName) : name(std::move(mixerName)) {
    auto master = std::make_unique<AudioMixerGroup>();
    master->name = "Master";
    master->mixer = this;
    // Master must stay the first entry: Master() and AddGroup take groups.front().
    groups.push_back(std::move(master));
}

AudioMixer& AudioMixer::Default() {
    static AudioMixer* mixer = [] {
        auto* m = new AudioMixer("Main");  // lives for the process: sources may outlive statics
        m->ExposeVolume("MasterVolume", m->Master());
        m->ExposeVolume("MusicVolume", m->AddGroup("Music"));
        m->ExposeVolume("EffectsVolume", m->AddGroup("Effects"));
        return m;
    }();
    return *mixer;
}

AudioMixerGroup& AudioMixer::AddGroup(std::string groupName, AudioMixerGroup* parentGroup) {
    auto g = std::make_unique<AudioMixerGroup>();
    g->name = std::move(groupName);
    g->mixer = this;
    // A parent from another mixer is replaced by the master group.
    g->parent = parentGroup && parentGroup->mixer == this ? parentGroup : groups.front().get();
    groups.push_back(std::move(g));
    // The reference survives later additions, as the vector moves only the pointers.
    return *groups.back();
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view groupName) const {
    for (auto& g : groups)
        if (g->name == groupName) return g.get();
    return nullptr;
}

void AudioMixer::ExposeVolume(std::string parameter, AudioMixerGroup& group) {
    if (group.mixer == this) exposed[std::move(parameter)] = &group;
}

bool AudioMixer::SetFloat(std::string_view parameter, float decibels) {
    auto it = exposed.find(parameter);
    if (it == exposed.end()) return false;
    it->second->Volume = DecibelsToGain(decibels);
    return true;
}

bool AudioMixer::GetFloat(std::string_view parameter, float& decibels) const {
    auto it = exposed.find(parameter);
    if (it == exposed.end()) return false;
    decibels = GainToDecibels(it->second->Volume);
    return true;
}

float AudioMixer::DecibelsToGain(float db) {
    // Positive infinity gives full volume; negative infinity and NaN give silence.
    if (!std::isfinite(db)) return db > 0 ? 1.f : 0.f;
    if (db <= SilentDb) return 0.f;
    // -20 dB gives 0.1.
    return std::min(1.f, std::pow(10.f, db / 20.f));
}

float AudioMixer::GainToDecibels(float gain) {
    // Written as a negation so that NaN counts as silence too.
    if (!(gain > 0.f)) return SilentDb;
    return std::clamp(20.f * std::log10(std::min(gain, 1.f)), SilentDb, 0.f);
}

}  // namespace Engine
