/*
 * Reads and writes small integers in the preference store, one key per value or per difficulty.
 * The per-difficulty setters add to the stored total, while the endless and flag setters
 * overwrite. Only the colour-blind change counter lives in memory, and it starts again with each
 * run.
 */
#include "playerdata/CacheUtils.h"

#include "engine/store/PlayerPrefs.h"

#include <limits>

namespace Player {
namespace {

using Engine::PlayerPrefs;

// Running totals stop at the largest value instead of wrapping to a negative one.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    // Widening first keeps the sum exact: 2147483000 + 1000 is seen to exceed the limit and gives
    // 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

}  // namespace

// Prefix "max_level" with game 1 gives "max_level1". Changing this form would lose the values
// already stored.
std::string CacheUtils::DifficultyKey(const char* prefix, int32_t game) { return prefix + std::to_string(game); }

int32_t CacheUtils::GetMaxLevel(int32_t game) { return PlayerPrefs::GetInt(DifficultyKey(KeyMaxLevel, game)); }
// Adds one without knowing which level was won or checking MAX_LEVEL, so the caller must call it
// only for a newly passed level.
void CacheUtils::PassLevel(int32_t game) {
    PlayerPrefs::SetInt(DifficultyKey(KeyMaxLevel, game), SaturatingAdd(GetMaxLevel(game), 1));
}
int32_t CacheUtils::GetTime(int32_t game) { return PlayerPrefs::GetInt(DifficultyKey(KeyTime, game)); }
void CacheUtils::SetTime(int32_t game, int32_t time) {
    PlayerPrefs::SetInt(DifficultyKey(KeyTime, game), SaturatingAdd(GetTime(game), time));
}
int32_t CacheUtils::GetScore(int32_t game) { return PlayerPrefs::GetInt(DifficultyKey(KeyScore, game)); }
void CacheUtils::SetScore(int32_t game, int32_t score) {
    PlayerPrefs::SetInt(DifficultyKey(KeyScore, game), SaturatingAdd(GetScore(game), score));
}

int32_t CacheUtils::GetEndless() { return PlayerPrefs::GetInt(KeyEndless); }
void CacheUtils::SetEndless(int32_t level, int32_t time, int32_t score, const std::function<void()>& callback) {
    // An equal level is refused too: with a best of 12, another 12 changes nothing, even with a
    // higher score, and the callback does not run.
    if (level <= GetEndless()) return;
    PlayerPrefs::SetInt(KeyEndless, level);
    PlayerPrefs::SetInt(KeyScoreEndless, score);
    PlayerPrefs::SetInt(KeyTimeEndless, time);
    if (callback) callback();
}
int32_t CacheUtils::GetEndlessScore() { return PlayerPrefs::GetInt(KeyScoreEndless); }
int32_t CacheUtils::GetEndlessTime() { return PlayerPrefs::GetInt(KeyTimeEndless); }
// Unlike SetEndless, these two overwrite without comparing with the best level.
void CacheUtils::SetEndlessScore(int32_t score) { PlayerPrefs::SetInt(KeyScoreEndless, score); }
void CacheUtils::SetEndlessTime(int32_t time) { PlayerPrefs::SetInt(KeyTimeEndless, time); }

void CacheUtils::SetFirst() { PlayerPrefs::SetInt(KeyFirst, 1); }
// A key never written reads 0, so this holds until SetFirst is called.
bool CacheUtils::IsFirst() { return PlayerPrefs::GetInt(KeyFirst) == 0; }
void CacheUtils::SetSoundClassic() { PlayerPrefs::SetInt(KeySoundClassic, 1); }
bool CacheUtils::IsSoundClassic() { return PlayerPrefs::GetInt(KeySoundClassic) == 1; }

namespace {
uint64_t colourBlindGeneration = 1;
}
bool CacheUtils::IsColourBlindSymbols() { return PlayerPrefs::GetInt(KeyColourBlind) == 1; }
void CacheUtils::SetColourBlindSymbols(bool on) {
    PlayerPrefs::SetInt(KeyColourBlind, on ? 1 : 0);
    // Goes up on every call, even when the value is the same; that costs at most a needless
    // redraw.
    ++colourBlindGeneration;
}
uint64_t CacheUtils::ColourBlindGeneration() { return colourBlindGeneration; }

}  // namespace Player
