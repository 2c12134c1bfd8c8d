// A control's own click, enter and leave sounds, on the audio source of its object. It plays
// regardless of the sound manager's switches.
#pragma once
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

namespace Tavri {

class ButtonAudio : public Engine::Component {
public:
    Engine::AudioClipPtr ButtonClickSound;
    Engine::AudioClipPtr ButtonEnterSound;
    Engine::AudioClipPtr ButtonExitSound;

    // Bound to the control's pointer events.
    void OnPointerEnter() { playSound(ButtonEnterSound); }
    void OnPointerClick() { playSound(ButtonClickSound); }
    void OnPointerExit() { playSound(ButtonExitSound); }

    void playSound(const Engine::AudioClipPtr& theClip);

protected:
    void Start() override;

private:
    Engine::AudioSource* localAudio = nullptr;
};

}  // namespace Tavri
