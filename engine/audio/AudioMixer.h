// Mixers route sources through groups whose volumes multiply down to the mixer's master group.
// Named parameters can be exposed on a group's volume; they are in decibels, as volume faders
// are: 0 dB is full volume, -80 dB (or lower) is silence, values above 0 dB are held at 0 dB.
// The default mixer has the groups "Master", "Music" and "Effects" with the parameters
// "MasterVolume", "MusicVolume" and "EffectsVolume".
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class AudioMixer;

class AudioMixerGroup {
public:
    const std::string& Name() const { return name; }
    AudioMixer* Mixer() const { return mixer; }
    AudioMixerGroup* Parent() const { return parent; }
    float Volume = 1.f;  // linear gain of this group alone, 0..1
    // This group's gain times its parents' gains.
    float EffectiveVolume() const;

private:
    friend class AudioMixer;
    std::string name;
    AudioMixer* mixer = nullptr;
    AudioMixerGroup* parent = nullptr;
};

class AudioMixer {
public:
    static constexpr float SilentDb = -80.f;

    explicit AudioMixer(std::string name);
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    static AudioMixer& Default();

    const std::string& Name() const { return name; }
    AudioMixerGroup& Master() { return *groups.front(); }
    // A new group under `parent` (null: under the master group).
    AudioMixerGroup& AddGroup(std::string groupName, AudioMixerGroup* parent = nullptr);
    AudioMixerGroup* FindGroup(std::string_view groupName) const;

    void ExposeVolume(std::string parameter, AudioMixerGroup& group);
    // False for a parameter that is not exposed.
    bool SetFloat(std::string_view parameter, float decibels);
    bool GetFloat(std::string_view parameter, float& decibels) const;

    static float DecibelsToGain(float db);
    static float GainToDecibels(float gain);

private:
    std::string name;
    std::vector<std::unique_ptr<AudioMixerGroup>> groups;
    std::map<std::string, AudioMixerGroup*, std::less<>> exposed;
};

}  // namespace Engine
