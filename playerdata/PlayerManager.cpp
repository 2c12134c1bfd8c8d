#include "playerdata/PlayerManager.h"

#include "engine/core/Log.h"
#include "playerdata/VeskSave.h"

#include <algorithm>
#include <limits>

namespace Player {
namespace {

// Totals stop at the largest value rather than wrap round.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

PlayerData* RecordFor(const char* operation) {
    PlayerData* player = PlayerManager::GetPlayerData();
    if (!player)
        Engine::Log::Error(std::string("PlayerManager.") + operation +
                           " before the document was loaded; nothing changed");
    return player;
}

void ApplyWonLevel(ModeConfig& stored, const ModeConfig& config) {
    stored.Level = SaturatingAdd(config.Level, 1);
    stored.Score = SaturatingAdd(stored.Score, config.Score);
    stored.Time = SaturatingAdd(stored.Time, config.Time);
}

template <class Fn>
void Change(const char* operation, Fn&& change) {
    if (PlayerData* player = RecordFor(operation)) {
        change(*player);
        VeskSave::SaveVeskConfig();
    }
}

}  // namespace

PlayerData* PlayerManager::GetPlayerData() {
    auto& root = VeskSave::veskConfig;
    if (!root || !root->playerData) return nullptr;
    return &*root->playerData;
}

void PlayerManager::SetFbId(std::optional<std::string> fbId) {
    Change("SetFbId", [&](PlayerData& p) { p.FbId = std::move(fbId); });
}
void PlayerManager::SetUsername(std::optional<std::string> username) {
    Change("SetUsername", [&](PlayerData& p) { p.Username = std::move(username); });
}
void PlayerManager::SetCountryCode(std::optional<std::string> countryCode) {
    Change("SetCountryCode", [&](PlayerData& p) { p.CountryCode = std::move(countryCode); });
}
void PlayerManager::SetCountryName(std::optional<std::string> countryName) {
    Change("SetCountryName", [&](PlayerData& p) { p.CountryName = std::move(countryName); });
}
void PlayerManager::SetOneSignalId(std::optional<std::string> oneId) {
    Change("SetOneSignalId", [&](PlayerData& p) { p.OneId = std::move(oneId); });
}
void PlayerManager::SetIsChallengeMe(bool status) {
    Change("SetIsChallengeMe", [&](PlayerData& p) { p.IsChallenge = status; });
}

void PlayerManager::SetModeEasy(const ModeConfig& config) {
    Change("SetModeEasy", [&](PlayerData& p) { ApplyWonLevel(p.ModeEasy, config); });
}
void PlayerManager::SetModeNormal(const ModeConfig& config) {
    Change("SetModeNormal", [&](PlayerData& p) { ApplyWonLevel(p.ModeNormal, config); });
}
void PlayerManager::SetModeHard(const ModeConfig& config) {
    Change("SetModeHard", [&](PlayerData& p) { ApplyWonLevel(p.ModeHard, config); });
}

void PlayerManager::SetChallenge(const ChallengeConfig& challenge) {
    Change("SetChallenge", [&](PlayerData& p) {
        ChallengeConfig& stored = p.ModeChallenge;
        stored.Win = SaturatingAdd(stored.Win, challenge.Win);
        stored.Lose = SaturatingAdd(stored.Lose, challenge.Lose);
        stored.Star = std::max(0, SaturatingAdd(stored.Star, challenge.Star));
    });
}

void PlayerManager::SetCoin(int32_t coin) {
    Change("SetCoin", [&](PlayerData& p) {
        p.ModeChallenge.Coin = std::max(0, SaturatingAdd(p.ModeChallenge.Coin, coin));
    });
}

void PlayerManager::BuySkin(int32_t id) {
    Change("BuySkin", [&](PlayerData& p) {
        if (std::find(p.Skins.begin(), p.Skins.end(), id) == p.Skins.end()) p.Skins.push_back(id);
    });
}

bool PlayerManager::IsBuySkin(int32_t id) {
    const PlayerData* player = GetPlayerData();
    return player && std::find(player->Skins.begin(), player->Skins.end(), id) != player->Skins.end();
}

void PlayerManager::ResetGame() {
    Change("ResetGame", [](PlayerData& p) {
        for (ModeConfig* mode : {&p.ModeEasy, &p.ModeNormal, &p.ModeHard}) *mode = ModeConfig{.Level = 1};
    });
}

}  // namespace Player
