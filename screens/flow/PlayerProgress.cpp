#include "screens/flow/PlayerProgress.h"

#include "playerdata/PlayerManager.h"
#include "puzzle/GameManager.h"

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
    Puzzle::GameManager::SavedLevelSource = [](Puzzle::GameDifficult mode) { return SavedLevel(mode); };
}

}  // namespace Screens
