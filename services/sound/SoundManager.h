// Background music and sound effects, and the player's music, sound and vibration switches
// (preference keys "music", "sound", "vibration"; 1 is on, anything else off). One live
// instance, found through Instance(); it is never created on demand, so the loading scene's
// set-up provides one that survives scene changes. Effects borrow sources from the pool
// "Pool_Sound" and give them back after the clip's length in game time; each music track keeps
// one looping source on a child object named after its clip.
#pragma once
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "services/framework/MonoBase.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavri {

class SoundManager : public MonoBase {
public:
    using Callback = std::function<void()>;

    static constexpr const char* MUSIC_KEY = "music";
    static constexpr const char* SOUND_KEY = "sound";
    static constexpr const char* VIBRATION_KEY = "vibration";
    static constexpr const char* SOUND_POOL_ITEM = "sound_pool";

    static SoundManager* Instance();

    float volume = 1.f;
    float volumeMusic = 1.f;
    bool debugLevel = false;
    std::vector<Engine::AudioClipPtr> musics;
    std::vector<Engine::AudioClipPtr> sounds;
    std::vector<Engine::Ref<Engine::AudioSource>> musicList;

    // Music
    void PlayMusic(std::string_view musicName, float vol, bool isReload);
    void PlayMusic(std::string_view musicName, float vol) { PlayMusic(musicName, vol, false); }
    void PlayMusic(std::string_view musicName) { PlayMusic(musicName, volumeMusic, false); }
    void ReplayMusic(std::string_view music);
    void PlayContinue(std::string_view music);
    bool IsMusicPlay(std::string_view music) const;
    void StopMusic(std::string_view music);
    void StopAllMusic();
    void MusicOn();
    void MusicOff();
    bool IsMusicOn() const;

    // Effects
    void PlaySound(std::string_view soundName, Engine::Vec3 position, float vol, float time, const Callback& callback);
    void PlaySound(std::string_view soundName) { PlaySound(soundName, {}, volume, -1.f, nullptr); }
    void PlaySound(std::string_view soundName, float vol) { PlaySound(soundName, {}, vol, -1.f, nullptr); }
    void PlaySound(std::string_view soundName, float vol, float time, const Callback& callback) {
        PlaySound(soundName, {}, vol, time, callback);
    }
    void PlaySound(std::string_view soundName, float time, const Callback& callback) {
        PlaySound(soundName, {}, volume, time, callback);
    }
    void PlaySound(std::string_view soundName, Engine::Vec3 position) { PlaySound(soundName, position, volume, -1.f, nullptr); }
    Engine::AudioClipPtr GetAudioClipByName(std::string_view name) const;
    void SoundOn();
    void SoundOff();
    bool IsSoundOn() const;

    // Vibration: only the switch; the game has no vibration of its own.
    void VibrationOn();
    void VibrationOff();
    bool IsVibrationOn() const;
    void PlayVibration();

private:
    Engine::AudioSource* FindMusicSource(std::string_view name) const;
    void RestartIfStopped(std::string_view music);
    struct Slot {
        Engine::Ref<SoundManager> Instance;
    };
};

}  // namespace Tavri
