/*
 * Runs a table of PlayerManager calls against a freshly started document and checks what each one
 * changes. A row arranges the record, acts through PlayerManager's static functions, and describes
 * the outcome as edits to a copy of the arranged record. One shared body compares that copy with
 * the document in memory, with the stored text, and with the document loaded again after a
 * restart. A separate test covers the skin query, which must leave the store alone.
 */
#include "PlayerDataFixture.h"

#include <ostream>

#include "playerdata/PlayerManager.h"

#include <functional>
#include <limits>

namespace PlayerTest {
namespace {

using Player::ChallengeConfig;
using Player::ModeConfig;
using Player::PlayerData;
using Player::PlayerManager;
using Player::VeskConfig;

// One row of the table. The act takes no record because it works on the loaded document, while
// arrange and expect are handed the record they edit. The name becomes part of the test's name, so
// it must be unique and use only letters, digits and underscores.
struct ProfileCase {
    const char* name;
    std::function<void(PlayerData&)> arrange;  // on top of the first-run record
    std::function<void()> act;
    std::function<void(PlayerData&)> expect;  // the arranged record, changed as the act should
    // GoogleTest finds this by argument lookup and prints the name in place of the object's raw
    // bytes.
    friend void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }
};

// GoogleTest builds a new fixture for each row, so rows start from an empty in-memory store and
// cannot affect one another.
class ProfileOperation : public PlayerDataTest, public ::testing::WithParamInterface<ProfileCase> {};

// The whole root is compared, so a change to anything else shows; the store is first given a
// stale text so that an operation that forgets to write shows too.
TEST_P(ProfileOperation, ChangesExactlyItsFieldsAndWritesTheDocument) {
    // Must come first: Profile() and Root() dereference the loaded document.
    Start();
    GetParam().arrange(Profile());
    // Both values differ from a first run's 0 and false, so an act that rebuilt the root from
    // defaults would be caught.
    Root().skinActive = 2;
    Root().isTutorial = true;
    // Copied after arrange and before the act, so that expect edits the state the act starts from.
    VeskConfig expected = Root();
    GetParam().expect(*expected.playerData);
    Store("stale");

    GetParam().act();

    EXPECT_EQ(Root(), expected);
    EXPECT_EQ(Stored(), JsonUtils::ExportDataString(expected));
    // Drops the document in memory and reads it back from the store. It also runs the first-start
    // step again, which must leave an already started document as it was.
    Restart();
    EXPECT_EQ(Root(), expected);
}

// The upper end for the saturation rows: a score of Max - 5 plus 100 must give Max, and a coin
// balance of Max plus 1 must stay at Max.
constexpr int32_t Max = std::numeric_limits<int32_t>::max();

// The level rows pin one rule: the saved level becomes the larger of itself and the level won plus
// one. Saved 7 and won 7 gives 8, saved 5 and won 9 gives 10, saved 131 and won 1 stays 131. Time
// and score are added even when the level stays, as in 9000 + 30 = 9030. Stars and coins stop at
// zero: 2 - 3 and 100 - 250 both leave 0.
INSTANTIATE_TEST_SUITE_P(
    PlayerManager, ProfileOperation,
    ::testing::Values(
        ProfileCase{"normal_level_7_adds_to_the_totals",
                    [](PlayerData& p) { p.ModeNormal = {.Level = 7, .Time = 400, .Score = 5000}; },
                    [] { PlayerManager::SetModeNormal({.Level = 7, .Time = 95, .Score = 1200}); },
                    [](PlayerData& p) { p.ModeNormal = {.Level = 8, .Time = 495, .Score = 6200}; }},
        ProfileCase{"easy_takes_the_level_won_plus_one",
                    [](PlayerData& p) { p.ModeEasy = {.Level = 5, .Time = 10, .Score = 20}; },
                    [] { PlayerManager::SetModeEasy({.Level = 9, .Time = 1, .Score = 2}); },
                    [](PlayerData& p) { p.ModeEasy = {.Level = 10, .Time = 11, .Score = 22}; }},
        ProfileCase{"hard_level_130_leaves_131",
                    [](PlayerData& p) { p.ModeHard.Level = 130; },
                    [] { PlayerManager::SetModeHard({.Level = 130, .Time = 60, .Score = 800}); },
                    [](PlayerData& p) { p.ModeHard = {.Level = 131, .Time = 60, .Score = 800}; }},
        // Mends a real loss: a bot run of level 1 once lowered a saved Hard 131 to 2.
        ProfileCase{"a_win_of_an_earlier_level_never_lowers_the_saved_level",
                    [](PlayerData& p) { p.ModeHard = {.Level = 131, .Time = 9000, .Score = 99000}; },
                    [] { PlayerManager::SetModeHard({.Level = 1, .Time = 30, .Score = 500}); },
                    [](PlayerData& p) { p.ModeHard = {.Level = 131, .Time = 9030, .Score = 99500}; }},
        ProfileCase{"score_total_stops_at_the_largest_value",
                    [](PlayerData& p) { p.ModeEasy.Score = Max - 5; },
                    [] { PlayerManager::SetModeEasy({.Level = 1, .Time = 3, .Score = 100}); },
                    [](PlayerData& p) { p.ModeEasy = {.Level = 2, .Time = 3, .Score = Max}; }},
        ProfileCase{"three_star_loss_with_two_stars_clamps_at_zero",
                    [](PlayerData& p) { p.ModeChallenge = {.Win = 3, .Lose = 4, .Star = 2, .Coin = 9}; },
                    [] { PlayerManager::SetChallenge({.Lose = 1, .Star = -3}); },
                    [](PlayerData& p) { p.ModeChallenge = {.Win = 3, .Lose = 5, .Star = 0, .Coin = 9}; }},
        ProfileCase{"win_adds_stars_and_ignores_coins",
                    [](PlayerData& p) { p.ModeChallenge = {.Win = 1, .Lose = 0, .Star = 5, .Coin = 10}; },
                    [] { PlayerManager::SetChallenge({.Win = 1, .Star = 2, .Coin = 99}); },
                    [](PlayerData& p) { p.ModeChallenge = {.Win = 2, .Lose = 0, .Star = 7, .Coin = 10}; }},
        ProfileCase{"coin_change_of_minus_250_with_100_leaves_0",
                    [](PlayerData& p) { p.ModeChallenge.Coin = 100; },
                    [] { PlayerManager::SetCoin(-250); },
                    [](PlayerData& p) { p.ModeChallenge.Coin = 0; }},
        ProfileCase{"coin_reward_adds",
                    [](PlayerData& p) { p.ModeChallenge.Coin = 100; },
                    [] { PlayerManager::SetCoin(3); },
                    [](PlayerData& p) { p.ModeChallenge.Coin = 103; }},
        ProfileCase{"coin_balance_does_not_wrap",
                    [](PlayerData& p) { p.ModeChallenge.Coin = Max; },
                    [] { PlayerManager::SetCoin(1); },
                    [](PlayerData&) {}},
        ProfileCase{"buying_an_owned_skin_changes_nothing_but_still_writes",
                    [](PlayerData& p) { p.Skins = {0, 2}; },
                    [] { PlayerManager::BuySkin(2); },
                    [](PlayerData&) {}},
        ProfileCase{"buying_a_new_skin_appends_it",
                    [](PlayerData& p) { p.Skins = {0, 2}; },
                    [] { PlayerManager::BuySkin(3); },
                    [](PlayerData& p) { p.Skins = {0, 2, 3}; }},
        ProfileCase{"reset_keeps_online_results_skins_and_identities",
                    [](PlayerData& p) {
                        // These must survive the reset. IsChallenge is set to false because a
                        // first run has true, so a reset that replaced the whole record would
                        // show.
                        p.FbId = "1001";
                        p.Username = "Lan";
                        p.IsChallenge = false;
                        // All three modes are moved off their starting values, so a mode left out
                        // of the reset would show.
                        p.ModeEasy = {.Level = 40, .Time = 900, .Score = 12000};
                        p.ModeNormal = {.Level = 12, .Time = 300, .Score = 4000};
                        p.ModeHard = {.Level = 131, .Time = 9000, .Score = 99000};
                        p.ModeChallenge = {.Win = 7, .Lose = 3, .Star = 11, .Coin = 250};
                        p.Skins = {0, 2, 4};
                    },
                    [] { PlayerManager::ResetGame(); },
                    [](PlayerData& p) { p.ModeEasy = p.ModeNormal = p.ModeHard = {.Level = 1, .Time = 0, .Score = 0}; }},
        ProfileCase{"identities_are_set_one_by_one",
                    [](PlayerData&) {},
                    [] {
                        // The values differ from one another, so a setter that wrote to a
                        // neighbouring field would show. SetOneSignalId lands in OneId and
                        // SetIsChallengeMe in IsChallenge.
                        PlayerManager::SetFbId("100042");
                        PlayerManager::SetUsername("Minh");
                        PlayerManager::SetCountryCode("VN");
                        PlayerManager::SetCountryName("Vietnam");
                        PlayerManager::SetOneSignalId("push-7");
                        PlayerManager::SetIsChallengeMe(false);
                    },
                    [](PlayerData& p) {
                        p.FbId = "100042";
                        p.Username = "Minh";
                        p.CountryCode = "VN";
                        p.CountryName = "Vietnam";
                        p.OneId = "push-7";
                        p.IsChallenge = false;
                    }},
        ProfileCase{"an_identity_can_be_made_absent_again",
                    [](PlayerData& p) { p.FbId = "100042"; },
                    [] { PlayerManager::SetFbId(std::nullopt); },
                    [](PlayerData& p) { p.FbId.reset(); }}),
    [](const auto& i) { return std::string(i.param.name); });

// The list holds 0 twice and has an entry at position 1, yet skin 1 must read as not owned. A
// lookup by position or by list length would answer wrongly here.
TEST_F(PlayerDataTest, IsBuySkinIsMembershipAndWritesNothing) {
    Start();
    Profile().Skins = {0, 0, 3};
    Store("stale");
    EXPECT_TRUE(PlayerManager::IsBuySkin(0));
    EXPECT_TRUE(PlayerManager::IsBuySkin(3));
    EXPECT_FALSE(PlayerManager::IsBuySkin(1));
    // The query must not save: any write of the document would have replaced this text.
    EXPECT_EQ(Stored(), "stale");
}

}  // namespace
}  // namespace PlayerTest
