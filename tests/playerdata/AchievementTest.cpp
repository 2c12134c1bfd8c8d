/*
 * Checks the fixed table of achievements and the progress records that build up as wins, losses
 * and purchases are reported. Each report is observed in three places: the event heard by a
 * subscriber, the record in memory and the stored document text. The fixture starts a player
 * document and then subscribes, so a test sees its own reports in call order. Where persistence
 * matters, a test either compares the stored text with the one in memory or restarts and reads the
 * record again.
 */
#include "PlayerDataFixture.h"

#include <ostream>

#include "engine/core/Log.h"
#include "puzzle/GameContext.h"

#include <set>
#include <utility>
#include <vector>

namespace PlayerTest {
namespace {

using Player::AchievementManager;
using Player::AchievementSave;
using Puzzle::GameDifficult;
using Reports = std::vector<std::pair<std::string, int32_t>>;

class Achievements : public PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        Start();
        // Subscribed after Start, so the list holds what a test reports from here on. Entries are
        // amounts reported, not running totals.
        AchievementManager::OnReport().Subscribe([this](const std::string& key, int32_t value) { seen.emplace_back(key, value); });
    }
    // The progress record of key, or an empty one with IsEnd false when there is none.
    static AchievementSave Progress(const std::string& key) {
        // Returns a copy, so a value taken before a later report does not change with it.
        const AchievementSave* s = AchievementManager::GetAchievementSave(key);
        return s ? *s : AchievementSave{};
    }
    // Needed beside Progress, which returns a default record for an absent key and so cannot show
    // that nothing was created.
    static bool HasRecord(const std::string& key) { return AchievementManager::GetAchievementSave(key) != nullptr; }

    Reports seen;
};

TEST(AchievementTable, HoldsTheThirtyOneDefinitionsInOrder) {
    const auto& list = AchievementManager::AchievementList();
    // An ASSERT, because the loops below index the list up to 30 and must not run on a shorter
    // one.
    ASSERT_EQ(list.size(), 31u);
    // Level milestones: id n is difficulty n % 3 at the (n / 3)-th target.
    const int targets[] = {10, 30, 50, 80, 100, 120, 130};
    const char* names[] = {"easy", "normal", "hard"};
    // For example, n = 7 gives 7 / 3 = 2, target 50, and 7 % 3 = 1, "normal".
    for (int n = 0; n < 21; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(list[n].Key, "ac_level_" + std::to_string(n));
        EXPECT_EQ(list[n].Value, targets[n / 3]);
        EXPECT_EQ(list[n].Description, "Đạt đến level " + std::to_string(targets[n / 3]) + " trong " + names[n % 3]);
    }
    struct Row {
        const char* key;
        int32_t target;
        const char* description;
    };
    const Row others[] = {
        {"ac_shop_0", 1, "Mua 1 skin bất kì trong shop"},
        {"ac_online_0", 1, "Chơi 1 trận trong chế độ online"},
        {"ac_online_1", 50, "Chơi 50 trận trong chế độ online"},
        {"ac_online_2", 500, "Chơi 500 trận trong chế độ online"},
        {"ac_online_3", 20, "Đạt được tổng 20 sao trong online mode"},
        {"ac_online_4", 200, "Đạt được tổng 200 sao trong online mode"},
        {"ac_online_5", 1000, "Đạt được tổng 1000 sao trong online mode"},
        {"ac_online_6", 10, "Chiến thắng 10 trận trong online mode"},
        {"ac_online_7", 100, "Chiến thắng 100 trận trong online mode"},
        {"ac_online_8", 1000, "Chiến thắng 1000 trận trong online mode"},
    };
    // The 21 milestones fill indices 0 to 20, so these ten rows take 21 to 30.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(others[i].key);
        EXPECT_EQ(list[21 + i].Key, others[i].key);
        EXPECT_EQ(list[21 + i].Value, others[i].target);
        EXPECT_EQ(list[21 + i].Description, others[i].description);
    }
    for (const auto& c : list) EXPECT_EQ(c.Coin, 5) << c.Key;
    // "Đ" as precomposed UTF-8, not a look-alike.
    EXPECT_EQ(list[0].Description.substr(0, 2), "\xC4\x90");
    // Compares addresses: the lookup must return the table's own entry, not a copy. Index 27 is 21
    // milestones, one shop entry, then the sixth online entry.
    EXPECT_EQ(AchievementManager::GetAchievementConfig("ac_online_5"), &list[27]);
    // One past the last online key, so the lookup must answer null rather than a neighbouring
    // entry.
    EXPECT_EQ(AchievementManager::GetAchievementConfig("ac_online_9"), nullptr);
}

struct LevelWonCase {
    const char* name;
    GameDifficult difficulty;
    Reports expected;
    // GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
    // raw bytes of the struct.
    friend void PrintTo(const LevelWonCase& c, std::ostream* os) { *os << c.name; }
};

class LevelWonReports : public Achievements, public ::testing::WithParamInterface<LevelWonCase> {};

TEST_P(LevelWonReports, AreTheSevenMilestonesOfThatDifficultyAndCountOneEach) {
    // A marker that is no valid document: the comparison with the in-memory text at the end can
    // hold only if the report wrote to storage.
    Store("stale");
    AchievementManager::ReportLevelWon(GetParam().difficulty);
    // Vector equality also fixes the order of the reports and rules out extra ones.
    EXPECT_EQ(seen, GetParam().expected);
    for (const auto& [key, value] : GetParam().expected) {
        EXPECT_EQ(Progress(key), (AchievementSave{.Key = key, .Value = 1, .IsEnd = false}));
    }
    // Seven records in total means that the other two difficulties gained none.
    EXPECT_EQ(AchievementManager::GetAchievementData()->AchievementList.size(), 7u);
    EXPECT_EQ(Stored(), InMemoryText());
}

// Builds the expected reports from milestone ids, each with amount 1: Ones({0, 3}) is ac_level_0
// and ac_level_3, in that order.
Reports Ones(std::initializer_list<int> ids) {
    Reports r;
    for (int id : ids) r.emplace_back("ac_level_" + std::to_string(id), 1);
    return r;
}

// The ids in each case step by 3 from 0, 1 or 2, matching the n % 3 layout of the table. The case
// names become part of the test names, so they must stay unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Achievements, LevelWonReports,
                         ::testing::Values(LevelWonCase{"easy", GameDifficult::Easy, Ones({0, 3, 6, 9, 12, 15, 18})},
                                           LevelWonCase{"normal", GameDifficult::Normal, Ones({1, 4, 7, 10, 13, 16, 19})},
                                           LevelWonCase{"hard", GameDifficult::Hard, Ones({2, 5, 8, 11, 14, 17, 20})}),
                         [](const auto& i) { return std::string(i.param.name); });

// Challenge is refused with a warning that carries the numeric difficulty. The capture has to
// exist before the call to catch it.
TEST_F(Achievements, AChallengeLevelHasNoMilestones) {
    Engine::Log::Capture log;
    AchievementManager::ReportLevelWon(GameDifficult::Challenge);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(log.Contains("difficulty 3", Engine::LogLevel::Warning));
    EXPECT_EQ(AchievementManager::GetAchievementData()->AchievementList.size(), 0u);
}

// One win feeds all seven easy milestones, so after ten wins the first (target 10) has ended while
// ac_level_3 (target 30) stands at 10 and is still open. An eleventh win raises the ended record
// to 11 and leaves it ended, and the restart shows that both values were saved.
TEST_F(Achievements, TheTenthEasyWinEndsTheFirstMilestoneAndItStaysEnded) {
    for (int i = 0; i < 9; ++i) AchievementManager::ReportLevelWon(GameDifficult::Easy);
    EXPECT_FALSE(Progress("ac_level_0").IsEnd);
    AchievementManager::ReportLevelWon(GameDifficult::Easy);
    EXPECT_EQ(Progress("ac_level_0"), (AchievementSave{.Key = "ac_level_0", .Value = 10, .IsEnd = true}));
    EXPECT_EQ(Progress("ac_level_3"), (AchievementSave{.Key = "ac_level_3", .Value = 10, .IsEnd = false}));
    AchievementManager::ReportLevelWon(GameDifficult::Easy);
    EXPECT_EQ(Progress("ac_level_0"), (AchievementSave{.Key = "ac_level_0", .Value = 11, .IsEnd = true}));
    EXPECT_FALSE(HasRecord("ac_level_1"));
    Restart();
    EXPECT_EQ(Progress("ac_level_0"), (AchievementSave{.Key = "ac_level_0", .Value = 11, .IsEnd = true}));
}

// The argument is the star count: it goes to the three star totals, ac_online_3 to 5, while the
// match and victory counters get 1 each.
TEST_F(Achievements, OnlineWinInAModeTwoRoomReportsThreeStarsAndOneToTheOthers) {
    AchievementManager::ReportOnlineWin(3);
    EXPECT_EQ(seen, (Reports{{"ac_online_0", 1},
                             {"ac_online_1", 1},
                             {"ac_online_2", 1},
                             {"ac_online_3", 3},
                             {"ac_online_4", 3},
                             {"ac_online_5", 3},
                             {"ac_online_6", 1},
                             {"ac_online_7", 1},
                             {"ac_online_8", 1}}));
    // Target 1 is met by the first match, so this record ends at once, unlike ac_online_8 with its
    // target of 1000.
    EXPECT_EQ(Progress("ac_online_0"), (AchievementSave{.Key = "ac_online_0", .Value = 1, .IsEnd = true}));
    EXPECT_EQ(Progress("ac_online_3").Value, 3);
    EXPECT_EQ(Progress("ac_online_8"), (AchievementSave{.Key = "ac_online_8", .Value = 1, .IsEnd = false}));
    // Records appear in first-report order.
    std::vector<std::string> order;
    for (const auto& s : AchievementManager::GetAchievementData()->AchievementList) order.push_back(*s.Key);
    EXPECT_EQ(order, (std::vector<std::string>{"ac_online_0", "ac_online_1", "ac_online_2", "ac_online_3", "ac_online_4",
                                               "ac_online_5", "ac_online_6", "ac_online_7", "ac_online_8"}));
}

// Star reports of zero still reach subscribers, so nine events arrive, but a zero amount creates
// no record.
TEST_F(Achievements, OnlineWinWithoutAValidRoomReportsZeroStarsAndMakesNoStarRecords) {
    AchievementManager::ReportOnlineWin(0);
    // Stops the test here on a wrong count, since the next line reads index 3.
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen[3], (std::pair<std::string, int32_t>{"ac_online_3", 0}));
    EXPECT_FALSE(HasRecord("ac_online_3"));
    EXPECT_TRUE(HasRecord("ac_online_6"));
}

TEST_F(Achievements, OnlineLossCountsOnlyMatchesPlayed) {
    AchievementManager::ReportOnlineWin(2);
    AchievementManager::ReportOnlineLoss();
    // Skips the nine reports of the win, leaving those of the loss alone.
    EXPECT_EQ(Reports(seen.begin() + 9, seen.end()), (Reports{{"ac_online_0", 1}, {"ac_online_1", 1}, {"ac_online_2", 1}}));
    // Two matches were played, so the match counter is 2, while stars stay at the 2 from the win
    // and victories at 1.
    EXPECT_EQ(Progress("ac_online_1").Value, 2);
    EXPECT_EQ(Progress("ac_online_3").Value, 2);
    EXPECT_EQ(Progress("ac_online_6").Value, 1);
}

// The table gives this entry a Coin value of 5, yet ending it must leave the player's balance at
// 7.
TEST_F(Achievements, ASkinBoughtEndsTheShopAchievementAndPaysNoCoins) {
    Profile().ModeChallenge.Coin = 7;
    AchievementManager::ReportSkinBought();
    EXPECT_EQ(seen, (Reports{{"ac_shop_0", 1}}));
    EXPECT_EQ(Progress("ac_shop_0"), (AchievementSave{.Key = "ac_shop_0", .Value = 1, .IsEnd = true}));
    EXPECT_EQ(Profile().ModeChallenge.Coin, 7);
}

TEST_F(Achievements, UnknownKeysAndNegativeReportsAreRefusedAndWriteNothing) {
    Store("stale");
    Engine::Log::Capture log;
    AchievementManager::UpdateAchievement("ac_nothing", 1);
    AchievementManager::UpdateAchievement("ac_level_0", -4);
    AchievementManager::UpdateAchievement("ac_level_0", 0);
    // Three calls but two warnings: one of them is dropped quietly.
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 2);
    EXPECT_EQ(AchievementManager::GetAchievementData()->AchievementList.size(), 0u);
    // The marker survives, so the refused calls did not save even an unchanged document.
    EXPECT_EQ(Stored(), "stale");
    // A valid report after the refused ones starts from zero, giving 4, and this time replaces the
    // stored text.
    AchievementManager::UpdateAchievement("ac_level_0", 4);
    EXPECT_EQ(Progress("ac_level_0").Value, 4);
    EXPECT_EQ(Stored(), InMemoryText());
}

// The section is created on demand by a report, not by reading: GetAchievementData stays null
// until then. A single report of 100 reaches the target in one step, so ending does not depend on
// counting up by ones.
TEST_F(Achievements, ADocumentWithoutAchievementDataGetsItOnTheFirstReport) {
    Root().achievementData.reset();
    EXPECT_EQ(AchievementManager::GetAchievementData(), nullptr);
    AchievementManager::UpdateAchievement("ac_online_7", 100);
    EXPECT_EQ(Progress("ac_online_7"), (AchievementSave{.Key = "ac_online_7", .Value = 100, .IsEnd = true}));
    Restart();
    EXPECT_TRUE(Progress("ac_online_7").IsEnd);
}

}  // namespace
}  // namespace PlayerTest
