/*
 * Passes each sound request to the sound library after telling the listener its name, and reads or
 * changes the music and sound switches. Reading goes to the stored preferences, with or without a
 * live manager; a change goes through the manager when there is one and straight to the same keys
 * otherwise. Loading a scene by name is defined here too.
 */
#include "screens/flow/ScreenSounds.h"

#include "engine/core/App.h"
#include "engine/store/PlayerPrefs.h"
#include "services/sound/SoundManager.h"
#include "services/sound/SoundUtils.h"

namespace Screens {
namespace {
// Calling an empty std::function throws, so the listener is tested first.
void heard(std::string_view name) {
    if (ScreenSounds::Played()) ScreenSounds::Played()(name);
}
// Only a stored 1 counts as on; any other number reads as off.
bool switchOn(const char* key) { return Engine::PlayerPrefs::GetInt(key) == 1; }
}  // namespace

void ScreenSounds::Click() {
    heard("click");
    Tavri::SoundUtils::Click();
}
void ScreenSounds::Wood() {
    heard("wood");
    Tavri::SoundUtils::Wood();
}
void ScreenSounds::Eat() {
    heard("eat");
    Tavri::SoundUtils::Eat();
}
void ScreenSounds::Win() {
    heard("win");
    Tavri::SoundUtils::Win();
}
void ScreenSounds::GameOver() {
    heard("game_over");
    Tavri::SoundUtils::GameOver();
}
void ScreenSounds::Music() {
    heard("music");
    Tavri::SoundUtils::Music();
}
void ScreenSounds::ReplayMusic() {
    heard("replay_music");
    Tavri::SoundUtils::ReplayMusic();
}

bool ScreenSounds::IsMusicOn() { return switchOn(Tavri::SoundManager::MUSIC_KEY); }
bool ScreenSounds::IsSoundOn() { return switchOn(Tavri::SoundManager::SOUND_KEY); }

void ScreenSounds::MusicOn() {
    if (auto* m = Tavri::SoundManager::Instance()) m->MusicOn();
    else Engine::PlayerPrefs::SetInt(Tavri::SoundManager::MUSIC_KEY, 1);
}
void ScreenSounds::MusicOff() {
    // With no manager there is no music to stop from here, so only the preference changes.
    if (auto* m = Tavri::SoundManager::Instance()) m->MusicOff();
    else Engine::PlayerPrefs::SetInt(Tavri::SoundManager::MUSIC_KEY, 0);
}
void ScreenSounds::SoundOn() {
    if (auto* m = Tavri::SoundManager::Instance()) m->SoundOn();
    else Engine::PlayerPrefs::SetInt(Tavri::SoundManager::SOUND_KEY, 1);
}
void ScreenSounds::SoundOff() {
    if (auto* m = Tavri::SoundManager::Instance()) m->SoundOff();
    else Engine::PlayerPrefs::SetInt(Tavri::SoundManager::SOUND_KEY, 0);
}

void LoadScene(std::string_view name) {
    // With no running app the request is dropped silently.
    if (auto* app = Engine::App::TryCurrent()) app->LoadScene(name);
}

}  // namespace Screens
