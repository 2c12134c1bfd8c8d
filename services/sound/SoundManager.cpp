/*
 * Plays looping music and short effects by clip name, each behind an on/off switch kept in the
 * preferences. Music gets one child object per track, named after its clip; musicList remembers
 * the sources so that later calls can find, stop or restart them. Effects borrow a pooled source
 * for the length of their clip instead. The switches are read at each play request, so a change
 * needs no other notice.
 */
#include "services/sound/SoundManager.h"

#include "engine/audio/AudioMixer.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"
#include "services/framework/PoolUtils.h"

namespace Tavri {

namespace {
// A key never saved reads as 0, so a switch is off until 1 has been stored for it.
bool SwitchOn(const char* key) { return Engine::PlayerPrefs::GetInt(key, 0) == 1; }
}  // namespace

SoundManager* SoundManager::Instance() {
    auto* app = Engine::App::TryCurrent();
    if (!app) return nullptr;
    auto& ins = app->State<Slot>().Instance;
    // Searches the scene only while the kept reference is empty; the result is still null when no
    // manager is found.
    if (!ins) ins = app->FindObjectOfType<SoundManager>();
    return ins.Get();
}

// ---- music ----------------------------------------------------------------------------------

Engine::AudioSource* SoundManager::FindMusicSource(std::string_view name) const {
    // The object's name is the track's key, so renaming a music child would hide it from every
    // lookup here. References whose source is gone are skipped.
    for (auto& ref : musicList)
        if (auto* s = ref.Get(); s && s->GetGameObject().Name == name) return s;
    return nullptr;
}

void SoundManager::PlayMusic(std::string_view musicName, float vol, bool isReload) {
    if (!IsMusicOn()) {
        if (debugLevel) Engine::Log::Info("[SoundManager.class] - Is Music Off : " + std::string(musicName));
        return;
    }
    // A track already playing is neither restarted nor changed in volume.
    if (IsMusicPlay(musicName)) return;
    Engine::AudioClipPtr clip;
    for (auto& m : musics)
        if (m && m->Name() == musicName) {
            clip = m;
            break;
        }
    // Other tracks stop before the clip is checked, so an unknown name still silences the music.
    // With isReload set they play on beside the new one.
    if (!musicList.empty() && !isReload) StopAllMusic();
    if (!clip) return;
    if (auto* source = FindMusicSource(clip->Name())) {
        if (source->IsPlaying()) return;
        // Volume and looping first: the device reads both when the clip starts.
        source->Volume = vol;
        source->Loop = true;
        source->Play();
        return;
    }
    // First request for this track: the child takes the clip's name because FindMusicSource looks
    // it up by that name next time.
    auto& child = GetGameObject().CreateChild(clip->Name());
    auto& source = child.Add<Engine::AudioSource>();
    source.Clip = clip;
    source.Loop = true;
    source.Volume = volumeMusic;
    source.OutputAudioMixerGroup = Engine::AudioMixer::Default().FindGroup("Music");
    source.Play();
    musicList.emplace_back(&source);
}

// Works only on tracks PlayMusic has already made a source for; a playing track is left alone and
// an unknown name does nothing.
void SoundManager::RestartIfStopped(std::string_view music) {
    if (musicList.empty()) return;
    if (auto* source = FindMusicSource(music); source && !source->IsPlaying()) source->Play();
}

void SoundManager::ReplayMusic(std::string_view music) {
    if (IsMusicOn()) RestartIfStopped(music);
}

void SoundManager::PlayContinue(std::string_view music) {
    if (IsSoundOn()) RestartIfStopped(music);
}

bool SoundManager::IsMusicPlay(std::string_view music) const {
    auto* source = FindMusicSource(music);
    return source && source->IsPlaying();
}

void SoundManager::StopMusic(std::string_view music) {
    if (auto* source = FindMusicSource(music)) source->Stop();
}

void SoundManager::StopAllMusic() {
    // Stopped sources stay in musicList, which lets PlayMusic and RestartIfStopped use them again.
    for (auto& ref : musicList)
        if (auto* s = ref.Get()) s->Stop();
}

// Stores the switch but starts nothing; music is heard again only after a play or replay call.
void SoundManager::MusicOn() { Engine::PlayerPrefs::SetInt(MUSIC_KEY, 1); }

void SoundManager::MusicOff() {
    StopAllMusic();
    Engine::PlayerPrefs::SetInt(MUSIC_KEY, 0);
}

bool SoundManager::IsMusicOn() const { return SwitchOn(MUSIC_KEY); }

// ---- effects --------------------------------------------------------------------------------

Engine::AudioClipPtr SoundManager::GetAudioClipByName(std::string_view name) const {
    // Empty entries are skipped and the first clip of that name wins; for an unknown name
    // PlaySound gets null and plays nothing.
    for (auto& c : sounds)
        if (c && c->Name() == name) return c;
    return nullptr;
}

void SoundManager::PlaySound(std::string_view soundName, Engine::Vec3 /*position: effects are flat*/, float vol,
                             float time, const Callback& callback) {
    if (IsSoundOn()) {
        if (auto clip = GetAudioClipByName(soundName)) {
            if (auto* t = PoolUtils::SpawnSound(SOUND_POOL_ITEM, {}, {})) {
                if (auto* source = t->GetGameObject().Get<Engine::AudioSource>()) {
                    // A pooled source still carries its last user's settings, so each one this
                    // effect relies on is set before Play.
                    source->SpatialBlend = 0.f;
                    source->Volume = vol;
                    source->Clip = clip;
                    source->Loop = false;
                    source->Play();
                    // The pool's own delayed give-back: it skips a source that has been handed
                    // out again in the meantime, so a late call never cuts another effect short.
                    PoolUtils::DespawnSound(t, clip->Length());
                } else {
                    // An item without an audio source has nothing to play and goes straight back
                    // to the pool.
                    PoolUtils::DespawnSound(t);
                }
            }
        }
    } else if (debugLevel) {
        Engine::Log::Info("[SoundManager.class] - Is Sound Off : " + std::string(soundName));
    }
    // Reached whether or not a sound was played, so game logic waiting on the callback goes on
    // with effects off. The delay is the caller's time, not the clip's length: a time of 0.5 with
    // a 2-second clip calls back while it still plays.
    if (!callback) return;
    // A paused game's timer would never run out: call at once.
    if (GetApp().GetClock().TimeScale() != 0.f)
        GetApp().DelayedCall(time, callback);
    else
        callback();
}

void SoundManager::SoundOn() { Engine::PlayerPrefs::SetInt(SOUND_KEY, 1); }
// Blocks later effects only; those already playing run to their end.
void SoundManager::SoundOff() { Engine::PlayerPrefs::SetInt(SOUND_KEY, 0); }
bool SoundManager::IsSoundOn() const { return SwitchOn(SOUND_KEY); }

void SoundManager::VibrationOn() { Engine::PlayerPrefs::SetInt(VIBRATION_KEY, 1); }
void SoundManager::VibrationOff() { Engine::PlayerPrefs::SetInt(VIBRATION_KEY, 0); }
bool SoundManager::IsVibrationOn() const { return SwitchOn(VIBRATION_KEY); }
void SoundManager::PlayVibration() { (void)IsVibrationOn(); }

}  // namespace Tavri
