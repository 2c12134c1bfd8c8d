/*
 * Plays a control's sounds through one source, so each new sound replaces its clip; a missing clip
 * or an inactive source means silence.
 */
#include "services/sound/ButtonAudio.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace Tavri {

void ButtonAudio::Start() {
    localAudio = GetComponent<Engine::AudioSource>();
    if (!localAudio) Engine::Log::Warning("No AudioSource on ButtonAudio");
}

void ButtonAudio::playSound(const Engine::AudioClipPtr& theClip) {
    if (!theClip || !localAudio || !localAudio->IsActiveAndEnabled()) return;
    localAudio->Clip = theClip;
    localAudio->Play();
}

}  // namespace Tavri
