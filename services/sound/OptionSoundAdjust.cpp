/*
 * Keeps a slider and the mixer's master volume in step. Start loads the stored value and pushes it
 * into the slider; the slider's handler writes each new value to the mixer and to VolumeSettings
 * without saving, and OnDisable reads the mixer back and saves.
 */
#include "services/sound/OptionSoundAdjust.h"

#include "engine/audio/AudioMixer.h"
#include "engine/core/GameObject.h"
#include "services/sound/VolumeSettings.h"

namespace Tavri {

void OptionSoundAdjust::TakeSourceAndGroup() {
    testSound = GetComponent<Engine::AudioSource>();
    // A source routed nowhere plays through the default mixer's master group.
    mixerGroup = testSound && testSound->OutputAudioMixerGroup ? testSound->OutputAudioMixerGroup
                                                               : &Engine::AudioMixer::Default().Master();
}

void OptionSoundAdjust::Start() {
    TakeSourceAndGroup();
    VolumeSettings::LoadVolume();
    if (SoundSlider.SetValue) SoundSlider.SetValue(VolumeSettings::GetVolume());
}

void OptionSoundAdjust::SoundSliderOnUpdateHandler() {
    if (!SoundSlider.GetValue) return;
    const float value = SoundSlider.GetValue();
    if (mixerGroup && mixerGroup->Mixer()) mixerGroup->Mixer()->SetFloat(MASTER_VOLUME, value);
    VolumeSettings::SetVolume(value, false);
    // A sample still playing is left alone, so dragging the slider does not restart it at every
    // step.
    if (testSound && !testSound->IsPlaying()) testSound->Play();
}

void OptionSoundAdjust::OnDisable() {
    if (!mixerGroup) TakeSourceAndGroup();  // switched off before its first frame
    float value = 1.f;
    if (!mixerGroup || !mixerGroup->Mixer() || !mixerGroup->Mixer()->GetFloat(MASTER_VOLUME, value)) value = 1.f;
    VolumeSettings::SetVolume(value, true);
}

}  // namespace Tavri
