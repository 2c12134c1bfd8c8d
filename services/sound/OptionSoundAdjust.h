// The master-volume slider: moving it sets the mixer's "MasterVolume" (in decibels, so the
// slider should run from -80 to 0) and plays a sample; leaving the screen saves the value.
#pragma once
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

#include <functional>

namespace Engine {
class AudioMixerGroup;
}

namespace Tavri {

// The slider control as this component sees it; the scene set-up binds it to the UI slider.
struct SliderLink {
    std::function<float()> GetValue;
    std::function<void(float)> SetValue;
};

class OptionSoundAdjust : public Engine::Component {
public:
    static constexpr const char* MASTER_VOLUME = "MasterVolume";

    SliderLink SoundSlider;

    // Bound to the slider's value-changed event.
    void SoundSliderOnUpdateHandler();

protected:
    void Start() override;
    void OnDisable() override;

private:
    void TakeSourceAndGroup();
    Engine::AudioSource* testSound = nullptr;
    Engine::AudioMixerGroup* mixerGroup = nullptr;
};

}  // namespace Tavri
