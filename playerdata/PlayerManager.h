// The one place where the player record of the saved document changes: one operation per fact,
// each looking the record up anew and ending with the whole document written. Before the
// document is loaded there is no record: changes are refused with an error line and nothing
// is written. Every change returns whether it was committed; one that was not is undone.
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

    static bool SetFbId(std::optional<std::string> fbId);
    static bool SetUsername(std::optional<std::string> username);
    static bool SetCountryCode(std::optional<std::string> countryCode);
    static bool SetCountryName(std::optional<std::string> countryName);
    static bool SetOneSignalId(std::optional<std::string> oneId);
    static bool SetIsChallengeMe(bool status);

    // One won level: Level = config.Level + 1 unless the saved level is already higher, Score
    // and Time added to the totals.
    static bool SetModeEasy(const ModeConfig& config);
    static bool SetModeNormal(const ModeConfig& config);
    static bool SetModeHard(const ModeConfig& config);

    // One online result: Win, Lose and Star added (stars clamped at 0); challenge.Coin ignored.
    static bool SetChallenge(const ChallengeConfig& challenge);
    // A change of the balance, clamped at 0.
    static bool SetCoin(int32_t coin);
    // One online result with what it pays, in one write: Win, Lose, Star (clamped at 0) and
    // Coin (the balance, clamped at 0) added, so no crash can keep the coins and lose the win.
    static bool BookChallengeResult(const ChallengeConfig& result);

    // Adds id unless already owned; writes the document either way.
    static bool BuySkin(int32_t id);
    // A purchase: the skin owned and its price paid, in one write.
    static bool PurchaseSkin(int32_t id, int32_t price);
    static bool IsBuySkin(int32_t id);

    // Single-play progress back to level 1 with zero totals; everything else stays.
    static bool ResetGame();
};

}  // namespace Player
