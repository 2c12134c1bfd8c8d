/*
 * Sends each load, read or write of the master volume to its installed hook if there is one, and
 * otherwise to a value kept in the running App's state and backed by PlayerPrefs.
 */
#include "services/sound/VolumeSettings.h"

#include "engine/core/App.h"
#include "engine/store/PlayerPrefs.h"

namespace Tavri {
namespace {
// The running App's volume hooks and built-in volume.
struct Run {
    VolumeSettings::Hooks Hooks;
    float Volume = 0.f;
};
VolumeSettings::Hooks& Current() { return Engine::RunStateOf<Run>().Hooks; }
float& builtInVolume() { return Engine::RunStateOf<Run>().Volume; }
}  // namespace

void VolumeSettings::Install(Hooks hooks) { Current() = std::move(hooks); }

void VolumeSettings::UseBuiltIn() {
    Current() = {};
    builtInVolume() = 0.f;
}

float VolumeSettings::LoadVolume() {
    if (Current().LoadVolume) return Current().LoadVolume();
    // With no saved key the current value stays, so a volume set without persist survives a later
    // load.
    if (Engine::PlayerPrefs::HasKey(AUDIO_KEY)) builtInVolume() = Engine::PlayerPrefs::GetFloat(AUDIO_KEY, 0.f);
    return builtInVolume();
}

// The built-in branch does not read PlayerPrefs, so it gives 0 until LoadVolume or SetVolume has
// run.
float VolumeSettings::GetVolume() { return Current().GetVolume ? Current().GetVolume() : builtInVolume(); }

void VolumeSettings::SetVolume(float vol, bool persist) {
    if (Current().SetVolume) return Current().SetVolume(vol, persist);
    builtInVolume() = vol;
    if (persist) Engine::PlayerPrefs::SetFloat(AUDIO_KEY, vol);
}

}  // namespace Tavri
