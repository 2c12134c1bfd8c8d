// The one place where the player record of the saved document changes: one operation per fact,
// each looking the record up anew and ending with the whole document written. Before the
// document is loaded there is no record: changes are refused with an error line and nothing
// is written.
#pragma once
#include "playerdata/SaveRecords.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Player {

class PlayerManager {
public:
    // The current record; null before the document is loaded.
    static PlayerData* GetPlayerData();

    static void SetFbId(std::optional<std::string> fbId);
    static void SetUsername(std::optional<std::string> username);
    static void SetCountryCode(std::optional<std::string> countryCode);
    static void SetCountryName(std::optional<std::string> countryName);
    static void SetOneSignalId(std::optional<std::string> oneId);
    static void SetIsChallengeMe(bool status);

    // One won level: Level = config.Level + 1, Score and Time added to the totals.
    static void SetModeEasy(const ModeConfig& config);
    static void SetModeNormal(const ModeConfig& config);
    static void SetModeHard(const ModeConfig& config);

    // One online result: Win, Lose and Star added (stars clamped at 0); challenge.Coin ignored.
    static void SetChallenge(const ChallengeConfig& challenge);
    // A change of the balance, clamped at 0.
    static void SetCoin(int32_t coin);

    // Adds id unless already owned; writes the document either way.
    static void BuySkin(int32_t id);
    static bool IsBuySkin(int32_t id);

    // Single-play progress back to level 1 with zero totals; everything else stays.
    static void ResetGame();
};

}  // namespace Player
