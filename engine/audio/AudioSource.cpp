/*
 * Plays a clip through AudioBackend and answers whether and where it is playing. Play takes a new
 * token and a channel, and later calls touch that channel only while the token still owns it.
 * Without a channel, the clock started in Play stands in for the device.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace Engine {

float AudioSource::EffectiveVolume() const {
    const AudioMixerGroup& group = OutputAudioMixerGroup ? *OutputAudioMixerGroup : AudioMixer::Default().Master();
    const float v = std::isfinite(Volume) ? std::clamp(Volume, 0.f, 1.f) : 0.f;
    return v * group.EffectiveVolume();
}

void AudioSource::ApplyVolume() const {
    // A gain of 0.5 becomes 64 of SDL_mixer's 128.
    if (AudioBackend::Owns(channel, token))
        Mix_Volume(channel, static_cast<int>(std::lround(EffectiveVolume() * MIX_MAX_VOLUME)));
}

void AudioSource::Play() {
    Stop();
    if (!Clip || !IsActiveAndEnabled()) return;
    // Holds the clip, and with it the chunk, even if Clip is changed during playback.
    playingClip = Clip;
    looping = Loop;
    playing = true;
    startedAt = std::chrono::steady_clock::now();
    token = AudioBackend::NextToken();
    if (auto* data = Clip->Device()) {
        channel = AudioBackend::PlayChunk(data->Chunk, looping, token);
        // Set at once, since a reused channel may still have the last sound's volume.
        ApplyVolume();
    }
}

void AudioSource::Stop() {
    if (channel >= 0) AudioBackend::Release(channel, token);
    channel = -1;
    playing = false;
    // Let go only after the channel is halted, as this may free the chunk.
    playingClip.reset();
}

bool AudioSource::IsPlaying() const {
    if (!playing || !playingClip) return false;
    if (channel >= 0) return AudioBackend::Owns(channel, token) && Mix_Playing(channel) != 0;
    // No device: the clip plays for its length in real time, as a device would.
    if (looping) return true;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    return elapsed < playingClip->Length();
}

float AudioSource::Time() const {
    if (!IsPlaying()) return 0.f;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    const double len = playingClip->Length();
    // Five seconds into a looping clip of two seconds this gives 1.
    return static_cast<float>(looping && len > 0 ? std::fmod(elapsed, len) : std::min(elapsed, len));
}

void AudioSource::LateUpdate(const FrameTime&) { ApplyVolume(); }

}  // namespace Engine
