// The menus: where each button leads (tall phones included), the difficulty screen's top cards
// and their cache, the titles, the leader and end screens, the tutorial's skip.
#include "engine/store/PlayerPrefs.h"
#include "playerdata/CacheUtils.h"
#include "puzzle/HudManager.h"
#include "puzzle/PuzzleEvents.h"
#include "screens/menus/TutorialScreen.h"
#include "screens/menus/LeaderManager.h"
#include "screens/menus/TopCards.h"
#include "screens/flow/KeyBindings.h"
#include "screens/results/PopupKeys.h"
#include "tests/screens_flow/ScreensFixture.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <unistd.h>

namespace ScreensTest {
namespace {

// ---- transitions by device -------------------------------------------------------------------

struct DeviceCase {
    // Used as the suffix of the test's name, so each case needs its own.
    const char* name;
    // The screen size in pixels, given as held: the landscape case has the larger number first.
    int width, height;
    const char* mode;    // from the menu and from the pause popup's Quit
    const char* online;  // from the menu's online button
    friend void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }
};
class Devices : public ScreensFixture, public ::testing::WithParamInterface<DeviceCase> {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        // The size is in place before Boot() builds the first scene, so no screen is laid out for
        // another device.
        Engine::Screen::SetOverride(GetParam().width, GetParam().height);
        Boot();
    }
};

TEST_P(Devices, TallPhonesGetTheirVariantOnlyFromTheMenuAndThePauseQuit) {
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Normal"));
    EXPECT_EQ(Scene(), GetParam().mode);
    EXPECT_EQ(Puzzle::GameContext::GameMode(), Puzzle::GameDifficult::Normal);
    // Leaving the difficulty screen has to be recorded as inter:menu, while the pause popup's way
    // out further down is recorded as inter:quit.
    ASSERT_TRUE(ClickAndSettle("Canvas/Back"));
    EXPECT_EQ(Scene(), "MenuScene");
    EXPECT_TRUE(Heard_("inter:menu"));

    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Online"));
    EXPECT_EQ(Scene(), GetParam().online);
    EXPECT_TRUE(Puzzle::GameContext::IsChallenge());
    ASSERT_TRUE(ClickAndSettle("Canvas/Back"));
    EXPECT_EQ(Scene(), "MenuScene");

    // The pause popup's Quit picks the variant too; the in-game settings' Leader never does.
    Puzzle::GameContext::GameHard();
    Load("MainGameScene");
    ASSERT_TRUE(ClickAndSettle("GameScreens/Header/Panel/Pause"));
    // Cleared so that inter:quit below can only come from the Quit button.
    Heard.clear();
    ASSERT_TRUE(ClickAndSettle("PopupPause/Dim/Box/Quit"));
    EXPECT_EQ(Scene(), GetParam().mode);
    EXPECT_TRUE(Heard_("inter:quit"));
    // Quit left the game, so the settings popup needs a new one.
    Load("MainGameScene");
    ASSERT_TRUE(ClickAndSettle("GameScreens/Header/Panel/Setting"));
    ASSERT_TRUE(ClickAndSettle("PopupSetting/Dim/Box/Leader"));
    // The plain name is expected for each device, the tall ones included, so this does not use
    // GetParam().mode.
    EXPECT_EQ(Scene(), "ModeScene");
}
// The tall sizes are about 2.16 times as high as wide, against 1.78 for the phone and 1.33 for the
// tablet. The landscape case is tall_1125 with its sides swapped and has to get the plain scenes.
INSTANTIATE_TEST_SUITE_P(Menus, Devices,
                         ::testing::Values(DeviceCase{"phone", 540, 960, "ModeScene", "OnlineScene"},
                                           DeviceCase{"tall_1125", 1125, 2436, "ModeScene_X", "OnlineScene_X"},
                                           DeviceCase{"tall_1242", 1242, 2688, "ModeScene_X", "OnlineScene_X"},
                                           DeviceCase{"tall_828", 828, 1792, "ModeScene_X", "OnlineScene_X"},
                                           DeviceCase{"tall_landscape", 2436, 1125, "ModeScene", "OnlineScene"},
                                           DeviceCase{"tablet", 1536, 2048, "ModeScene", "OnlineScene"}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the difficulty screen's top cards ---------------------------------------------------------

class TopCards : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        Boot();
    }
    // All three easy values come from the level: 40 gives 40, 400 and 4000, so a card that shows
    // the wrong one is noticed. The function shares its name with the namespace, but lookup before
    // :: ignores functions, so Player::PlayerData still compiles.
    static Player::PlayerData Player(const char* name, const char* country, int level) {
        Player::PlayerData p;
        p.Username = name;
        p.CountryCode = country;
        p.CountryName = std::string(country) + " land";
        p.ModeEasy = {level, level * 10, level * 100};
        return p;
    }
    // Counts both kinds of request since the test began, as long as Heard is not cleared. rfind
    // with position 0 matches only at the start of the text. A visit that finds nothing cached
    // adds two: one for the players and one for the best score.
    int Requests() const {
        return static_cast<int>(std::count_if(Heard.begin(), Heard.end(), [](const std::string& h) {
            return h.rfind("top.ranks:", 0) == 0 || h.rfind("topScore.ranks:", 0) == 0;
        }));
    }
    // An ASSERT in a helper ends only the helper; the calling test goes on after a failure.
    void EnterEasy() {
        ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Easy"));
        ASSERT_EQ(Scene(), "ModeScene");
    }
    void BackToMenu() { ASSERT_TRUE(ClickAndSettle("Canvas/Back")); }
};

TEST_F(TopCards, EasyMenuEasyAsksOnceWhenTheFirstAnswerHadAPlayer) {
    // Only the player list is given an answer. The best score stays unanswered, which the counts
    // below rely on.
    services.NextTopPlayers = Screens::ResponseTopPlayer{{Player("Ana", "VN", 40), Player("Bo", "US", 30)}};
    EnterEasy();
    EXPECT_EQ(Requests(), 2);
    EXPECT_TRUE(Heard_("top.ranks:0"));
    EXPECT_TRUE(Shown("Canvas/Cards/Top1/Loading")) << "markers until the answers come";
    // Answers are held back until this call, so the waiting state could be checked first.
    services.Answer();
    Step();
    EXPECT_FALSE(Shown("Canvas/Cards/Top1/Loading"));
    EXPECT_EQ(Text("Canvas/Cards/Top1/Info/Username"), "Ana");
    EXPECT_EQ(Text("Canvas/Cards/Top1/Info/Level"), "Level: 40");
    EXPECT_EQ(Text("Canvas/Cards/Top2/Info/Username"), "Bo");
    // The country card has no answer of its own: it shows the country of the first player, here
    // Ana's.
    EXPECT_EQ(Text("Canvas/Cards/TopCountry/Info/CountryName"), "VN land");
    EXPECT_TRUE(Shown("Canvas/Cards/TopScore/Loading")) << "no top-score answer";
    ASSERT_TRUE(services.Leader);
    // The first player of the answer is also handed to the services as the leader.
    EXPECT_EQ(services.Leader->Username, std::optional<std::string>("Ana"));

    BackToMenu();
    EnterEasy();
    EXPECT_EQ(Requests(), 3) << "the players from the cache; only the unanswered best score is asked again";
    // Still one request for the players, so the third request counted above was the one for the
    // best score.
    EXPECT_EQ(std::count(Heard.begin(), Heard.end(), std::string("top.ranks:0")), 1);
    EXPECT_EQ(Text("Canvas/Cards/Top2/Info/Username"), "Bo");
}

TEST_F(TopCards, AnEmptyAnswerLeavesTheCardsAndAsksAgainNextVisit) {
    // An answer with an empty list, which differs from no answer at all: the hourglass has to
    // stop.
    services.NextTopPlayers = Screens::ResponseTopPlayer{};
    EnterEasy();
    services.Answer();
    Step();
    for (const char* card : {"Top1", "Top2", "TopCountry"}) {
        const std::string path = std::string("Canvas/Cards/") + card;
        EXPECT_FALSE(Shown(path + "/Loading")) << card << ": the server answered, so no hourglass";
        EXPECT_EQ(Text(path + "/WaitNote/Text"), Screens::TopCard::NobodyText) << card;
    }
    // Index 0 is the easy mode, as in top.ranks:0. The flag stays false after an empty answer, so
    // the next visit asks for everything again: 2 + 2 = 4 requests.
    EXPECT_FALSE(services.Reload[0]);
    BackToMenu();
    EnterEasy();
    EXPECT_EQ(Requests(), 4);
}

// One player is enough for the first card and the country card. The second card must not repeat
// that player or keep waiting, so it shows the note and hides its info.
TEST_F(TopCards, ASinglePlayerFillsTheFirstAndCountryCardsOnly) {
    services.NextTopPlayers = Screens::ResponseTopPlayer{{Player("Ana", "VN", 40)}};
    EnterEasy();
    services.Answer();
    Step();
    EXPECT_FALSE(Shown("Canvas/Cards/Top1/Loading"));
    EXPECT_FALSE(Shown("Canvas/Cards/TopCountry/Loading"));
    EXPECT_FALSE(Shown("Canvas/Cards/Top2/Loading"));
    EXPECT_EQ(Text("Canvas/Cards/Top2/WaitNote/Text"), Screens::TopCard::NobodyText);
    EXPECT_FALSE(Shown("Canvas/Cards/Top2/Info"));
}

TEST_F(TopCards, AfterAWonLevelAndTheWinPopupsMenuTheScreenAsksAgain) {
    services.NextTopPlayers = Screens::ResponseTopPlayer{{Player("Ana", "VN", 40)}};
    EnterEasy();
    services.Answer();
    Load("MainGameScene");
    // The win is announced directly, which spares the test from playing a level.
    Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::Win);
    Step();
    EXPECT_TRUE(Shown("PopupWin/Dim/Box/Leader")) << "the leader of the last answer";
    ASSERT_TRUE(ClickAndSettle("PopupWin/Dim/Box/Menu"));
    EnterEasy();
    // Two requests before the win and two after it. Had the player list still come from the cache,
    // as in the plain return to the menu, the count would be 3.
    EXPECT_EQ(Requests(), 4);
}

// Offline the cards say why they are empty; the requests go once a connection comes.
TEST_F(TopCards, WithoutAConnectionTheCardsSaySoAndAskOnceConnected) {
    services.Connected = false;
    services.NextTopPlayers = Screens::ResponseTopPlayer{{Player("Ana", "VN", 40), Player("Bo", "US", 30)}};
    EnterEasy();
    // Without a connection nothing is sent, not even a request that would fail.
    EXPECT_EQ(Requests(), 0);
    EXPECT_TRUE(Heard_("wood"));
    for (const char* card : {"Top1", "Top2", "TopScore", "TopCountry"}) {
        const std::string path = std::string("Canvas/Cards/") + card;
        EXPECT_FALSE(Shown(path + "/Loading")) << card;
        EXPECT_TRUE(Shown(path + "/WaitNote/Text")) << card;
        EXPECT_EQ(Text(path + "/WaitNote/Text"), ScreensTest::RecordingServices::OfflineLine) << card;
    }
    // The screen is not entered again: it has to notice the connection by itself while it stays
    // open.
    services.Connected = true;
    Step();
    EXPECT_EQ(Requests(), 2) << "each request once, when the connection came";
    EXPECT_TRUE(Shown("Canvas/Cards/Top1/Loading"));
    EXPECT_FALSE(Shown("Canvas/Cards/Top1/WaitNote/Text"));
    services.Answer();
    Step();
    EXPECT_EQ(Text("Canvas/Cards/Top2/Info/Username"), "Bo");
    EXPECT_FALSE(Shown("Canvas/Cards/Top2/WaitNote/Text"));
    // Two more seconds show that the requests are not sent again on later frames while the screen
    // is connected.
    Step(2.0);
    EXPECT_EQ(Requests(), 2);
}

// A wait never answered gives up with a message: which one depends on the connection.
TEST_F(TopCards, AWaitWithNoAnswerStopsItsHourglassAndSaysWhy) {
    EnterEasy();  // sent, never answered
    // Entering the screen already used up some of the wait, so the check stops 1.5 s short of the
    // limit. The next step of 2 s then goes past it in any case.
    Step(Screens::WaitNote::Timeout - 1.5);
    EXPECT_TRUE(Shown("Canvas/Cards/TopScore/Loading")) << "still waiting inside the time-out";
    Step(2.0);
    for (const char* card : {"Top1", "Top2", "TopScore", "TopCountry"}) {
        const std::string path = std::string("Canvas/Cards/") + card;
        EXPECT_FALSE(Shown(path + "/Loading")) << card;
        EXPECT_EQ(Text(path + "/WaitNote/Text"), Screens::WaitNote::NoAnswerText) << card;
    }
    BackToMenu();
    // The second visit starts offline, so its wait ends with the other message.
    services.Connected = false;
    EnterEasy();
    // The cards begin with the offline line, as in the test above, and change to this text once
    // the wait runs out.
    Step(Screens::WaitNote::Timeout + 0.5);
    EXPECT_EQ(Text("Canvas/Cards/Top1/WaitNote/Text"), Screens::WaitNote::UnreachableText);
    EXPECT_FALSE(Shown("Canvas/Cards/Top1/Loading"));
}

TEST_F(TopCards, AnAnswerThatComesAfterTheScreenIsGoneIsDropped) {
    services.NextTopPlayers = Screens::ResponseTopPlayer{{Player("Ana", "VN", 40)}};
    EnterEasy();
    // The order matters: the screen is left first and the answer is delivered to nobody
    // afterwards.
    BackToMenu();
    services.Answer();
    Step();
    // A late answer must not count as a cached one, or the next visit would skip its request.
    EXPECT_FALSE(services.Reload[0]);
    EXPECT_EQ(Scene(), "MenuScene");
}

// ---- titles ------------------------------------------------------------------------------------

struct TitleCase {
    // The suffix of the test's name.
    const char* name;
    // The last part of the menu button's path.
    const char* button;
    // The title on the difficulty screen.
    const char* mode;
    // The title on the leader screen, which adds the word Mode.
    const char* leader;
    friend void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
};
class Titles : public ScreensFixture, public ::testing::WithParamInterface<TitleCase> {};
TEST_P(Titles, TheDifficultyAndLeaderScreensNameTheDifficulty) {
    Boot();
    ASSERT_TRUE(ClickAndSettle(std::string("Canvas/Buttons/") + GetParam().button));
    EXPECT_EQ(Text("Canvas/Header/Title"), GetParam().mode);
    // Loaded directly, so the difficulty can only come from what the menu button set in the game
    // context.
    Load("LeaderScene");
    EXPECT_EQ(Text("Canvas/Header/Title"), GetParam().leader);
}
INSTANTIATE_TEST_SUITE_P(Menus, Titles,
                         ::testing::Values(TitleCase{"easy", "Easy", "Easy", "Easy Mode"},
                                           TitleCase{"normal", "Normal", "Normal", "Normal Mode"},
                                           TitleCase{"hard", "Hard", "Hard", "Hard Mode"}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- leader, end and header ----------------------------------------------------------------------

TEST_F(ScreensFixture, TheLeaderScreensPlaySendsAPlayerPastTheLastLevelToTheEndScreen) {
    Boot();
    // Hard is difficulty 2, the index used for the stored level key below.
    Puzzle::GameContext::GameHard();
    Load("LeaderScene");
    EXPECT_TRUE(Shown("Canvas/HeaderPanel/Panel")) << "single play shows the header's panel";
    ASSERT_TRUE(ClickAndSettle("Canvas/HeaderPanel/Panel/Play"));
    EXPECT_EQ(Scene(), "MainGameScene") << "max_level2 is absent and reads 0";

    // 131 lies past the last level, so the same Play button that opened the game a moment ago now
    // has to open the end screen.
    Engine::PlayerPrefs::SetInt(Player::CacheUtils::DifficultyKey(Player::CacheUtils::KeyMaxLevel, 2), 131);
    Load("LeaderScene");
    ASSERT_TRUE(ClickAndSettle("Canvas/HeaderPanel/Panel/Play"));
    EXPECT_EQ(Scene(), "EndGameScene");
    Heard.clear();
    ASSERT_TRUE(ClickAndSettle("Canvas/Panel/MoreGame"));
    EXPECT_EQ(Scene(), "EndGameScene");
    // The whole list is compared: the button makes its click and reaches no service.
    EXPECT_EQ(Heard, (std::vector<std::string>{"click"}));
}

TEST_F(ScreensFixture, OnlineTheHeaderPanelKeepsItsSetUpStateAndTheGameHidesItsControls) {
    Boot();
    // The same panel is shown in single play, as the test above checks, so it is the challenge
    // mode that keeps it hidden here.
    Puzzle::GameContext::GameChallenge();
    Load("LeaderScene");
    EXPECT_FALSE(Shown("Canvas/HeaderPanel/Panel"));
    Load("MainGameScene");
    EXPECT_FALSE(Shown("GameScreens/Header/Panel/Pause"));
}

TEST_F(ScreensFixture, TheTutorialsSkipIsKeptAcrossARestart) {
    Boot();
    // A player who has not skipped the tutorial is taken there from the skin popup, not straight
    // into the game.
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Easy"));
    ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
    ASSERT_TRUE(ClickAndSettle("PopupChooseSkin/Dim/Box/Play"));
    ASSERT_EQ(Scene(), "TutorialScene");
    Heard.clear();
    ASSERT_TRUE(ClickAndSettle("TutorialCanvas/Skip"));
    EXPECT_EQ(Heard.front(), "click");
    EXPECT_EQ(Scene(), "MainGameScene");

    Player::VeskSave::Unload();  // the game quit right after the skip
    Boot();
    // The same three clicks as before, now on a profile read back from the store. Going straight
    // to the game shows that the skip was saved when it was made and not at some later point.
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Easy"));
    ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
    ASSERT_TRUE(ClickAndSettle("PopupChooseSkin/Dim/Box/Play"));
    EXPECT_EQ(Scene(), "MainGameScene");
}

TEST_F(ScreensFixture, TheTutorialDemonstrationClearsVirusesAndStartsOver) {
    Boot();
    Load("TutorialScene");
    auto* hud = Puzzle::HudManager::Instance();
    // Copied as a number, because the count in the manager falls while the demonstration plays.
    const int viruses = hud->TotalVirus;
    ASSERT_GT(viruses, 0);
    EXPECT_EQ(Puzzle::GameManager::Current()->Level, 1);
    // Accepts either ending, so a lost demonstration fails at once on the caption below and not
    // after the full 600 s.
    ASSERT_TRUE(StepUntil([&] { return Text("TutorialCanvas/CaptionPanel/Caption") == Screens::TutorialScreen::WonCaption ||
                                       Text("TutorialCanvas/CaptionPanel/Caption") == Screens::TutorialScreen::LostCaption; },
                          600.0));
    EXPECT_EQ(Text("TutorialCanvas/CaptionPanel/Caption"), Screens::TutorialScreen::WonCaption);
    EXPECT_EQ(Puzzle::HudManager::Instance()->TotalVirus, 0);
    EXPECT_FALSE(Player::VeskSave::veskConfig()->isTutorial) << "watching is not skipping";
    // HasInstance() is asked first because there may be no manager while the demonstration starts
    // over. A virus count above zero means that a new board has been filled.
    ASSERT_TRUE(StepUntil([&] { return Puzzle::HudManager::HasInstance() && Puzzle::HudManager::Instance()->TotalVirus > 0; },
                          10.0))
        << "the demonstration starts again";
    EXPECT_EQ(Scene(), "TutorialScene");
}

TEST_F(ScreensFixture, TheMenusOtherButtonsReachTheirParts) {
    Boot();
    // Each pair is a button of the bottom bar and the call that the recording services must hear
    // from it.
    const std::pair<const char*, const char*> buttons[] = {
        {"Share", "share"}, {"ChallengeMe", "challengeMe"}, {"Achievement", "achievements"}};
    for (const auto& [button, call] : buttons) {
        SCOPED_TRACE(button);
        Heard.clear();
        ASSERT_TRUE(ClickAndSettle(std::string("Canvas/BottomBar/") + button));
        // Equality with the whole list also rules out a second call or a call to another part.
        EXPECT_EQ(Heard, (std::vector<std::string>{"click", call}));
    }
    // The shop is kept out of the table because it opens a popup instead of making a recorded
    // call.
    ASSERT_TRUE(ClickAndSettle("Canvas/BottomBar/Shop"));
    EXPECT_TRUE(Shown("PopupShop/Dim/Box"));
}

// A store that cannot be kept on disk: the menu tells the player once a run, naming the file,
// and a store in memory on purpose (a bot, a test) says nothing.
TEST_F(ScreensFixture, AStoreThatCannotBeKeptIsToldOnTheMenuOnceARun) {
    Boot();
    EXPECT_FALSE(Shown("PopupUI/Dim/Box")) << "an in-memory store on purpose is no news";

    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("capsa-unsaved-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // A plain file stands where a folder is needed, so opening the store fails for every user;
    // taking away write permission would not stop an administrator.
    std::ofstream(dir / "not-a-folder") << "a file where the store's folder should be";
    const auto file = dir / "not-a-folder" / "prefs.sqlite3";
    Engine::PlayerPrefs::Use(Engine::PreferenceStore::Open(file));
    ASSERT_FALSE(Engine::PlayerPrefs::Current().IsPersistent());
    // Stops the test if there is no refusal to look at, since the next line reads the file name
    // from it.
    ASSERT_TRUE(Engine::PlayerPrefs::Current().Refused());
    EXPECT_EQ(Engine::PlayerPrefs::Current().Refused()->File, file);

    Load("MenuScene");
    ASSERT_TRUE(Shown("PopupUI/Dim/Box"));
    const std::string text = Text("PopupUI/Dim/Box/Message");
    // Only the parts that matter to the player are checked, the reason and the path, so the
    // wording around them may change.
    EXPECT_NE(text.find("cannot be saved"), std::string::npos) << text;
    EXPECT_NE(text.find(file.string()), std::string::npos) << "says where: " << text;
    ASSERT_TRUE(ClickAndSettle("PopupUI/Dim/Box/Buttons/Yes"));
    EXPECT_FALSE(Shown("PopupUI/Dim/Box"));

    // The store is still the refused one, so only the memory of having told the player keeps the
    // popup away.
    Load("MenuScene");
    EXPECT_FALSE(Shown("PopupUI/Dim/Box")) << "once a run";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ScreensTest

// ---- remapped keys -----------------------------------------------------------------------------

namespace ScreensTest {
namespace {

using Engine::Input;
using Engine::Key;
namespace Bindings = Screens::KeyBindings;

class Keys : public ScreensFixture {
protected:
    // Runs even when an ASSERT ends a test early, which a reset at the end of the test's body
    // would not.
    void TearDown() override {
        Input::Reset();  // the bindings are the process's
        ScreensFixture::TearDown();
    }
    // One frame down and one frame up, so that the screens see both the press and the release, and
    // the next press of the same key is a new one.
    void Press(Key key) {
        Input::InjectKey(key, true);
        Frames(1);
        Input::InjectKey(key, false);
        Frames(1);
    }
    // Held for one frame: does the button read as pressed?
    bool Reads(std::string_view button, Key key) {
        Input::InjectKey(key, true);
        Frames(1);
        // Read while the key is still down; the result is returned only after the release, so no
        // key stays held for the next check.
        const bool on = Input::GetButton(button);
        Input::InjectKey(key, false);
        Frames(1);
        return on;
    }
    // The same check for the gamepad, whose buttons must go on working whatever happens to the
    // keys.
    bool ReadsPad(std::string_view button, Engine::PadButton pad) {
        Input::InjectPad(pad, true);
        Frames(1);
        const bool on = Input::GetButton(button);
        Input::InjectPad(pad, false);
        Frames(1);
        return on;
    }
    const std::string box = "PopupKeys/Dim/Box";
};

TEST_F(Keys, AKeyRemappedInTheSettingsIsStoredKeptAfterARestartAndTheGamepadStillWorks) {
    Boot();
    ASSERT_TRUE(ClickAndSettle("Canvas/BottomBar/Setting"));
    ASSERT_TRUE(ClickAndSettle("PopupSettingMenu/Dim/Box/Keys"));
    ASSERT_TRUE(Shown(box));
    EXPECT_EQ(Text(box + "/MoveLeft/Key"), "Left");
    // A button may have more than one key. RotateRight starts with two, which the swap further
    // down depends on.
    EXPECT_EQ(Text(box + "/RotateRight/Key"), "X / Up");

    // From this click on, the popup waits for a key, and the label shows the prompt until one
    // comes.
    ASSERT_TRUE(Click(box + "/MoveLeft/Key"));
    EXPECT_EQ(Text(box + "/MoveLeft/Key"), Screens::PopupKeys::PressText);
    Press(Key::A);
    EXPECT_EQ(Text(box + "/MoveLeft/Key"), "A");
    EXPECT_TRUE(Reads(Input::MoveLeft, Key::A));
    EXPECT_FALSE(Reads(Input::MoveLeft, Key::Left)) << "the old key is let go";
    EXPECT_TRUE(ReadsPad(Input::MoveLeft, Engine::PadButton::DPadLeft)) << "the gamepad keeps its button";

    // A key another button has moves over; that button takes this one's old key.
    ASSERT_TRUE(Click(box + "/RotateLeft/Key"));
    Press(Key::X);
    EXPECT_EQ(Text(box + "/RotateLeft/Key"), "X");
    // RotateRight had a second key, so it goes on with Up alone after losing X.
    EXPECT_EQ(Text(box + "/RotateRight/Key"), "Up");
    EXPECT_TRUE(Reads(Input::RotateLeft, Key::X));
    EXPECT_FALSE(Reads(Input::RotateRight, Key::X));
    EXPECT_TRUE(ReadsPad(Input::RotateRight, Engine::PadButton::B));

    // Escape gives up the wait first, then closes; the settings stay beneath.
    ASSERT_TRUE(Click(box + "/MoveDown/Key"));
    // While a key is awaited, Escape must neither be taken as the new key nor close the popup.
    Press(Key::Escape);
    Step(0.5);
    EXPECT_TRUE(Shown(box)) << "Escape only gave up the wait";
    EXPECT_EQ(Text(box + "/MoveDown/Key"), "Down");
    // With no wait left to give up, the same key now closes the popup, and only the one on top.
    Press(Key::Escape);
    Step(0.5);
    EXPECT_FALSE(Shown(box));
    EXPECT_TRUE(Shown("PopupSettingMenu/Dim/Box"));

    // A restart reads them back from the store.
    const std::string stored = Engine::PlayerPrefs::GetString(Bindings::PrefKey);
    // All five buttons are written, the unchanged ones too, each as a button, an equals sign and
    // its key, with semicolons between them.
    EXPECT_EQ(stored, "MoveLeft=A;MoveRight=Right;MoveDown=Down;RotateLeft=X;RotateRight=Up");
    // Puts the default keys back in this process, so the A found after Boot() can only have come
    // from the store.
    Input::Reset();
    Boot();
    EXPECT_EQ(Input::KeysOf(Input::MoveLeft), std::vector<Key>{Key::A});
    EXPECT_TRUE(Reads(Input::MoveLeft, Key::A));

    // RESET: the defaults, and nothing stored.
    ASSERT_TRUE(ClickAndSettle("Canvas/BottomBar/Setting"));
    ASSERT_TRUE(ClickAndSettle("PopupSettingMenu/Dim/Box/Keys"));
    ASSERT_TRUE(ClickAndSettle(box + "/Reset"));
    EXPECT_EQ(Text(box + "/MoveLeft/Key"), "Left");
    EXPECT_EQ(Text(box + "/RotateRight/Key"), "X / Up");
    EXPECT_TRUE(Reads(Input::MoveLeft, Key::Left));
    // The entry is removed, not overwritten with the defaults.
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey(Bindings::PrefKey));
}

// A stored text that is not a complete, unambiguous set of keys gives the defaults, with a line
// in the log; a good one is taken as it is.
TEST_F(Keys, AStoredSetThatCannotBeUsedGivesTheDefaults) {
    struct Case {
        // The text placed in the store, which also names the case in a failure message.
        const char* stored;
        // True when the text must be taken as it is, false when the defaults must replace it.
        bool used;
    };
    // Most refused rows are the first row with one thing spoiled, so each stands for one rule. The
    // second row shows that a plus sign joins two keys of the same button.
    const Case cases[] = {
        {"MoveLeft=A;MoveRight=D;MoveDown=S;RotateLeft=Q;RotateRight=E", true},
        {"MoveLeft=A;MoveRight=D;MoveDown=S;RotateLeft=Q;RotateRight=E+Space", true},
        {"garbage", false},
        {"", false},
        {"MoveLeft=A;MoveRight=D;MoveDown=S;RotateLeft=Q", false},                      // one missing
        {"MoveLeft=A;MoveRight=A;MoveDown=S;RotateLeft=Q;RotateRight=E", false},        // a key twice
        {"MoveLeft=F13;MoveRight=D;MoveDown=S;RotateLeft=Q;RotateRight=E", false},      // no such key
        {"MoveLeft=Escape;MoveRight=D;MoveDown=S;RotateLeft=Q;RotateRight=E", false},   // the back key
        {"MoveLeft=;MoveRight=D;MoveDown=S;RotateLeft=Q;RotateRight=E", false},         // none
        {"MoveLeft=A;MoveLeft=B;MoveDown=S;RotateLeft=Q;RotateRight=E", false},         // a button twice
        {"Jump=A;MoveRight=D;MoveDown=S;RotateLeft=Q;RotateRight=E", false},            // no such button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Engine::PlayerPrefs::SetString(Bindings::PrefKey, c.stored);
        // A new capture for each case, so a warning from an earlier one cannot satisfy or spoil
        // this check.
        Engine::Log::Capture log;
        Bindings::Load();
        if (c.used) {
            // Encoding has to give back the same text, so accepted rows must list the buttons in
            // the order that Encode() writes them.
            EXPECT_EQ(Bindings::Encode(), c.stored);
            EXPECT_FALSE(log.Contains("Keys:"));
        } else {
            // The keys of the accepted rows are still bound when the first refused row is loaded,
            // so Load() has to put the defaults back actively; leaving the bindings alone would
            // keep A here.
            EXPECT_EQ(Input::KeysOf(Input::MoveLeft), std::vector<Key>{Key::Left});
            EXPECT_EQ(Input::KeysOf(Input::RotateRight), (std::vector<Key>{Key::X, Key::Up}));
            EXPECT_TRUE(log.Contains("default keys are used"));
            // The refused text stays in the store: loading does not erase or replace it.
            EXPECT_EQ(Engine::PlayerPrefs::GetString(Bindings::PrefKey), c.stored) << "kept as it was";
        }
    }
}

}  // namespace
}  // namespace ScreensTest
