// The records of the saved player document. They are plain data; their field order is the
// member order of the stored JSON text and of the player record sent to the game server, so
// fields are never reordered or renamed. Strings and records that may be absent are optionals
// and are written as null.
#pragma once
#include "engine/json/JsonUtils.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Player {

// Single-play progress of one difficulty.
struct ModeConfig {
    int32_t Level = 0;  // the next level to play
    int32_t Time = 0;   // seconds summed over won levels
    int32_t Score = 0;  // score summed over won levels
    bool operator==(const ModeConfig&) const = default;
};
CAPSA_JSON_RECORD(ModeConfig, Level, Time, Score)

// Online results and the coin balance.
struct ChallengeConfig {
    int32_t Win = 0;
    int32_t Lose = 0;
    int32_t Star = 0;  // never below 0
    int32_t Coin = 0;  // never below 0
    bool operator==(const ChallengeConfig&) const = default;
};
CAPSA_JSON_RECORD(ChallengeConfig, Win, Lose, Star, Coin)

struct PlayerData {
    int32_t Id = 0;  // never set by the game; carried on the wire
    std::optional<std::string> FbId;
    std::optional<std::string> Username;
    std::optional<std::string> CountryCode;
    std::optional<std::string> CountryName;
    std::optional<std::string> OneId;
    bool IsChallenge = false;
    ModeConfig ModeEasy;
    ModeConfig ModeNormal;
    ModeConfig ModeHard;
    ChallengeConfig ModeChallenge;
    std::vector<int32_t> Skins;  // owned skin ids
    bool operator==(const PlayerData&) const = default;
};
CAPSA_JSON_RECORD(PlayerData, Id, FbId, Username, CountryCode, CountryName, OneId, IsChallenge, ModeEasy, ModeNormal,
                  ModeHard, ModeChallenge, Skins)

struct AchievementSave {
    std::optional<std::string> Key;
    int32_t Value = 0;
    bool IsEnd = false;
    bool operator==(const AchievementSave&) const = default;
};
CAPSA_JSON_RECORD(AchievementSave, Key, Value, IsEnd)

struct AchievementData {
    std::vector<AchievementSave> AchievementList;
    bool operator==(const AchievementData&) const = default;
};
CAPSA_JSON_RECORD(AchievementData, AchievementList)

// Races against the computer rival: wins and losses per strength, apart from online play (no
// stars, no coins).
struct CpuScore {
    int32_t Win = 0;
    int32_t Lose = 0;
    bool operator==(const CpuScore&) const = default;
};
CAPSA_JSON_RECORD(CpuScore, Win, Lose)

struct CpuRecord {
    CpuScore Beginner;
    CpuScore Casual;
    CpuScore Skilled;
    CpuScore Expert;
    bool operator==(const CpuRecord&) const = default;
};
CAPSA_JSON_RECORD(CpuRecord, Beginner, Casual, Skilled, Expert)

// The root of the document.
struct VeskConfig {
    bool isFirst = false;  // the first-run set-up has run
    std::optional<PlayerData> playerData;
    std::optional<AchievementData> achievementData;
    int32_t skinActive = 0;   // skin drawn in play
    bool isTutorial = false;  // the tutorial was left through its skip button
    std::optional<CpuRecord> vsCpu;  // none until the first race is booked
    bool operator==(const VeskConfig&) const = default;
};
CAPSA_JSON_RECORD(VeskConfig, isFirst, playerData, achievementData, skinActive, isTutorial, vsCpu)

}  // namespace Player
