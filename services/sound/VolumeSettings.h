// Where the master-volume slider keeps its value. The game's session keeper can take it over
// with Install; until then the value lives here and is saved under "AudioVolume" (a float, in
// the mixer's decibels: 0 is full volume, so an unsaved volume means full volume).
#pragma once
#include <functional>

namespace Tavri {

class VolumeSettings {
public:
    static constexpr const char* AUDIO_KEY = "AudioVolume";

    struct Hooks {
        std::function<float()> LoadVolume;           // reads the saved value, returns the current one
        std::function<float()> GetVolume;
        std::function<void(float, bool)> SetVolume;  // value, persist
    };
    static void Install(Hooks hooks);
    static void UseBuiltIn();

    static float LoadVolume();
    static float GetVolume();
    static void SetVolume(float vol, bool persist);
};

}  // namespace Tavri
