// A component that plays one clip at a time, once or looping, routed through a mixer group
// (the default mixer's master group when none is set). Deactivating or destroying its object
// stops it. Without an audio device it keeps time silently, so game logic that asks whether it
// is playing behaves the same headless.
#pragma once
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

#include <chrono>
#include <cstdint>

namespace Engine {

class AudioMixerGroup;

class AudioSource : public Component {
public:
    AudioClipPtr Clip;
    float Volume = 1.f;           // 0..1
    bool Loop = false;            // read when Play starts
    float SpatialBlend = 0.f;     // 0: flat stereo; the game's sounds are all non-positional
    AudioMixerGroup* OutputAudioMixerGroup = nullptr;

    // Starts the clip from its beginning (restarts it if it is playing).
    void Play();
    void Stop();
    bool IsPlaying() const;
    // Seconds since Play, within the clip (wrapped when looping); 0 when stopped.
    float Time() const;
    // Volume times the mixer chain's gains, 0..1.
    float EffectiveVolume() const;

protected:
    void LateUpdate(const FrameTime&) override;  // follows volume changes while playing
    void OnDisable() override { Stop(); }
    void OnDestroy() override { Stop(); }

private:
    void ApplyVolume() const;
    int channel = -1;
    uint64_t token = 0;
    bool playing = false;
    bool looping = false;
    AudioClipPtr playingClip;
    std::chrono::steady_clock::time_point startedAt;
};

}  // namespace Engine
