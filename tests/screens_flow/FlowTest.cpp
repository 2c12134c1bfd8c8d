// The loading screen, the faded scene loader and the back-key quitter.
#include "engine/core/Log.h"
#include "engine/render/Drawable.h"
#include "puzzle/GameManager.h"
#include "screens/flow/ApplicationQuitter.h"
#include "screens/flow/LoadingScreen.h"
#include "screens/flow/QzEasySceneLoader.h"
#include "tests/screens_flow/ScreensFixture.h"

#include <ostream>

namespace ScreensTest {
namespace {

using Loading = ScreensFixture;

// Booting on an empty store has to leave three things behind: the menu scene, a complete save
// document and both sound switches at 1.
TEST_F(Loading, AFreshInstallEndsInTheMenuWithTheFirstRunDocumentAndBothSwitchesOn) {
    Boot();
    EXPECT_EQ(Scene(), "MenuScene");
    const std::string stored = Engine::PlayerPrefs::GetString(Player::VeskSave::Key);
    // The whole text is compared, so adding, renaming or reordering a field of the document, or
    // dropping its nulls, fails here. The literals join into one string without a separator.
    EXPECT_EQ(stored,
              R"({"isFirst":true,"playerData":{"Id":0,"FbId":null,"Username":null,"CountryCode":null,"CountryName":null,)"
              R"("OneId":null,"IsChallenge":true,"ModeEasy":{"Level":1,"Time":0,"Score":0},"ModeNormal":{"Level":1,"Time":0,)"
              R"("Score":0},"ModeHard":{"Level":1,"Time":0,"Score":0},"ModeChallenge":{"Win":0,"Lose":0,"Star":0,"Coin":0},)"
              R"("Skins":[0]},"achievementData":{"AchievementList":[]},"skinActive":0,"isTutorial":false,"vsCpu":null})");
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("music"), 1);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("sound"), 1);
    // The menu music started before the bar began.
    ASSERT_FALSE(Heard.empty());
    // The ASSERT above is needed because front() on an empty vector is undefined.
    EXPECT_EQ(Heard.front(), "music");
}

TEST_F(Loading, ASecondStartKeepsTheDocumentAndTheSwitchesThePlayerChose) {
    Boot();
    Player::PlayerManager::SetCoin(40);
    // A first run sets this switch to 1, so 0 is the value that tells a kept choice from a default
    // written again.
    Engine::PlayerPrefs::SetInt("music", 0);
    // Read after the coin change and compared byte for byte later, so a boot that rewrites any
    // field shows up.
    const std::string before = Engine::PlayerPrefs::GetString(Player::VeskSave::Key);
    Player::VeskSave::Unload();  // a new process on the same store
    Boot();
    EXPECT_EQ(Engine::PlayerPrefs::GetString(Player::VeskSave::Key), before);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("music"), 0);
    EXPECT_EQ(Profile().Skins, (std::vector<int32_t>{0}));
}

TEST_F(Loading, EveryEntryLoadsTheStoredDocumentAfresh) {
    Boot();
    // What is stored now, not what this run held: another copy of the game changed the store.
    auto stored = JsonUtils::ParserDataFromJsonString<Player::VeskConfig>(
                      Engine::PlayerPrefs::GetString(Player::VeskSave::Key)).value();
    // The edit goes through a parsed copy and not through Profile(), so the store and the profile
    // in memory now disagree.
    stored.playerData->ModeHard.Level = 42;
    stored.playerData->ModeChallenge.Coin = 7;
    ASSERT_TRUE(Engine::PlayerPrefs::SetString(Player::VeskSave::Key, JsonUtils::ExportDataString(stored)));
    Profile().ModeEasy.Level = 99;  // in memory only: gone with the reload
    Boot();
    // 42 and 7 exist only in the store and 99 only in memory. Reading 42, 7 and 1 therefore proves
    // that the profile came from the stored text and was not merged with the old one.
    EXPECT_EQ(Profile().ModeHard.Level, 42);
    EXPECT_EQ(Profile().ModeChallenge.Coin, 7);
    EXPECT_EQ(Profile().ModeEasy.Level, 1);
    EXPECT_EQ(Profile().Skins, (std::vector<int32_t>{0})) << "no second first-run set-up";
}

struct CaptionCase {
    // Progress as a fraction: 0.01 stands for one percent.
    float value;
    const char* caption;
};
class LoadingCaption : public ::testing::TestWithParam<CaptionCase> {};
// 0.0149 is 1.49 percent and shows 1; 0.994 is 99.4 and shows 99; 0.9999993 is 99.99993 and shows
// 100, where cutting off the decimals would leave the bar at 99.
TEST_P(LoadingCaption, RoundsThePercentToTheNearestWhole) {
    EXPECT_EQ(Screens::LoadingScreen::Caption(GetParam().value), GetParam().caption);
}
INSTANTIATE_TEST_SUITE_P(Loading, LoadingCaption,
                         ::testing::Values(CaptionCase{0.01f, "LOADING 1%"}, CaptionCase{0.0149f, "LOADING 1%"},
                                           CaptionCase{0.9999993f, "LOADING 100%"}, CaptionCase{0.994f, "LOADING 99%"},
                                           CaptionCase{1.f, "LOADING 100%"}));

// The development settings: IsTest wipes the store first, P = 1 stores a test identity.
TEST_F(Loading, TheDevelopmentSettingsWipeTheStoreAndStoreTheTestIdentity) {
    // A marker that has nothing to do with the save document: it reads 0 again only if the wipe
    // took the whole store.
    Engine::PlayerPrefs::SetInt("rate", 1);
    // The old document has isTutorial true, so finding false after the load shows that it was not
    // read back.
    Engine::PlayerPrefs::SetString(Player::VeskSave::Key, R"({"isFirst":true,"isTutorial":true})");
    app.RegisterScene("DevLoading", [](Engine::Scene& s) {
        auto& screen = s.Spawn("Loading").Add<Screens::LoadingScreen>();
        // Both fields are set after Add has returned, so the screen cannot use them in its
        // constructor.
        screen.IsTest = true;
        screen.P = 1;
    });
    Load("DevLoading");
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("rate"), 0);
    EXPECT_FALSE(Player::VeskSave::veskConfig()->isTutorial) << "a first run again";
    EXPECT_EQ(Profile().FbId, std::optional<std::string>(Screens::LoadingScreen::TestFbId));
    EXPECT_EQ(Profile().CountryCode, std::optional<std::string>("US"));
}

// ---- faded loader ------------------------------------------------------------------------------

class Loader : public ScreensFixture {
protected:
    // Scene A holds the overlay as the loader's child: a canvas with a fade group beneath it.
    // Nothing hands these to the loader, which has to find them itself, so they are built before
    // it is added.
    void SetUp() override {
        ScreensFixture::SetUp();
        app.RegisterScene("A", [this](Engine::Scene& s) {
            auto& root = s.Spawn("Loader");
            auto& overlay = root.CreateChild("Overlay");
            overlay.Add<Engine::Canvas>();
            auto& group = overlay.CreateChild("Group");
            group.Add<Engine::CanvasGroup>();
            loader = &root.Add<QzLib::QzEasySceneLoader>();
        });
        // The named object lets a test check that the content of B was really built, not just that
        // the scene's name changed.
        app.RegisterScene("B", [](Engine::Scene& s) { s.Spawn("InB"); });
        app.RegisterScene("C", [](Engine::Scene& s) { s.Spawn("InC"); });
        Load("A");
    }
    // Gives null once the loader is destroyed, so a test can ask for the group at any point of the
    // sequence.
    Engine::CanvasGroup* group() { return loader.Get() ? loader->OverlayGroup() : nullptr; }
    // Turns false when the component is destroyed, which is how the tests notice that the loader
    // has gone.
    Engine::Ref<QzLib::QzEasySceneLoader> loader;
};

TEST_F(Loader, FadesInWaitsLoadsHeldThenSwitchesFadesOutAndGoes) {
    ASSERT_TRUE(loader);
    EXPECT_EQ(QzLib::QzEasySceneLoader::Instance(), loader.Get());
    ASSERT_TRUE(group());
    EXPECT_EQ(group()->Alpha, 0.f);
    EXPECT_FALSE(loader->OverlayCanvas()->GetGameObject().ActiveSelf());
    // -1 means that no load is under way; an abandoned load goes back to it too.
    EXPECT_EQ(loader->loadProgress(), -1.f);

    QzLib::QzEasySceneLoader::LoadNext("B");
    EXPECT_TRUE(loader->isLoading());
    EXPECT_TRUE(loader->OverlayCanvas()->GetGameObject().ActiveSelf());
    Frames(5);  // 0.125 s of a 0.25 s fade
    // Five frames of 0.025 s are half of the fade, so a linear alpha is near 0.5. One frame is
    // worth 0.1, and the limits leave room for about two frames either way.
    EXPECT_GT(group()->Alpha, 0.3f);
    EXPECT_LT(group()->Alpha, 0.8f);
    EXPECT_EQ(Scene(), "A");
    Step(0.4);  // fade done, preload wait under way
    EXPECT_EQ(group()->Alpha, 1.f);
    EXPECT_EQ(Scene(), "A");
    // The loader belongs to scene A but is still used after the switch to B, so it has to outlive
    // its own scene until the fade-out ends.
    ASSERT_TRUE(StepUntil([&] { return Scene() == "B"; }, 2.0));
    // The fade takes 0.25 s, which leaves about 0.25 s for the wait. The tolerance is a little
    // over two frames.
    EXPECT_NEAR(loader->loadTime(), 0.5f, 0.06f) << "from the request: the fade-in and the preload wait";
    // The overlay is fully opaque at the switch, so the player does not see one scene replace the
    // other.
    EXPECT_EQ(group()->Alpha, 1.f);
    ASSERT_TRUE(StepUntil([&] { return !loader; }, 2.0)) << "destroyed after the fade-out";
    EXPECT_TRUE(app.Find("InB"));
}

TEST_F(Loader, ANameGivenDuringTheFadeReplacesTheSceneWithAWarningButStartsNothingNew) {
    loader->LoadScene("B");
    // Two frames are 0.05 s of the 0.25 s fade, so the second call arrives while the first is
    // still fading in.
    Frames(2);
    Engine::Log::Capture capture;
    loader->LoadScene("C");
    // Waits for leaving A instead of reaching C, so that a switch to B fails on the name below and
    // not as a time-out.
    ASSERT_TRUE(StepUntil([&] { return Scene() != "A"; }, 3.0));
    EXPECT_EQ(Scene(), "C");
    bool warned = false;
    for (const auto& line : capture.Lines())
        warned |= line.Text == "Scene To Load already set. Resetting it in LoadScene.";
    EXPECT_TRUE(warned);
}

TEST_F(Loader, WithoutASceneNameItWarnsAndDoesNothing) {
    Engine::Log::Capture capture;
    loader->LoadScene();
    EXPECT_FALSE(loader->isLoading());
    // Stops the test here when nothing was logged, since back() needs at least one line.
    ASSERT_FALSE(capture.Lines().empty());
    EXPECT_EQ(capture.Lines().back().Text, "No scene to load.  Set the SceneToLoad value or pass a string into LoadScene");
}

TEST_F(Loader, AnUnknownSceneIsAbandonedWithTheOverlayStillShown) {
    loader->LoadScene("Nowhere");
    // Far longer than the half second of fade and wait, so the load has been tried and given up by
    // now.
    Step(2.0);
    ASSERT_TRUE(loader);
    EXPECT_EQ(Scene(), "A");
    EXPECT_TRUE(loader->OverlayCanvas()->GetGameObject().ActiveSelf());
    EXPECT_EQ(loader->loadProgress(), -1.f);
}

// ---- back key -----------------------------------------------------------------------------------

struct QuitCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    bool allowEscape;
    Engine::Key key;
    bool quits;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }
};
// ScreensFixture already derives from the test base class, so only the parameter interface is
// added; TestWithParam would bring in a second test base.
class Quitter : public ScreensFixture, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(Quitter, QuitsOnTheBackKeyOnlyWhereAllowed) {
    app.RegisterScene("Q", [](Engine::Scene& s) {
        // GetParam() is static, so the lambda can call it without capturing the test.
        s.Spawn("Quitter").Add<QzLib::ApplicationQuitter>().AllowEscapeToQuit = GetParam().allowEscape;
    });
    Load("Q");
    auto* quitter = app.FindObjectOfType<QzLib::ApplicationQuitter>();
    ASSERT_TRUE(quitter);
    EXPECT_FALSE(quitter->AxisIsDefined()) << "no input button named Exit";
    // Checked before the key goes down, so that a quit seen afterwards can only follow from it.
    EXPECT_FALSE(app.QuitRequested());
    Engine::Input::InjectKey(GetParam().key, true);
    Frames(2);
    EXPECT_EQ(app.QuitRequested(), GetParam().quits);
}
// The two refused cases each change one thing from the first: the permission or the key.
INSTANTIATE_TEST_SUITE_P(Flow, Quitter,
                         ::testing::Values(QuitCase{"escape_allowed", true, Engine::Key::Escape, true},
                                           QuitCase{"phone_back_allowed", true, Engine::Key::AppBack, true},
                                           QuitCase{"escape_not_allowed", false, Engine::Key::Escape, false},
                                           QuitCase{"other_key", true, Engine::Key::Space, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// Escape closes the popup on top, else goes back one screen; only the bare menu quits.
TEST_F(ScreensFixture, BackKeyClosesThePopupOnTopThenGoesBackAndQuitsOnlyFromTheBareMenu) {
    // The key is released before the pause, so every call counts as a new press. The half second
    // lets a popup close or a scene change finish.
    auto back = [&] {
        Engine::Input::InjectKey(Engine::Key::Escape, true);
        Frames(1);
        Engine::Input::InjectKey(Engine::Key::Escape, false);
        Step(0.5);
    };
    Boot();
    ASSERT_TRUE(ClickAndSettle("Canvas/BottomBar/Setting"));
    ASSERT_TRUE(Shown("PopupSettingMenu/Dim/Box"));
    back();
    EXPECT_FALSE(Shown("PopupSettingMenu/Dim/Box"));
    EXPECT_FALSE(app.QuitRequested());

    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Hard"));
    ASSERT_EQ(Scene(), "ModeScene");
    ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
    ASSERT_TRUE(Shown("PopupChooseSkin/Dim/Box"));
    back();
    EXPECT_FALSE(Shown("PopupChooseSkin/Dim/Box"));
    EXPECT_EQ(Scene(), "ModeScene");
    back();
    EXPECT_EQ(Scene(), "MenuScene");
    EXPECT_FALSE(app.QuitRequested());

    Load("MainGameScene");
    // The game does not start in PLAY, so the test waits for it; the PAUSE and PLAY checks below
    // depend on starting there.
    ASSERT_TRUE(StepUntil([] { return Puzzle::GameManager::GameState() == Puzzle::GameState::PLAY; }, 10.0));
    // In a running game the back key neither leaves nor quits: the first press opens the pause
    // popup and the second closes it and resumes play.
    back();
    EXPECT_TRUE(Shown("PopupPause/Dim/Box"));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PAUSE);
    back();
    EXPECT_FALSE(Shown("PopupPause/Dim/Box"));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PLAY);
    EXPECT_EQ(Scene(), "MainGameScene");

    Load("MenuScene");
    back();
    EXPECT_TRUE(app.QuitRequested());
}

}  // namespace
}  // namespace ScreensTest
