/*
 * Opens the sound device through SDL_mixer, falls back to SDL's dummy driver when no real one
 * opens, and keeps track of who started the sound on each mixer channel. Audio and AudioBackend
 * share one State, reached through S(). A source takes a token from NextToken, passes it to
 * PlayChunk, and later shows the channel and token to Owns or Release. PlayChunk returns -1 until
 * Open has succeeded.
 */
#include "engine/audio/Audio.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace Engine {
namespace {
// Token 0 marks a channel nobody holds. The epoch and last token survive Close, so a token from an
// earlier session is not handed out again.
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

// ALSA prints its own failures on standard error, line after line; the one line we write says it.
extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
// Has to run before SDL opens the device, or the first failures would already be printed. Does
// nothing when the library or the symbol is missing.
void SilenceAlsaLibrary() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);  // the same copy SDL loads later
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&QuietAlsa);
}

// Leaves nothing half open on failure, so the caller can try again with another driver. The reason
// is written only on failure.
bool OpenDevice(const AudioOptions& options, std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(options.Frequency, AUDIO_S16SYS, options.Channels, options.ChunkSize) != 0) {
        why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}
}  // namespace

bool Audio::DeviceLikely(const std::string& devDir, const char* pulseServer, const char* runtimeDir) {
    namespace fs = std::filesystem;
    if (pulseServer && *pulseServer) return true;
    // The error_code overloads turn a missing or unreadable directory into "nothing found" instead
    // of an exception.
    std::error_code ec;
    if (runtimeDir && *runtimeDir)
        for (const char* socket : {"pulse/native", "pipewire-0"})
            if (fs::exists(fs::path(runtimeDir) / socket, ec)) return true;
    for (fs::directory_iterator it(devDir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("pcm")) return true;
    return false;
}

// A second call while open returns true and ignores its options. An explicitly chosen driver is
// tried even when no device seems likely.
bool Audio::Open(const AudioOptions& options) {
    auto& s = S();
    if (s.open) return true;
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    // No card and no sound server: go straight to silence instead of letting every driver fail.
    const bool none = !(chosen && *chosen) &&
                      !DeviceLikely("/dev/snd", std::getenv("PULSE_SERVER"), std::getenv("XDG_RUNTIME_DIR"));
    std::string why = "no sound card or sound server found";
    bool ok = false;
    if (!none) {
        if (!(chosen && std::string_view(chosen) == "dummy")) SilenceAlsaLibrary();
        ok = OpenDevice(options, why);
    }
    if (!ok) {
        // Silence plays on the dummy driver, so sources keep time as with a card.
        const bool env = chosen != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned.
        const std::string saved = env ? chosen : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string dummyWhy;
        ok = OpenDevice(options, dummyWhy);
        // The override lasts only for this attempt, so a later Open looks for a real device again.
        if (env) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
        Log::Warning("No sound (" + why + "): playing silently");
        if (!ok) return false;
    }
    const int n = Mix_AllocateChannels(options.MixChannels > 0 ? options.MixChannels : 32);
    s.owners.assign(static_cast<size_t>(n), 0);
    s.open = true;
    ++s.epoch;
    // DriverName returns an empty string until open is set, so this has to come after it.
    if (DriverName() != "dummy") Log::Info("Audio open on driver " + DriverName());
    return true;
}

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
        s.owners.resize(static_cast<size_t>(n), 0);
        ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    }
    if (ch < 0) {
        Log::Warning(std::string("Could not play a sound: ") + Mix_GetError());
        return -1;
    }
    if (static_cast<size_t>(ch) >= s.owners.size()) s.owners.resize(static_cast<size_t>(ch) + 1, 0);
    s.owners[static_cast<size_t>(ch)] = token;
    return ch;
}

// A reused channel carries the newer token, so the earlier source gets false. The token stays when
// a sound ends by itself, so true does not mean it is still playing.
bool Owns(int channel, uint64_t token) {
    auto& s = S();
    return s.open && channel >= 0 && static_cast<size_t>(channel) < s.owners.size() &&
           s.owners[static_cast<size_t>(channel)] == token;
}

// The ownership check keeps a source from halting a sound that has since taken over its channel.
void Release(int channel, uint64_t token) {
    if (!Owns(channel, token)) return;
    Mix_HaltChannel(channel);
    S().owners[static_cast<size_t>(channel)] = 0;
}

}  // namespace AudioBackend
}  // namespace Engine
