/*
 * Changes the player record of the saved document. Each setter passes a small lambda to Change,
 * which finds the record, copies it, applies the lambda and writes the whole document, putting the
 * copy back if the write fails. The helpers hold the arithmetic: totals saturate, levels do not go
 * down on a win, and stars and coins stay at 0 or above.
 */
#include "playerdata/PlayerManager.h"

#include "engine/core/Log.h"
#include "playerdata/VeskSave.h"

#include <algorithm>
#include <limits>

namespace Player {
namespace {

// Totals stop at the largest value rather than wrap round.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    // The sum is formed in 64 bits because signed 32-bit overflow is undefined; clamping
    // afterwards brings it back into range.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// `operation` only names the caller in the error line. A null result means the document, or its
// player record, is absent.
PlayerData* RecordFor(const char* operation) {
    PlayerData* player = PlayerManager::GetPlayerData();
    if (!player)
        Engine::Log::Error(std::string("PlayerManager.") + operation +
                           " before the document was loaded; nothing changed");
    return player;
}

// A win never lowers the saved level: a bot told to play an earlier level must not undo progress.
void ApplyWonLevel(ModeConfig& stored, const ModeConfig& config) {
    // With 12 saved, winning level 4 compares 12 with 5 and keeps 12, yet the score and time of
    // that win are still added. Winning level 12 gives 13.
    stored.Level = std::max(stored.Level, SaturatingAdd(config.Level, 1));
    stored.Score = SaturatingAdd(stored.Score, config.Score);
    stored.Time = SaturatingAdd(stored.Time, config.Time);
}

// The change, then the whole document written; a write that was not committed undoes the change
// in memory, so nothing is shown that is not stored.
template <class Fn>
bool Change(const char* operation, Fn&& change) {
    PlayerData* player = RecordFor(operation);
    if (!player) return false;
    // The whole record is copied since the lambda may touch any field. It has to be taken before
    // the change runs, or there would be nothing to go back to.
    PlayerData before = *player;
    change(*player);
    if (VeskSave::SaveVeskConfig()) return true;
    *player = std::move(before);
    Engine::Log::Error(std::string("PlayerManager.") + operation + ": the change was not saved and is undone");
    return false;
}

// Stars and coins never go below 0.
void AddChallenge(ChallengeConfig& stored, const ChallengeConfig& change) {
    stored.Win = SaturatingAdd(stored.Win, change.Win);
    stored.Lose = SaturatingAdd(stored.Lose, change.Lose);
    // The change may be negative: 3 stars with a change of -5 end at 0. Wins and losses are only
    // saturated, not held at 0.
    stored.Star = std::max(0, SaturatingAdd(stored.Star, change.Star));
}
void AddCoin(ChallengeConfig& stored, int32_t coin) { stored.Coin = std::max(0, SaturatingAdd(stored.Coin, coin)); }
}  // namespace

// The pointer leads into the live document, so writing through it skips both the save and the undo
// that Change provides.
PlayerData* PlayerManager::GetPlayerData() {
    auto& root = VeskSave::veskConfig();
    if (!root || !root->playerData) return nullptr;
    return &*root->playerData;
}

// An empty optional clears the field. Moving the argument inside the lambda is fine because Change
// runs it at most once; the setters below work the same way.
bool PlayerManager::SetFbId(std::optional<std::string> fbId) {
    return Change("SetFbId", [&](PlayerData& p) { p.FbId = std::move(fbId); });
}
bool PlayerManager::SetUsername(std::optional<std::string> username) {
    return Change("SetUsername", [&](PlayerData& p) { p.Username = std::move(username); });
}
bool PlayerManager::SetCountryCode(std::optional<std::string> countryCode) {
    return Change("SetCountryCode", [&](PlayerData& p) { p.CountryCode = std::move(countryCode); });
}
bool PlayerManager::SetCountryName(std::optional<std::string> countryName) {
    return Change("SetCountryName", [&](PlayerData& p) { p.CountryName = std::move(countryName); });
}
bool PlayerManager::SetOneSignalId(std::optional<std::string> oneId) {
    return Change("SetOneSignalId", [&](PlayerData& p) { p.OneId = std::move(oneId); });
}
bool PlayerManager::SetIsChallengeMe(bool status) {
    return Change("SetIsChallengeMe", [&](PlayerData& p) { p.IsChallenge = status; });
}

bool PlayerManager::SetModeEasy(const ModeConfig& config) {
    return Change("SetModeEasy", [&](PlayerData& p) { ApplyWonLevel(p.ModeEasy, config); });
}
bool PlayerManager::SetModeNormal(const ModeConfig& config) {
    return Change("SetModeNormal", [&](PlayerData& p) { ApplyWonLevel(p.ModeNormal, config); });
}
bool PlayerManager::SetModeHard(const ModeConfig& config) {
    return Change("SetModeHard", [&](PlayerData& p) { ApplyWonLevel(p.ModeHard, config); });
}

// Leaves the coins alone; BookChallengeResult is the variant that also applies them.
bool PlayerManager::SetChallenge(const ChallengeConfig& challenge) {
    return Change("SetChallenge", [&](PlayerData& p) { AddChallenge(p.ModeChallenge, challenge); });
}

bool PlayerManager::SetCoin(int32_t coin) {
    return Change("SetCoin", [&](PlayerData& p) { AddCoin(p.ModeChallenge, coin); });
}

// Both steps share one lambda, so they are saved together or undone together. Calling SetChallenge
// and SetCoin instead would write twice, and the second write could fail alone.
bool PlayerManager::BookChallengeResult(const ChallengeConfig& result) {
    return Change("BookChallengeResult", [&](PlayerData& p) {
        AddChallenge(p.ModeChallenge, result);
        AddCoin(p.ModeChallenge, result.Coin);
    });
}

bool PlayerManager::BuySkin(int32_t id) {
    return Change("BuySkin", [&](PlayerData& p) {
        // The search keeps each id from being added twice.
        if (std::find(p.Skins.begin(), p.Skins.end(), id) == p.Skins.end()) p.Skins.push_back(id);
    });
}

bool PlayerManager::PurchaseSkin(int32_t id, int32_t price) {
    return Change("PurchaseSkin", [&](PlayerData& p) {
        if (std::find(p.Skins.begin(), p.Skins.end(), id) == p.Skins.end()) p.Skins.push_back(id);
        // A negative price counts as 0, so it cannot raise the balance. Taking the maximum before
        // the minus sign also avoids negating the smallest integer, which would overflow.
        p.ModeChallenge.Coin = std::max(0, SaturatingAdd(p.ModeChallenge.Coin, -std::max(0, price)));
    });
}

// Reads false when no record is loaded, the same answer as for a skin not owned.
bool PlayerManager::IsBuySkin(int32_t id) {
    const PlayerData* player = GetPlayerData();
    return player && std::find(player->Skins.begin(), player->Skins.end(), id) != player->Skins.end();
}

bool PlayerManager::ResetGame() {
    return Change("ResetGame", [](PlayerData& p) {
        // The loop goes over pointers so that the record's own modes are replaced, not copies.
        // Assigning a fresh ModeConfig returns every member other than Level to its default.
        for (ModeConfig* mode : {&p.ModeEasy, &p.ModeNormal, &p.ModeHard}) *mode = ModeConfig{.Level = 1};
    });
}

}  // namespace Player
