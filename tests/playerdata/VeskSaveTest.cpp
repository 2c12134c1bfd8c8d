/*
 * Checks how the save document is loaded, repaired, changed and written, mostly by comparing exact
 * text with variants of the first-run document. A test puts text in the store, starts or loads,
 * and then compares the stored text, the root in memory and, for damaged input, the copy kept
 * aside. Loading and the first-start step are separate, and changes are refused until a document
 * is loaded. Setters normally write at once; inside a OneWrite they stay in memory until the
 * outermost one commits.
 */
#include "PlayerDataFixture.h"

#include <ostream>

#include "engine/core/Log.h"
#include "playerdata/AchievementManager.h"
#include "playerdata/PlayerManager.h"

#include <regex>

namespace PlayerTest {
namespace {

using Engine::Log;
using Engine::LogLevel;
using Engine::PlayerPrefs;
using Player::PlayerManager;
using Player::VeskSave;

// Replaces the first occurrence of what in text (the test documents are built from the first-run one).
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    // A missing fragment has already failed the test above, but EXPECT does not stop it, and
    // replacing at npos would throw.
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

using SaveDocument = PlayerDataTest;

TEST_F(SaveDocument, FreshInstallStoresTheFirstRunDocumentAndSwitchesSoundOnBetweenInitAndSetFirst) {
    VeskSave::LoadVeskConfig();
    EXPECT_EQ(Stored(), "") << "loading alone writes nothing";
    int soundOn = 0;
    std::string storedWhenSoundWentOn;
    EXPECT_TRUE(VeskSave::RunFirstStart([&] {
        ++soundOn;
        storedWhenSoundWentOn = Stored();
    }));
    EXPECT_EQ(Stored(), FirstRunDocument);
    EXPECT_EQ(soundOn, 1);
    // isFirst is still false while the sound is switched on. False is what makes a start count as
    // the first, so a run that ended inside the callback would go through the first start again.
    EXPECT_EQ(storedWhenSoundWentOn, Replace(FirstRunDocument, R"("isFirst":true)", R"("isFirst":false)"));
}

TEST_F(SaveDocument, SecondStartLeavesTheDocumentAsItWas) {
    Start();
    PlayerManager::SetCoin(40);
    const std::string before = Stored();
    // Repeats a start by hand so that the test can pass its own callback to RunFirstStart and see
    // that it is not called.
    VeskSave::Unload();
    VeskSave::LoadVeskConfig();
    int soundOn = 0;
    EXPECT_FALSE(VeskSave::RunFirstStart([&] { ++soundOn; }));
    EXPECT_EQ(soundOn, 0);
    EXPECT_EQ(Stored(), before);
    // A repeated first start could have reset the list or added skin 0 again.
    EXPECT_EQ(Profile().Skins, std::vector<int32_t>{0});
    EXPECT_EQ(InMemoryText(), before);
}

TEST_F(SaveDocument, ANewRunOnTheSameStoreLoadsTheDocumentItselfAndLeavesThisRunsAlone) {
    Start();
    PlayerManager::SetCoin(40);
    {
        // While this second App lives, the static save calls act on its document; when the block
        // ends they act on the outer run's again.
        Engine::App next;
        EXPECT_FALSE(VeskSave::veskConfig()) << "nothing loaded in the new run yet";
        EXPECT_FALSE(PlayerManager::SetCoin(99)) << "refused before its document is loaded";
        VeskSave::LoadVeskConfig();
        EXPECT_EQ(Profile().ModeChallenge.Coin, 40);
        PlayerManager::SetCoin(7);
    }
    EXPECT_EQ(Profile().ModeChallenge.Coin, 40) << "this run's document is its own";
    // SetCoin adds, so the new run's 40 + 7 gives 47 in the store, while the outer run still holds
    // 40 in memory.
    EXPECT_EQ(JsonUtils::ParserDataFromJsonString<Player::VeskConfig>(Stored()).value().playerData->ModeChallenge.Coin, 47)
        << "the new run wrote its own change (a balance change of 7) over the stored document";
}

TEST_F(SaveDocument, ExtraMembersLoadWithoutWarningAndAreDroppedAtTheNextSave) {
    // Unknown members go in at several depths and with several kinds of value, nested objects and
    // an empty array included, so skipping has to work inside records as well as at the root.
    std::string text = Replace(FirstRunDocument, R"({"isFirst":true,)", R"({"isFirst":true,"Extra":{"a":[1,{"b":null}]},)");
    text = Replace(text, R"("Id":0,)", R"("Id":0,"Nick":"x",)");
    text = Replace(text, R"("Score":0},"ModeNormal")", R"("Score":0,"Bonus":3},"ModeNormal")");
    text = Replace(text, R"("vsCpu":null})", R"("vsCpu":null,"Later":[]})");
    Store(text);
    Log::Capture log;
    Start();
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(Stored(), text) << "nothing is written by loading";
    EXPECT_FALSE(VeskSave::LastKeptAside());
    VeskSave::SetTutorial();
    // A save writes just the known members, so the result is the first-run document with one flag
    // turned, without the extras.
    EXPECT_EQ(Stored(), Replace(FirstRunDocument, R"("isTutorial":false)", R"("isTutorial":true)"));
}

struct PartialCase {
    const char* name;
    std::string removed;  // members cut out of a document with skinActive 3 and isTutorial true
    friend void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.name; }
};

class MissingRootMembers : public PlayerDataTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(MissingRootMembers, ReadAsZeroAndFalseWhileTheRestLoads) {
    // Uses 3 and true because they differ from the defaults 0 and false; otherwise a lost member
    // would look the same as a loaded one.
    std::string full = Replace(FirstRunDocument, R"("skinActive":0,"isTutorial":false)", R"("skinActive":3,"isTutorial":true)");
    full = Replace(full, R"("Coin":0)", R"("Coin":42)");
    // The removed text includes its leading comma, so what remains is still valid JSON.
    Store(Replace(full, GetParam().removed, ""));
    Start();
    // The expected values follow from the text that was cut, so one test body serves the three
    // cases.
    const bool skinGone = GetParam().removed.find("skinActive") != std::string::npos;
    const bool tutorialGone = GetParam().removed.find("isTutorial") != std::string::npos;
    EXPECT_EQ(Root().skinActive, skinGone ? 0 : 3);
    EXPECT_EQ(Root().isTutorial, !tutorialGone);
    EXPECT_EQ(Profile().ModeChallenge.Coin, 42);
    EXPECT_EQ(Profile().Skins, std::vector<int32_t>{0}) << "no second first run";
    // Any change forces a save, and that save writes the missing members back with their defaults.
    // With skinActive cut, the text ends in skinActive 0, isTutorial true and vsCpu null.
    PlayerManager::SetCoin(1);
    EXPECT_NE(Stored().find(R"("skinActive":)" + std::to_string(skinGone ? 0 : 3) + R"(,"isTutorial":)" +
                            (tutorialGone ? "false" : "true") + R"(,"vsCpu":null})"),
              std::string::npos)
        << Stored();
}

INSTANTIATE_TEST_SUITE_P(SaveDocument, MissingRootMembers,
                         ::testing::Values(PartialCase{"no_skinActive", R"(,"skinActive":3)"},
                                           PartialCase{"no_isTutorial", R"(,"isTutorial":true)"},
                                           PartialCase{"neither", R"(,"skinActive":3,"isTutorial":true)"}),
                         [](const auto& i) { return std::string(i.param.name); });

// isFirst is true, so the first-start step does not fill in its values. The new record exists in
// memory only, until something saves.
TEST_F(SaveDocument, ARootWithoutPlayerDataGetsAFreshAllZeroRecordAndNothingIsWritten) {
    const std::string text = R"({"isFirst":true,"skinActive":3,"isTutorial":true})";
    Store(text);
    Start();
    EXPECT_EQ(Profile(), Player::PlayerData{});
    ASSERT_TRUE(Root().achievementData);
    EXPECT_TRUE(Root().achievementData->AchievementList.empty());
    EXPECT_EQ(Root().skinActive, 3);
    EXPECT_TRUE(Root().isTutorial);
    EXPECT_EQ(Stored(), text);
}

TEST_F(SaveDocument, ARootWithoutPlayerDataBeforeItsFirstRunIsInitialised) {
    // With isFirst false the same gap is filled by the first-start step, which writes the complete
    // first-run document.
    Store(R"({"isFirst":false})");
    Start();
    EXPECT_EQ(Stored(), FirstRunDocument);
}

// A root without a player record gets new achievement data too. Here the record is present, so the
// null is left alone and is saved as null again.
TEST_F(SaveDocument, AStoredNullAchievementDataStaysNullWhenThePlayerRecordIsThere) {
    const std::string text = Replace(FirstRunDocument, R"("achievementData":{"AchievementList":[]})", R"("achievementData":null)");
    Store(text);
    Start();
    EXPECT_FALSE(Root().achievementData);
    VeskSave::SaveVeskConfig();
    EXPECT_EQ(Stored(), text);
}

TEST_F(SaveDocument, StringsRoundTripWithEscapesAndUtf8) {
    Start();
    // The three hex bytes are the UTF-8 form of one accented letter. A hex escape runs on while
    // hex digits follow, and the n after it ends this one.
    PlayerManager::SetUsername("Nguy\xE1\xBB\x85n \"Vesk\"\n\\");
    EXPECT_NE(Stored().find(R"("Username":"Nguyễn \"Vesk\"\n\\")"), std::string::npos) << Stored();
    Restart();
    EXPECT_EQ(Profile().Username, "Nguyễn \"Vesk\"\n\\");
    EXPECT_FALSE(Profile().FbId);
}

struct UnreadableCase {
    const char* name;
    std::string text;
    friend void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
};

// Mends a real loss: a damaged document replaced by a fresh one would take the player's progress
// with it; it is kept aside under a key of its own.
class UnreadableDocument : public PlayerDataTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableDocument, IsKeptAsideWithAWarningAndTheGameStartsFresh) {
    Store(GetParam().text);
    Log::Capture log;
    Start();
    ASSERT_TRUE(VeskSave::LastKeptAside());
    const std::string key = *VeskSave::LastKeptAside();
    // The key ends in a time stamp of eight and six digits, so the test matches its shape and not
    // a fixed value.
    EXPECT_TRUE(std::regex_match(key, std::regex(R"(veskConfig\.broken-\d{8}-\d{6})"))) << key;
    // The copy has to be the original text unchanged, since the main key now holds a fresh
    // document.
    EXPECT_EQ(PlayerPrefs::GetString(key), GetParam().text);
    EXPECT_TRUE(log.Contains(key, LogLevel::Warning));
    EXPECT_EQ(Stored(), FirstRunDocument);
}

// Well-formed JSON counts as unreadable too when its root is not an object, as with the array, the
// string and null. The last case is a complete document with one brace too many, so a valid
// beginning is not enough.
INSTANTIATE_TEST_SUITE_P(
    SaveDocument, UnreadableDocument,
    ::testing::Values(UnreadableCase{"cut_short", FirstRunDocument.substr(0, 120)},
                      UnreadableCase{"not_json", "isFirst=true"},
                      UnreadableCase{"an_array", "[1,2,3]"},
                      UnreadableCase{"a_string", R"("veskConfig")"},
                      UnreadableCase{"json_null", "null"},
                      UnreadableCase{"nested_too_deep", std::string(200, '[') + std::string(200, ']')},
                      UnreadableCase{"trailing_garbage", FirstRunDocument + "}"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(SaveDocument, ASecondUnreadableDocumentInTheSameSecondDoesNotReplaceTheFirstCopy) {
    Store("first broken");
    // Calls the load directly, because keeping a copy aside belongs to loading and needs no
    // first-start step.
    VeskSave::LoadVeskConfig();
    const auto first = VeskSave::LastKeptAside();
    Store("second broken");
    VeskSave::LoadVeskConfig();
    const auto second = VeskSave::LastKeptAside();
    ASSERT_TRUE(first && second);
    // Both loads normally fall within one second and would get the same time stamp, so the second
    // key has to be made different or it would overwrite the first copy.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(PlayerPrefs::GetString(*first), "first broken");
    EXPECT_EQ(PlayerPrefs::GetString(*second), "second broken");
}

TEST_F(SaveDocument, MembersOfTheWrongTypeKeepTheirDefaultsWithWarningsAndTheRestLoads) {
    std::string text = Replace(FirstRunDocument, R"("IsChallenge":true)", R"("IsChallenge":"yes")");
    // The string "7" is not converted to a number. Level falls back to 0, not to the first-run
    // value 1, while Time beside it still loads as 5.
    text = Replace(text, R"("ModeEasy":{"Level":1,"Time":0)", R"("ModeEasy":{"Level":"7","Time":5)");
    text = Replace(text, R"("Coin":0)", R"("Coin":12)");
    // A bad list element is dropped by itself: of 0, "2" and 3, the list keeps 0 and 3.
    text = Replace(text, R"("Skins":[0])", R"("Skins":[0,"2",3])");
    text = Replace(text, R"("skinActive":0)", R"("skinActive":[3])");
    Store(text);
    Log::Capture log;
    Start();
    EXPECT_FALSE(Profile().IsChallenge);
    EXPECT_EQ(Profile().ModeEasy, (Player::ModeConfig{.Level = 0, .Time = 5, .Score = 0}));
    EXPECT_EQ(Profile().ModeChallenge.Coin, 12);
    EXPECT_EQ(Profile().Skins, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(Root().skinActive, 0);
    // isFirst survives as true, so the first start does not run and overwrite the members that
    // could be read.
    EXPECT_TRUE(Root().isFirst);
    EXPECT_TRUE(log.Contains("IsChallenge", LogLevel::Warning));
    EXPECT_TRUE(log.Contains("ModeEasy.Level", LogLevel::Warning));
    EXPECT_TRUE(log.Contains("skinActive", LogLevel::Warning));
    // The values that were dropped are still in the store.
    ASSERT_TRUE(VeskSave::LastKeptAside());
    EXPECT_EQ(PlayerPrefs::GetString(*VeskSave::LastKeptAside()), text);
    // The readable form replaces it, so the next start has nothing to keep aside.
    EXPECT_EQ(Stored(), InMemoryText());
    Restart();
    EXPECT_FALSE(VeskSave::LastKeptAside());
}

// The damage stays within the player record: skinActive next to it still loads as 2, and the
// complete original text is kept aside.
TEST_F(SaveDocument, APlayerRecordOfTheWrongTypeIsReplacedByAFreshOneAndKeptAside) {
    const std::string text = R"({"isFirst":true,"playerData":"lost?","skinActive":2})";
    Store(text);
    Start();
    EXPECT_EQ(Profile(), Player::PlayerData{});
    EXPECT_EQ(Root().skinActive, 2);
    ASSERT_TRUE(VeskSave::LastKeptAside());
    EXPECT_EQ(PlayerPrefs::GetString(*VeskSave::LastKeptAside()), text);
}

TEST_F(SaveDocument, ChangesBeforeTheDocumentIsLoadedWriteNothing) {
    Store(FirstRunDocument);
    Log::Capture log;
    PlayerManager::SetCoin(500);
    PlayerManager::BuySkin(4);
    VeskSave::SetSkinActive(4);
    VeskSave::SaveVeskConfig();
    Player::AchievementManager::ReportSkinBought();
    EXPECT_EQ(Stored(), FirstRunDocument);
    EXPECT_EQ(PlayerManager::GetPlayerData(), nullptr);
    // Without a document even skin 0, which a first run grants, reads as not owned.
    EXPECT_FALSE(PlayerManager::IsBuySkin(0));
    // Five changing calls were refused above, hence the lower bound of five errors; the exact
    // number is left open.
    EXPECT_GE(log.Count(LogLevel::Error), 5);
}

TEST_F(SaveDocument, ReloadingReplacesTheWholeRoot) {
    Start();
    // Writes the field directly, past PlayerManager, so no save follows and the store keeps its 0.
    Profile().ModeChallenge.Coin = 999;  // changed in memory only
    VeskSave::LoadVeskConfig();
    EXPECT_EQ(Profile().ModeChallenge.Coin, 0);
    EXPECT_EQ(InMemoryText(), FirstRunDocument);
}

// Changes of one event (a won level: its record and its achievements) reach the store in one
// write, so no crash between two saves can keep half of them.
TEST_F(SaveDocument, OneWriteKeepsItsChangesInMemoryUntilItCommitsThemTogether) {
    Start();
    const std::string before = Stored();
    {
        VeskSave::OneWrite win;
        // The record reads back as Level 2 further down, so the Level passed in is not simply the
        // value stored.
        EXPECT_TRUE(PlayerManager::SetModeHard({.Level = 1, .Time = 30, .Score = 500}));
        EXPECT_EQ(Stored(), before) << "the record alone was written";
        {
            VeskSave::OneWrite inner;  // commits with the outer one
            EXPECT_TRUE(Player::AchievementManager::ReportLevelWon(2));
            // An inner commit reports success but writes nothing yet; the store still equals the
            // earlier text after the inner block closes.
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(Stored(), before);
        // Reads inside the block already see the changes, although the store does not have them
        // yet.
        EXPECT_EQ(Profile().ModeHard.Level, 2);
        EXPECT_TRUE(win.Commit());
    }
    EXPECT_EQ(Stored(), InMemoryText());
    Restart();
    EXPECT_EQ(Profile().ModeHard.Level, 2);
    // Stops the test before the next line would read through a null pointer. The key ends in the
    // number given to ReportLevelWon.
    ASSERT_NE(Player::AchievementManager::GetAchievementSave("ac_level_2"), nullptr);
    EXPECT_EQ(Player::AchievementManager::GetAchievementSave("ac_level_2")->Value, 1);
    // Saves outside it write at once again.
    EXPECT_TRUE(PlayerManager::SetCoin(5));
    EXPECT_EQ(Stored(), InMemoryText());
}

TEST_F(SaveDocument, AOneWriteThatEndsUncommittedKeepsNoneOfItsChanges) {
    Start();
    const std::string before = Stored();
    {
        // Leaving the block without Commit puts the memory back to its state at this point, so a
        // later save cannot carry the abandoned changes into the store.
        VeskSave::OneWrite win;
        PlayerManager::SetModeEasy({.Level = 1, .Time = 3, .Score = 40});
        Player::AchievementManager::ReportLevelWon(0);
    }
    EXPECT_EQ(InMemoryText(), before);
    EXPECT_EQ(Stored(), before);
    {
        VeskSave::OneWrite nothing;
        // An empty commit counts as success, so a caller can read false as a real failure to
        // write.
        EXPECT_TRUE(nothing.Commit()) << "nothing changed: nothing to write";
    }
    EXPECT_EQ(Stored(), before);
}

}  // namespace
}  // namespace PlayerTest
