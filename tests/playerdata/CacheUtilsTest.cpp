/*
 * Tests that CacheUtils keeps its counters, endless record and flags as integers in PlayerPrefs,
 * under fixed key names. Writes are checked by reading the raw key, and reads by setting the raw
 * key first, so a renamed key fails on either side. The remaining tests cover the rule for
 * replacing the endless record, the exact flag values, and the separation from the saved player
 * document. Each test starts on an empty in-memory store, where an unset counter reads as 0.
 */
#include "PlayerDataFixture.h"

#include <ostream>

#include "playerdata/CacheUtils.h"
#include "puzzle/GameContext.h"

#include <functional>

namespace PlayerTest {
namespace {

using Engine::PlayerPrefs;
using Player::CacheUtils;
using Puzzle::GameDifficult;

using PreferenceKeys = PlayerDataTest;

TEST_F(PreferenceKeys, MaxLevelOfHardOnAFreshInstallReadsMaxLevel2AsZero) {
    EXPECT_EQ(CacheUtils::GetMaxLevel(GameDifficult::Hard), 0);
    // The difficulty's number is appended to the key, so Hard reads max_level2 and Normal, still
    // unset, stays at 0.
    PlayerPrefs::SetInt("max_level2", 17);
    EXPECT_EQ(CacheUtils::GetMaxLevel(GameDifficult::Hard), 17);
    EXPECT_EQ(CacheUtils::GetMaxLevel(GameDifficult::Normal), 0);
    EXPECT_EQ(CacheUtils::MAX_LEVEL, 130);
}

struct KeyCase {
    const char* name;
    std::function<void()> write;  // twice, so adders show that they add
    const char* key;
    int32_t expected;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class PreferenceKeyWrites : public PlayerDataTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(PreferenceKeyWrites, LandUnderTheirKey) {
    // Two identical writes tell adding from storing: 45 seconds of normal time end as 90, while an
    // endless score of 300 stays 300.
    GetParam().write();
    GetParam().write();
    EXPECT_EQ(PlayerPrefs::GetInt(GetParam().key), GetParam().expected);
}

// PassLevel takes no amount and adds 1 a call, hence 2 after two calls.
INSTANTIATE_TEST_SUITE_P(
    CacheUtils, PreferenceKeyWrites,
    ::testing::Values(KeyCase{"pass_level_easy", [] { CacheUtils::PassLevel(GameDifficult::Easy); }, "max_level0", 2},
                      KeyCase{"pass_level_challenge", [] { CacheUtils::PassLevel(GameDifficult::Challenge); }, "max_level3", 2},
                      KeyCase{"time_normal_adds", [] { CacheUtils::SetTime(GameDifficult::Normal, 45); }, "time1", 90},
                      KeyCase{"score_hard_adds", [] { CacheUtils::SetScore(GameDifficult::Hard, 700); }, "score2", 1400},
                      KeyCase{"endless_score_is_stored_as_given", [] { CacheUtils::SetEndlessScore(300); }, "score_endless", 300},
                      KeyCase{"endless_time_is_stored_as_given", [] { CacheUtils::SetEndlessTime(61); }, "time_endless", 61},
                      KeyCase{"first", [] { CacheUtils::SetFirst(); }, "first", 1},
                      KeyCase{"sound_classic", [] { CacheUtils::SetSoundClassic(); }, "sound_classic", 1}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PreferenceKeys, ReadersReadTheirKeys) {
    PlayerPrefs::SetInt("time0", 12);
    PlayerPrefs::SetInt("score1", 34);
    PlayerPrefs::SetInt("endless", 5);
    PlayerPrefs::SetInt("score_endless", 56);
    PlayerPrefs::SetInt("time_endless", 78);
    EXPECT_EQ(CacheUtils::GetTime(GameDifficult::Easy), 12);
    EXPECT_EQ(CacheUtils::GetScore(GameDifficult::Normal), 34);
    // Only score1 was set, so Easy, which reads score0, must not pick up Normal's 34.
    EXPECT_EQ(CacheUtils::GetScore(GameDifficult::Easy), 0);
    EXPECT_EQ(CacheUtils::GetEndless(), 5);
    EXPECT_EQ(CacheUtils::GetEndlessScore(), 56);
    EXPECT_EQ(CacheUtils::GetEndlessTime(), 78);
}

TEST_F(PreferenceKeys, SetEndlessKeepsOnlyAHigherLevelAndThenRunsTheCallbackOnce) {
    int calls = 0;
    const auto count = [&] { ++calls; };
    // The arguments are level, time, score, in that order: time 100 and score 2000.
    CacheUtils::SetEndless(4, 100, 2000, count);
    EXPECT_EQ(calls, 1);

    CacheUtils::SetEndless(4, 50, 9999, count);  // equal: nothing
    CacheUtils::SetEndless(3, 50, 9999, count);  // lower: nothing
    EXPECT_EQ(calls, 1);
    // The level alone decides: the refused calls had a score of 9999 and a shorter time, yet all
    // three values stay.
    EXPECT_EQ(CacheUtils::GetEndless(), 4);
    EXPECT_EQ(CacheUtils::GetEndlessScore(), 2000);
    EXPECT_EQ(CacheUtils::GetEndlessTime(), 100);

    // A higher level replaces time and score together with it, even though the new time of 120 is
    // longer.
    CacheUtils::SetEndless(5, 120, 2500, count);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(PlayerPrefs::GetInt("endless"), 5);
    EXPECT_EQ(PlayerPrefs::GetInt("score_endless"), 2500);
    EXPECT_EQ(PlayerPrefs::GetInt("time_endless"), 120);

    CacheUtils::SetEndless(6, 1, 2);  // no callback passed
    EXPECT_EQ(CacheUtils::GetEndless(), 6);
}

TEST_F(PreferenceKeys, FlagsReadTheirExactValues) {
    EXPECT_TRUE(CacheUtils::IsFirst());
    EXPECT_FALSE(CacheUtils::IsSoundClassic());
    CacheUtils::SetFirst();
    CacheUtils::SetSoundClassic();
    EXPECT_FALSE(CacheUtils::IsFirst());
    EXPECT_TRUE(CacheUtils::IsSoundClassic());
    // Only the value 1 counts as set; any other number, such as 2, reads as false.
    PlayerPrefs::SetInt("sound_classic", 2);
    EXPECT_FALSE(CacheUtils::IsSoundClassic());
}

TEST_F(PreferenceKeys, KeysStayOutOfTheSavedDocument) {
    // This test needs a loaded document, which the fixture's SetUp does not provide.
    Start();
    const std::string document = Stored();
    CacheUtils::PassLevel(GameDifficult::Easy);
    CacheUtils::SetEndless(9, 1, 1);
    EXPECT_EQ(Stored(), document);
    // PassLevel raised max_level0 in the preferences, but the profile's own easy level is separate
    // and stays at its first-run value of 1.
    EXPECT_EQ(Profile().ModeEasy.Level, 1);
}

}  // namespace
}  // namespace PlayerTest
