/*
 * Holds the single score and volume object in a slot of the App's run state, and passes the high
 * score and the volume through PlayerPrefs under two keys.
 */
#include "puzzle/GlobalGameManager.h"

#include "engine/core/App.h"
#include "engine/store/PlayerPrefs.h"

namespace Puzzle {

GlobalGameManager& GlobalGameManager::Instance() {
    auto& slot = Engine::RunStateOf<Slot>().Instance;
    if (!slot) slot = std::make_unique<GlobalGameManager>();
    return *slot;
}

void GlobalGameManager::Reset() { Engine::RunStateOf<Slot>().Instance.reset(); }

void GlobalGameManager::SetGameOver() {
    // A tie writes nothing. With no stored score the comparison is against 0, so a run ending on 0
    // leaves the key absent.
    if (GetHighScore() < Score) Engine::PlayerPrefs::SetInt(HIGH_SCORE_KEY, Score);
}

int GlobalGameManager::GetHighScore() const { return Engine::PlayerPrefs::GetInt(HIGH_SCORE_KEY, 0); }

void GlobalGameManager::ClearHighScore() { Engine::PlayerPrefs::DeleteKey(HIGH_SCORE_KEY); }

void GlobalGameManager::SetVolume(float vol, bool persist) {
    audioVolume = vol;
    if (persist) Engine::PlayerPrefs::SetFloat(AUDIO_KEY, vol);
}

float GlobalGameManager::LoadVolume() {
    if (Engine::PlayerPrefs::HasKey(AUDIO_KEY)) audioVolume = Engine::PlayerPrefs::GetFloat(AUDIO_KEY, audioVolume);
    return audioVolume;
}

}  // namespace Puzzle
