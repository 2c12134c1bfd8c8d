// The document on a store that refuses writes (a file size limit, as on a full disk) and stored
// values of another kind: nothing stored is lost, and a change that was not saved is not shown.
#include "PlayerDataFixture.h"

#include "engine/core/Log.h"
#include "playerdata/CpuResults.h"
#include "playerdata/PlayerManager.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <filesystem>

namespace PlayerTest {
namespace {

namespace fs = std::filesystem;
using Engine::Log;
using Engine::LogLevel;
using Engine::PlayerPrefs;
using Engine::PreferenceStore;
using Player::PlayerManager;
using Player::VeskSave;

class StoreOnDisk : public PlayerDataTest {
protected:
    void SetUp() override {
        PlayerDataTest::SetUp();
        char pattern[] = "/tmp/capsa-refused-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder / PreferenceStore::FileName;
        Reopen();
    }
    void TearDown() override {
        PlayerDataTest::TearDown();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void Reopen() {
        PlayerPrefs::Use(nullptr);
        PlayerPrefs::Use(PreferenceStore::Open(file));
        ASSERT_TRUE(PlayerPrefs::Current().IsPersistent());
    }
    fs::path folder, file;
};

TEST_F(StoreOnDisk, AnUnreadableDocumentThatCannotBeKeptAsideIsLeftAsItIs) {
    // A document cut short after a long name: far larger than the first-run one.
    auto big = JsonUtils::ParserDataFromJsonString<Player::VeskConfig>(FirstRunDocument).value();
    big.playerData->Username = std::string(2'000'000, 'n');
    const std::string broken = JsonUtils::ExportDataString(big).substr(0, 1'500'000);
    Store(broken);
    Reopen();
    {
        // The copy needs room the store does not have; the small first-run document would fit.
        FileSizeLimit limit(fs::file_size(file));
        Log::Capture log;
        Start();
        EXPECT_FALSE(VeskSave::LastKeptAside());
        EXPECT_TRUE(VeskSave::InMemoryOnly());
        int lines = 0;
        for (const auto& line : log.Lines())
            lines += line.Level == LogLevel::Error && line.Text.find("Saved document") != std::string::npos;
        EXPECT_EQ(lines, 1);
        // This run plays on a fresh document, in memory.
        EXPECT_TRUE(Root().isFirst);
        EXPECT_EQ(Profile().ModeEasy.Level, 1);
        EXPECT_TRUE(PlayerManager::SetModeEasy({1, 30, 500}));
        EXPECT_EQ(Profile().ModeEasy.Level, 2);
    }
    EXPECT_EQ(Stored(), broken);

    // The next start, with room again, keeps it aside and starts fresh on disk.
    Restart();
    ASSERT_TRUE(VeskSave::LastKeptAside());
    EXPECT_FALSE(VeskSave::InMemoryOnly());
    EXPECT_EQ(PlayerPrefs::GetString(*VeskSave::LastKeptAside()), broken);
    EXPECT_EQ(Stored(), FirstRunDocument);
}

struct OtherKindCase {
    const char* name;
    const char* sql;  // puts the document's row in place
    const char* kind;
    const char* quoted;  // the value as SQLite's quote() shows it
};
class ValueOfAnotherKind : public StoreOnDisk, public ::testing::WithParamInterface<OtherKindCase> {};

TEST_P(ValueOfAnotherKind, IsKeptAsideAsItIsWithOneWarning) {
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        db.exec(GetParam().sql);
    }
    Log::Capture log;
    Start();
    ASSERT_TRUE(VeskSave::LastKeptAside());
    const std::string copy = *VeskSave::LastKeptAside();
    EXPECT_EQ(PlayerPrefs::Current().KindOf(copy), GetParam().kind);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains(copy, LogLevel::Warning));
    EXPECT_EQ(Stored(), FirstRunDocument);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
        SQLite::Statement select(db, "SELECT quote(value) FROM prefs WHERE key = ?");
        select.bind(1, copy);
        ASSERT_TRUE(select.executeStep());
        EXPECT_EQ(select.getColumn(0).getString(), GetParam().quoted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StoreOnDisk, ValueOfAnotherKind,
    ::testing::Values(OtherKindCase{"an_int", "INSERT INTO prefs VALUES('veskConfig', 'int', 7)", "int", "7"},
                      OtherKindCase{"a_blob", "INSERT INTO prefs VALUES('veskConfig', 'string', x'00ff7b')", "blob", "X'00FF7B'"}),
    [](const auto& i) { return std::string(i.param.name); });

// Records the message box the shop opens.
class MessageFeedback : public Player::ShopFeedback {
public:
    std::string Message;
    void PlayClick() override {}
    void PlayWood() override {}
    void PlayEat() override {}
    void ShowMessage(const std::string&, const std::string& message, std::function<void()>) override { Message = message; }
    void LoadScene(const std::string&) override {}
    bool IsTallPhone() const override { return false; }
};

// Mends a real fault: a refused write that passed unnoticed would show progress the store does not
// have, lost at the next start.
TEST_F(StoreOnDisk, ChangesThatWereNotSavedReportFailureAndAreUndone) {
    Start();
    ASSERT_TRUE(PlayerManager::SetCoin(5000));
    const std::string before = Stored();
    const Player::VeskConfig inMemory = Root();
    MessageFeedback feedback;
    Player::ShopFeedback::Install(&feedback);
    Player::ShopItem item;
    item.Config(Player::ShopUtils::ShopList().front());
    {
        FileSizeLimit limit(0);
        EXPECT_FALSE(PlayerPrefs::SetInt("music", 0));
        EXPECT_FALSE(PlayerManager::SetModeHard({1, 30, 500}));
        EXPECT_FALSE(PlayerManager::SetCoin(10));
        EXPECT_FALSE(PlayerManager::PurchaseSkin(2, 100));
        EXPECT_FALSE(VeskSave::SetSkinActive(3));
        EXPECT_FALSE(Player::AchievementManager::ReportLevelWon(0));
        EXPECT_FALSE(Player::CpuResults::Book(3, true));
        // The shop's buy press: not shown as bought, nothing paid.
        item.OnClickBuy();
        EXPECT_FALSE(item.PanelBought);
        EXPECT_EQ(feedback.Message, Player::ShopUtils::NotSavedMessage);
    }
    EXPECT_EQ(JsonUtils::ExportDataString(Root()), JsonUtils::ExportDataString(inMemory));
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(PlayerManager::IsBuySkin(item._config.Id));

    // With room again the purchase is one write: owned and paid together. (Mends a real loss:
    // with two saves a failure between them kept the skin without the payment, or the other way.)
    item.OnClickBuy();
    EXPECT_TRUE(item.PanelBought);
    Restart();
    EXPECT_TRUE(PlayerManager::IsBuySkin(item._config.Id));
    EXPECT_EQ(Player::ShopUtils::Balance(), 5000 - item._config.Coin);
}

// A won level's record and its achievements are one write: a store that refuses it keeps
// neither, in memory or stored, and with room again both land together.
TEST_F(StoreOnDisk, AWinThatCannotBeWrittenKeepsNeitherItsLevelNorItsAchievements) {
    Start();
    const std::string before = Stored();
    const std::string inMemory = InMemoryText();
    auto win = [] {
        Player::VeskSave::OneWrite write;
        const bool recorded = PlayerManager::SetModeNormal({.Level = 1, .Time = 40, .Score = 300});
        const bool counted = Player::AchievementManager::ReportLevelWon(1);
        return write.Commit() && recorded && counted;
    };
    {
        FileSizeLimit limit(0);
        Log::Capture log;
        EXPECT_FALSE(win());
        EXPECT_GE(log.Count(LogLevel::Error), 1);
    }
    EXPECT_EQ(InMemoryText(), inMemory);
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(win());
    Restart();
    EXPECT_EQ(Profile().ModeNormal.Level, 2);
    ASSERT_NE(Player::AchievementManager::GetAchievementSave("ac_level_1"), nullptr);
    EXPECT_EQ(Player::AchievementManager::GetAchievementSave("ac_level_1")->Value, 1);
}

}  // namespace
}  // namespace PlayerTest
