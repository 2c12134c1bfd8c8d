// Sign-in, sharing, the rating trigger, the upgrade prompt, the promotion list and the
// achievements table on the real screens, headless.
#include "screens/services/DesktopSocialSdk.h"
#include "screens/services/ServicePopups.h"
#include "screens/services/ServiceScreens.h"
#include "services/remote/DownloadTextureCustom.h"
#include "services/remote/VeskExecute.h"
#include "services/social/ScriptedSocialSdk.h"
#include "services/social/TavriFacebookManager.h"
#include "tests/screens_flow/ScreensFixture.h"

#include "engine/core/Log.h"
#include "engine/ui/Controls.h"

namespace ServicesTest {
namespace {

using Screens::ScreenServices;
using VeskGame::VeskExecute;

// GoogleTest builds a new fixture object for each test, so LoggedIn starts false every time, while
// the flags and lists reached through static accessors have to be set by the tests that depend on
// them.
class ServiceScreens : public ScreensTest::ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        VeskExecute::IsInit() = true;  // no fetch: the tests hand the configuration in
        // The installation comes first so that the two setters below have the last word on who
        // keeps ranks and the rate count.
        Screens::InstallServiceScreens(app);
        // Ranks and the rate counter stay the recording ones; adverts, social and popups are real.
        ScreenServices::SetRanks(&services);
        ScreenServices::SetRate(&services);
    }
    // A scripted SDK is a local of the test body and is already destroyed here, so its pointer is
    // cleared before the screens and then the base fixture are taken down.
    void TearDown() override {
        Tavri::SocialSdks::Use(nullptr);
        Screens::UninstallServiceScreens();
        ScreensFixture::TearDown();
    }
    // Writes the configuration straight into the shared statics and notifies nobody, so a screen
    // sees it when it next looks. Leaving out the games keeps the promotion list as it was.
    void Configure(int version, int rate, std::optional<std::vector<VeskGame::MoreGameData>> games = std::nullopt) {
        VeskExecute::IsLoaded() = true;
        VeskExecute::GameData() = VeskGame::GameData{version, rate, ""};
        if (games) VeskExecute::MoreGameList() = games;
    }
    bool LoggedIn = false;
    // Starts the sign-in and runs 0.3 seconds so that a dialog or an answer can come through. The
    // callback can set LoggedIn but never clears it, so a test that signs in twice has to reset it
    // in between.
    void Login() {
        ScreenServices::Social().LoginFacebook([this] { LoggedIn = true; });
        Step(0.3);
    }
    const std::string SignIn = "SignInDialog/Dim/Box/";
};

TEST_F(ServiceScreens, DesktopSignInNeedsANameThenKeepsTheMachinesIdentity) {
    Boot();
    Login();
    ASSERT_TRUE(Shown(SignIn + "Field"));
    // Two spaces make a text that is blank but not empty, so a check on length alone would let it
    // pass.
    Engine::UiTest::Find(app, SignIn + "Field")->Get<Engine::InputField>()->SetText("  ");
    ASSERT_TRUE(ClickAndSettle(SignIn + "Accept"));
    EXPECT_TRUE(Shown(SignIn + "Accept"));  // a blank name is not taken
    EXPECT_FALSE(LoggedIn);

    Engine::UiTest::Find(app, SignIn + "Field")->Get<Engine::InputField>()->SetText("Mira");
    ASSERT_TRUE(ClickAndSettle(SignIn + "Accept"));
    EXPECT_TRUE(LoggedIn);
    EXPECT_FALSE(Shown(SignIn + "Accept"));
    const std::string id = Tavri::StableUserId();
    EXPECT_EQ(id.size(), 15u);
    EXPECT_EQ(Profile().FbId, id);
    EXPECT_EQ(Profile().Username, "Mira");

    // Signed in on this machine: the next login answers without a dialog, with the same id.
    LoggedIn = false;
    // This clears the id in the player profile and leaves the identity kept for this machine,
    // which is what lets the second login put the same id back without asking.
    Player::PlayerManager::SetFbId(std::nullopt);
    Login();
    EXPECT_FALSE(Shown(SignIn + "Accept"));
    EXPECT_TRUE(LoggedIn);
    EXPECT_EQ(Profile().FbId, id);
}

TEST_F(ServiceScreens, CancelledDesktopSignInCallsNothing) {
    Boot();
    Login();
    ASSERT_TRUE(ClickAndSettle(SignIn + "Cancel"));
    EXPECT_FALSE(LoggedIn);
    EXPECT_FALSE(Profile().FbId);
    EXPECT_FALSE(Shown(SignIn + "Cancel"));
}

// One scripted answer and what it should leave behind. The id and the name have separate flags
// because they arrive in two steps, the login and then a graph query, and the second can fail
// after the first has succeeded.
struct ScriptedCase {
    const char* name;
    Tavri::ScriptedSocialSdk::Answer login;
    const char* nameReply;
    bool idStored, nameStored, called;
};

class ScriptedSignIn : public ServiceScreens, public ::testing::WithParamInterface<ScriptedCase> {};

// A successful login stores the id, asks for the name, stores that and then runs the callback. An
// unreadable name reply ends the chain halfway: the id stays, no name is stored, an error is
// logged and the callback is not run.
TEST_P(ScriptedSignIn, StoresWhatTheSdkAnswered) {
    Tavri::ScriptedSocialSdk sdk;
    sdk.Name = "Bot";
    sdk.UserId = "100000000000042";
    sdk.Login = GetParam().login;
    sdk.NameReply = GetParam().nameReply;
    Tavri::SocialSdks::Use(&sdk);
    Boot();
    // Opened after the boot, so messages logged while starting up cannot satisfy or spoil the
    // check on the error line.
    Engine::Log::Capture log;
    Login();
    EXPECT_EQ(sdk.LastPermissions, (std::vector<std::string>{"public_profile", "email"}));
    EXPECT_EQ(Profile().FbId.has_value(), GetParam().idStored);
    // Comparing whole optionals gives false both for a missing name and for a different one,
    // without reading an empty optional.
    EXPECT_EQ(Profile().Username == std::optional<std::string>("Bot"), GetParam().nameStored);
    EXPECT_EQ(LoggedIn, GetParam().called);
    // A cancelled or failed login gives no id to go on with, so the query and its error line are
    // checked just for the cases that got one.
    if (GetParam().idStored) {
        EXPECT_EQ(sdk.LastGraphQuery, "me?fields=name");
        EXPECT_EQ(log.Contains("ERROR : - LeaderSceneManager : "), !GetParam().nameStored);
    }
}

using A = Tavri::ScriptedSocialSdk::Answer;
INSTANTIATE_TEST_SUITE_P(Answers, ScriptedSignIn,
                         ::testing::Values(ScriptedCase{"success", A::Succeed, "", true, true, true},
                                           ScriptedCase{"cancelled", A::Cancel, "", false, false, false},
                                           ScriptedCase{"failed", A::Fail, "", false, false, false},
                                           ScriptedCase{"bad_name_reply", A::Succeed, "{name", true, false, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ServiceScreens, SharingGrantsSkinTwoOnceAndASignedOutShareSignsInFirst) {
    Tavri::ScriptedSocialSdk sdk;
    Tavri::SocialSdks::Use(&sdk);
    Boot();
    ASSERT_TRUE(ClickAndSettle("BottomBar/Share"));
    ASSERT_TRUE(Shown("PopupShare/Dim/Box/Share"));
    // Drops what opening the popup recorded, so the sounds checked below belong to this click.
    Heard.clear();
    ASSERT_TRUE(ClickAndSettle("PopupShare/Dim/Box/Share"));
    EXPECT_EQ(sdk.Logins, 1);  // signed out: sign-in, upload, then the share
    EXPECT_EQ(sdk.Shares, 1);
    EXPECT_TRUE(Heard_("put"));
    EXPECT_EQ(sdk.LastShareTitle, "Capsa Quest");
    EXPECT_EQ(sdk.LastShareDescription, "Capsa Quest : Tile Saga - Addictive puzzle game.");
    EXPECT_TRUE(Player::PlayerManager::IsBuySkin(2));
    EXPECT_TRUE(Heard_("eat"));

    // The skin is already owned by now, so it can't show a second grant. The "eat" sound that came
    // with the first one can, and it has to be missing this time.
    Heard.clear();
    ASSERT_TRUE(ClickAndSettle("PopupShare/Dim/Box/Share"));
    EXPECT_EQ(sdk.Logins, 1);  // signed in now: straight to the share
    EXPECT_EQ(sdk.Shares, 2);
    EXPECT_FALSE(Heard_("eat"));
}

TEST_F(ServiceScreens, CancelledShareOrSignInGrantsNothing) {
    Tavri::ScriptedSocialSdk sdk;
    sdk.Login = A::Cancel;
    Tavri::SocialSdks::Use(&sdk);
    Boot();
    ASSERT_TRUE(ClickAndSettle("BottomBar/Share"));
    ASSERT_TRUE(ClickAndSettle("PopupShare/Dim/Box/Share"));
    EXPECT_EQ(sdk.Shares, 0);
    // The popup is still open after the cancelled sign-in, so the same button is pressed again.
    // This time the sign-in passes and the share is cancelled, which is why Shares rises to 1 and
    // the skin is still not granted.
    sdk.Login = A::Succeed;
    sdk.Share = A::Cancel;
    ASSERT_TRUE(ClickAndSettle("PopupShare/Dim/Box/Share"));
    EXPECT_EQ(sdk.Shares, 1);
    EXPECT_FALSE(Player::PlayerManager::IsBuySkin(2));
}

TEST_F(ServiceScreens, DesktopShareDialogPostsOrIsCancelled) {
    Boot();
    // With an id already in the profile the share skips the sign-in, so the first dialog to appear
    // is the share dialog.
    Player::PlayerManager::SetFbId(std::string("100000000000007"));
    ASSERT_TRUE(ClickAndSettle("BottomBar/Share"));
    ASSERT_TRUE(ClickAndSettle("PopupShare/Dim/Box/Share"));
    ASSERT_TRUE(ClickAndSettle("ShareDialog/Dim/Box/Cancel"));
    EXPECT_FALSE(Player::PlayerManager::IsBuySkin(2));
    ASSERT_TRUE(ClickAndSettle("PopupShare/Dim/Box/Share"));
    ASSERT_TRUE(ClickAndSettle("ShareDialog/Dim/Box/Accept"));
    EXPECT_TRUE(Player::PlayerManager::IsBuySkin(2));
}

TEST_F(ServiceScreens, RatingPromptAfterTheConfiguredGamesOncePerRun) {
    Boot();
    Load("ModeScene");
    EXPECT_FALSE(Shown("PopupRate/Dim/Box"));  // no configuration yet
    // The prompt is due at three finished games. Two are added before the first scene load, which
    // shows nothing, and the third makes the next load show it.
    Configure(1, 3);
    for (int i = 0; i < 2; ++i) ScreenServices::Rate().AddFinishedGame();
    Load("MenuScene");
    EXPECT_FALSE(Shown("PopupRate/Dim/Box"));
    ScreenServices::Rate().AddFinishedGame();
    Load("MenuScene");
    EXPECT_TRUE(Shown("PopupRate/Dim/Box"));
    EXPECT_TRUE(Screens::RatePanelUI::IsShow());
    // With the flag cleared, an open popup can no longer be the reason why the next load shows
    // none.
    Screens::PopupRate::IsShow() = false;  // closed without rating: the trigger still fires only once
    Load("ModeScene");
    EXPECT_FALSE(Shown("PopupRate/Dim/Box"));
}

TEST_F(ServiceScreens, UpgradePromptForVersionAboveOneUntilAnswered) {
    Screens::PopupUpgrade::StorePageUrl() = "https://store.example/capsa";
    // Version 1 asks for no upgrade, and a rate of 99 games is far out of reach here, so the
    // rating prompt cannot get in the way.
    Configure(1, 99);
    Boot();
    Step(1.0);
    EXPECT_FALSE(Shown("PopupUpgrade/Dim/Box"));
    Configure(2, 99);
    Load("MenuScene");  // half a second after the screen starts
    Step(0.3);
    EXPECT_TRUE(Shown("PopupUpgrade/Dim/Box"));
    Step(0.5);  // the popup's opening
    ASSERT_TRUE(ClickAndSettle("PopupUpgrade/Dim/Box/Later"));
    EXPECT_TRUE(Screens::PopupUpgrade::IsLate());
    Load("MenuScene");
    Step(1.0);
    EXPECT_FALSE(Shown("PopupUpgrade/Dim/Box"));
    // "Later" is remembered in a static flag that outlasts scene loads. Clearing it lets the
    // prompt return for the same version 2, this time to try the Update button.
    Screens::PopupUpgrade::IsLate() = false;
    Load("MenuScene");
    Step(0.8);
    ASSERT_TRUE(ClickAndSettle("PopupUpgrade/Dim/Box/Update"));
    EXPECT_EQ(Opened, std::vector<std::string>{"https://store.example/capsa"});
}

TEST_F(ServiceScreens, PromotionListFillsItsSlotsWhenTheConfigurationArrives) {
    Boot();
    ASSERT_TRUE(ClickAndSettle("BottomBar/Share"));
    const std::string list = "PopupShare/Dim/Box/MoreGames/";
    EXPECT_TRUE(Shown(list + "Loading"));
    EXPECT_FALSE(Shown(list + "Grid"));
    // The popup is already open and is told nothing, so it has to notice the new list by itself
    // while time runs. The icon addresses point at the local machine, so no outside server is
    // needed.
    Configure(1, 3, std::vector<VeskGame::MoreGameData>{
                        {"http://127.0.0.1:1/a.png", "Alpha", "https://store.example/alpha"},
                        {"http://127.0.0.1:1/b.png", "Beta", "file:///etc/passwd"},
                        {"http://127.0.0.1:1/c.png", "Gamma", "https://store.example/gamma"}});
    Step(0.55);
    EXPECT_FALSE(Shown(list + "Loading"));
    // Items count from zero: three games fill Item0 to Item2 and leave Item3 hidden.
    EXPECT_TRUE(Shown(list + "Grid/Item2"));
    EXPECT_FALSE(Shown(list + "Grid/Item3"));
    EXPECT_EQ(Text(list + "Grid/Item1/Name"), "Beta");
    ASSERT_TRUE(ClickAndSettle(list + "Grid/Item0"));
    ASSERT_TRUE(ClickAndSettle(list + "Grid/Item1"));  // not http(s): refused
    EXPECT_EQ(Opened, std::vector<std::string>{"https://store.example/alpha"});
}

TEST_F(ServiceScreens, AchievementsButtonShowsOurTableWithProgress) {
    Boot();
    // One reported win is what the "1/" in the first row's progress stands for.
    Player::AchievementManager::ReportLevelWon(0);
    ASSERT_TRUE(ClickAndSettle("BottomBar/Achievement"));
    const std::string box = "PopupAchievements/Dim/Box/";
    ASSERT_TRUE(Shown(box + "Row0"));
    const auto& first = Player::AchievementManager::AchievementList().front();
    EXPECT_EQ(Text(box + "Row0/Progress"), "1/" + std::to_string(first.Value));
    EXPECT_EQ(Text(box + "Row0/Name"), first.Description);
    const auto pages = Screens::PopupAchievements::Instance()->PageCount();
    EXPECT_EQ(Text(box + "Page"), "1 / " + std::to_string(pages));
    // Reaching the last page takes pages - 1 clicks, so pages + 1 makes two too many. The page
    // label must then still show the last page, neither wrapping round nor counting on.
    for (int i = 0; i < pages + 1; ++i) ASSERT_TRUE(ClickAndSettle(box + "Next", 0.1));
    EXPECT_EQ(Text(box + "Page"), std::to_string(pages) + " / " + std::to_string(pages));
    EXPECT_FALSE(Shown(box + "Row7"));  // 31 achievements: the last page is not full
}

}  // namespace
}  // namespace ServicesTest
