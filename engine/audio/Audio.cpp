/*
 * Opens and closes the SDL_mixer device and keeps track of which sound holds which channel. Open
 * sets up one shared State that the AudioBackend functions consult. A player takes a token from
 * NextToken, passes it to PlayChunk and later proves with it that the channel is still its own.
 * The state has no lock, so calls belong on one thread.
 */
#include "engine/audio/Audio.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"

#include <SDL.h>

#include <vector>

namespace Engine {
namespace {
// Token 0 marks a channel without an owner; NextToken counts up first, so real tokens start at 1.
struct State {
    bool open = false;
    uint64_t epoch = 0;
    uint64_t lastToken = 0;
    std::vector<uint64_t> owners;  // the token of the source that last started on each channel
};
State& S() {
    static State s;
    return s;
}
}  // namespace

bool Audio::Open(const AudioOptions& options) {
    auto& s = S();
    // A second call succeeds but ignores its options.
    if (s.open) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("No audio: ") + SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(options.Frequency, AUDIO_S16SYS, options.Channels, options.ChunkSize) != 0) {
        Log::Warning(std::string("No audio device: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const int n = Mix_AllocateChannels(options.MixChannels > 0 ? options.MixChannels : 32);
    s.owners.assign(static_cast<size_t>(n), 0);
    s.open = true;
    // Makes AudioClip::Device rebuild copies that were converted for an earlier device.
    ++s.epoch;
    // DriverName returns an empty string until open is set, so this comes after it.
    Log::Info("Audio open on driver " + DriverName());
    return true;
}

// The epoch and the last token survive closing, so tokens from before never match a channel after
// reopening.
void Audio::Close() {
    auto& s = S();
    if (!s.open) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.open = false;
    s.owners.clear();
}

bool Audio::IsOpen() { return S().open; }

std::string Audio::DriverName() {
    const char* d = S().open ? SDL_GetCurrentAudioDriver() : nullptr;
    return d ? d : "";
}

void Audio::SetMasterVolume(float decibels) { AudioMixer::Default().SetFloat("MasterVolume", decibels); }

float Audio::MasterVolume() {
    float db = 0.f;
    AudioMixer::Default().GetFloat("MasterVolume", db);
    return db;
}

namespace AudioBackend {

bool IsOpen() { return S().open; }
uint64_t Epoch() { return S().epoch; }
uint64_t NextToken() { return ++S().lastToken; }

int PlayChunk(Mix_Chunk* chunk, bool loop, uint64_t token) {
    auto& s = S();
    if (!s.open || !chunk) return -1;
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0) {
        // Every channel is busy: double them and try once more.
        const int n = Mix_AllocateChannels(static_cast<int>(s.owners.size()) * 2 + 8);
        // With 32 busy channels this asks for 72; the new ones start without an owner.
        s.owners.resize(static_cast<size_t>(n), 0);
        ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    }
    if (ch < 0) {
        Log::Warning(std::string("Could not play a sound: ") + Mix_GetError());
        return -1;
    }
    if (static_cast<size_t>(ch) >= s.owners.size()) s.owners.resize(static_cast<size_t>(ch) + 1, 0);
    // Overwrites the token of a finished sound, whose source thereby loses the channel.
    s.owners[static_cast<size_t>(ch)] = token;
    return ch;
}

bool Owns(int channel, uint64_t token) {
    auto& s = S();
    return s.open && channel >= 0 && static_cast<size_t>(channel) < s.owners.size() &&
           s.owners[static_cast<size_t>(channel)] == token;
}

void Release(int channel, uint64_t token) {
    // The channel may have passed to another source by now, whose sound must not be cut off.
    if (!Owns(channel, token)) return;
    Mix_HaltChannel(channel);
    S().owners[static_cast<size_t>(channel)] = 0;
}

}  // namespace AudioBackend
}  // namespace Engine
