#include "screens/flow/PlayerProgress.h"

#include "playerdata/AchievementManager.h"
#include "playerdata/PlayerManager.h"
#include "playerdata/VeskSave.h"
#include "puzzle/GameManager.h"
#include "screens/flow/ScreenSounds.h"

namespace Screens {

Player::ModeConfig* ProgressOf(Puzzle::GameDifficult mode) {
    Player::PlayerData* data = Player::PlayerManager::GetPlayerData();
    if (!data) return nullptr;
    switch (mode) {
        case Puzzle::GameDifficult::Easy: return &data->ModeEasy;
        case Puzzle::GameDifficult::Normal: return &data->ModeNormal;
        case Puzzle::GameDifficult::Hard: return &data->ModeHard;
        case Puzzle::GameDifficult::Challenge: break;
    }
    return nullptr;
}

int SavedLevel(Puzzle::GameDifficult mode) {
    const Player::ModeConfig* progress = ProgressOf(mode);
    return progress ? progress->Level : 1;
}

void InstallSavedLevelSource() {
    Puzzle::GameManager::SavedLevelSource() = [](Puzzle::GameDifficult mode) { return SavedLevel(mode); };
}

void LoadPlayerDocument() {
    if (Player::VeskSave::veskConfig()) return;
    Player::VeskSave::LoadVeskConfig();
    Player::VeskSave::RunFirstStart([] {
        ScreenSounds::MusicOn();
        ScreenSounds::SoundOn();
    });
}

bool BookWonLevel(Puzzle::GameDifficult mode, int32_t level, int32_t score, int32_t time) {
    const Player::ModeConfig won{.Level = level, .Time = time, .Score = score};
    bool saved = false;
    switch (mode) {
        case Puzzle::GameDifficult::Easy: saved = Player::PlayerManager::SetModeEasy(won); break;
        case Puzzle::GameDifficult::Normal: saved = Player::PlayerManager::SetModeNormal(won); break;
        case Puzzle::GameDifficult::Hard: saved = Player::PlayerManager::SetModeHard(won); break;
        case Puzzle::GameDifficult::Challenge: return false;
    }
    // Counted even when the level could not be saved: each is its own write.
    const bool counted = Player::AchievementManager::ReportLevelWon(mode);
    return saved && counted;
}

}  // namespace Screens
