/*
 * Checks and stores PCM samples, and turns them into an SDL_mixer chunk when one is first asked
 * for. FromFloat converts to 16 bits and hands over to FromPcm, which does the checking for both.
 * Device caches its chunk together with the device's epoch and builds a new one after the device
 * was reopened.
 */
#include "engine/audio/AudioClip.h"

#include "engine/audio/AudioBackend.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine {

AudioClip::AudioClip(std::string n, std::vector<int16_t> s, int ch, int rate)
    : name(std::move(n)), samples(std::move(s)), channels(ch), sampleRate(rate) {}

// Defined here because destroying the unique_ptr needs the full DeviceData type, which the class
// header only declares.
AudioClip::~AudioClip() = default;

std::shared_ptr<AudioClip> AudioClip::FromPcm(std::string name, std::vector<int16_t> interleaved, int channels,
                                              int sampleRate) {
    // The channel count is tested first, so the remainder never divides by zero. Five samples in
    // stereo are refused, as they leave half a frame.
    if ((channels != 1 && channels != 2) || sampleRate < 8000 || sampleRate > 192000 || interleaved.empty() ||
        interleaved.size() % static_cast<size_t>(channels) != 0) {
        Log::Warning("Refused audio clip '" + name + "': bad sample format");
        return nullptr;
    }
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), std::move(interleaved), channels, sampleRate));
}

std::shared_ptr<AudioClip> AudioClip::FromFloat(std::string name, const std::vector<float>& interleaved, int channels,
                                                int sampleRate) {
    std::vector<int16_t> pcm(interleaved.size());
    for (size_t i = 0; i < interleaved.size(); ++i) {
        // NaN and infinities become silence. Full scale maps to 32767 and -32767.
        const float v = std::isfinite(interleaved[i]) ? std::clamp(interleaved[i], -1.f, 1.f) : 0.f;
        pcm[i] = static_cast<int16_t>(std::lround(v * 32767.f));
    }
    return FromPcm(std::move(name), std::move(pcm), channels, sampleRate);
}

float AudioClip::Length() const { return static_cast<float>(Frames()) / static_cast<float>(sampleRate); }

namespace {
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, as WAV is little-endian: 0x12345678 is written as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xffff));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
}  // namespace

// The clip owns the result, which stays valid until the clip dies or a later call replaces it.
AudioClip::DeviceData* AudioClip::Device() const {
    if (!AudioBackend::IsOpen()) return nullptr;
    if (device && device->Epoch == AudioBackend::Epoch()) return device.get();
    // Hand SDL_mixer a small in-memory WAV so it converts to the device's format itself.
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> wav;
    wav.reserve(44 + bytes);
    for (char c : std::string("RIFF")) wav.push_back(static_cast<uint8_t>(c));
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the
    // samples.
    Put32(wav, 36 + bytes);
    for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
    Put32(wav, 16);
    Put16(wav, 1);
    Put16(wav, static_cast<uint16_t>(channels));
    Put32(wav, static_cast<uint32_t>(sampleRate));
    // Bytes per second: 44100 Hz in stereo gives 176400.
    Put32(wav, static_cast<uint32_t>(sampleRate * channels * 2));
    Put16(wav, static_cast<uint16_t>(channels * 2));
    Put16(wav, 16);
    for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
    Put32(wav, bytes);
    for (int16_t s : samples) Put16(wav, static_cast<uint16_t>(s));
    SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    // The 1 makes SDL_mixer close rw, also on failure. The chunk has its own memory, so wav may go
    // out of scope.
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        Log::Warning("Audio clip '" + name + "' could not be prepared: " + Mix_GetError());
        return nullptr;
    }
    // Replaced only after a successful load; this also frees the stale chunk.
    device = std::make_unique<DeviceData>();
    device->Chunk = chunk;
    device->Epoch = AudioBackend::Epoch();
    return device.get();
}

}  // namespace Engine
