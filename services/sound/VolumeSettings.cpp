/*
 * Stores the master volume behind replaceable hooks. Each hook is checked separately, so a call
 * without one falls back to audioVolume and the preferences.
 */
#include "services/sound/VolumeSettings.h"

#include "engine/store/PlayerPrefs.h"

namespace Tavri {
namespace {
float audioVolume = 0.f;
VolumeSettings::Hooks& Current() {
    // Built on first use, so Install works even during static initialization.
    static VolumeSettings::Hooks hooks;
    return hooks;
}
}  // namespace

void VolumeSettings::Install(Hooks hooks) { Current() = std::move(hooks); }

void VolumeSettings::UseBuiltIn() {
    Current() = {};
    audioVolume = 0.f;
}

float VolumeSettings::LoadVolume() {
    if (Current().LoadVolume) return Current().LoadVolume();
    // Without a saved key the value in memory stays as it is.
    if (Engine::PlayerPrefs::HasKey(AUDIO_KEY)) audioVolume = Engine::PlayerPrefs::GetFloat(AUDIO_KEY, 0.f);
    return audioVolume;
}

float VolumeSettings::GetVolume() { return Current().GetVolume ? Current().GetVolume() : audioVolume; }

void VolumeSettings::SetVolume(float vol, bool persist) {
    if (Current().SetVolume) return Current().SetVolume(vol, persist);
    audioVolume = vol;
    if (persist) Engine::PlayerPrefs::SetFloat(AUDIO_KEY, vol);
}

}  // namespace Tavri
