/*
 * Connects the saved player document to the puzzle and the services, which reach it through an
 * installed callback and an installed profile object. Reads look the record up afresh at each call
 * and writes go through PlayerManager, so nothing here keeps a pointer that a reload of the
 * document could leave stale.
 */
#include "screens/flow/PlayerProgress.h"

#include "playerdata/PlayerManager.h"
#include "playerdata/VeskSave.h"
#include "puzzle/GameManager.h"
#include "screens/flow/ScreenSounds.h"
#include "services/framework/PlayerProfile.h"

namespace Screens {

// The result points into the loaded document and is not owned by the caller; fetch it again after
// a reload instead of keeping it. Null means no document or Challenge.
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
    // The callback asks for the level when it is called, not when it is installed, so installing
    // it before the document is loaded is fine.
    Puzzle::GameManager::SavedLevelSource() = [](Puzzle::GameDifficult mode) { return SavedLevel(mode); };
}

namespace {
// The saved document's player record, one operation each through the player manager.
class SavedPlayerProfile : public Tavri::PlayerProfile {
public:
    // An empty optional stands both for no loaded player and for a player without an id; callers
    // cannot tell the two apart.
    std::optional<std::string> FbId() const override {
        const auto* player = Player::PlayerManager::GetPlayerData();
        return player ? player->FbId : std::nullopt;
    }
    std::optional<std::string> CountryCode() const override {
        const auto* player = Player::PlayerManager::GetPlayerData();
        return player ? player->CountryCode : std::nullopt;
    }
    bool SetFbId(std::optional<std::string> v) override { return Player::PlayerManager::SetFbId(std::move(v)); }
    bool SetUsername(std::optional<std::string> v) override { return Player::PlayerManager::SetUsername(std::move(v)); }
    bool SetCountryCode(std::optional<std::string> v) override {
        return Player::PlayerManager::SetCountryCode(std::move(v));
    }
    bool SetCountryName(std::optional<std::string> v) override {
        return Player::PlayerManager::SetCountryName(std::move(v));
    }
    bool SetOneSignalId(std::optional<std::string> v) override {
        return Player::PlayerManager::SetOneSignalId(std::move(v));
    }
};
}  // namespace

void InstallPlayerProfile() { Tavri::PlayerProfile::Install(std::make_unique<SavedPlayerProfile>()); }

void LoadPlayerDocument() {
    Player::VeskSave::LoadVeskConfig();
    // Runs after the load, as the first-start decision belongs to the document just read.
    Player::VeskSave::RunFirstStart([] {
        ScreenSounds::MusicOn();
        ScreenSounds::SoundOn();
    });
}

bool RecordWonLevel(Puzzle::GameDifficult mode, int32_t level, int32_t score, int32_t time) {
    // Named fields matter here: the parameters come as score, time while the record lists Time
    // before Score, and all are plain integers that would swap unnoticed.
    const Player::ModeConfig won{.Level = level, .Time = time, .Score = score};
    switch (mode) {
        case Puzzle::GameDifficult::Easy: return Player::PlayerManager::SetModeEasy(won);
        case Puzzle::GameDifficult::Normal: return Player::PlayerManager::SetModeNormal(won);
        case Puzzle::GameDifficult::Hard: return Player::PlayerManager::SetModeHard(won);
        case Puzzle::GameDifficult::Challenge: break;
    }
    return false;
}

}  // namespace Screens
