// Single play end to end, headless, from a fresh install: the loading screen, the menu, a
// difficulty, the skin chooser, the tutorial until skipped, then levels won by the
// demonstration bot, lost, replayed, paused and left, and the progress reset from the menu.
#include "puzzle/HudManager.h"
#include "puzzle/LevelChart.h"
#include "puzzle/PuzzleEvents.h"
#include "screens/results/PopupLose.h"
#include "screens/results/PopupPause.h"
#include "screens/results/PopupWin.h"
#include "tests/screens_flow/ScreensFixture.h"

#include <ostream>

namespace ScreensTest {
namespace {

// Notes a label's text at the end of every frame, the frame a scene is left included.
class LabelRecorder : public Engine::Component {
public:
    Engine::Ref<Engine::Label> Watched;
    std::vector<std::string>* Seen = nullptr;

protected:
    void LateUpdate(const Engine::FrameTime&) override {
        if (auto* l = Watched.Get()) Seen->push_back(l->GetText());
    }
};

class SinglePlay : public ScreensFixture {
protected:
    const char* Win = "PopupWin/Dim/Box";
    const char* Lose = "PopupLose/Dim/Box";
    const char* Pause = "PopupPause/Dim/Box";

    bool WinOpen() { return Shown(Win); }
    bool LoseOpen() { return Shown(Lose); }
    int Level() {
        const auto* c = Puzzle::GameManager::Current();
        return c ? c->Level : -1;
    }
    // Lets capsules fall unsteered until the bottle fills up.
    bool PlayToLoss() {
        AutoPlay = false;
        return StepUntil([&] { return LoseOpen(); }, 900.0);
    }
};

TEST_F(SinglePlay, FromTheLoadingScreenThroughTheTutorialToTwoLevelsALossAndBack) {
    // Loading screen: the label runs 1 to 100 %, shows 100 on the last two ticks, 101 ticks.
    std::vector<std::string> labels;
    const auto hook = app.SceneLoaded.Subscribe([&](const std::string& name) {
        if (name != "LoadingScene") return;
        auto* label = Engine::UiTest::Find(app, "Canvas/TxtLoading")->Get<Engine::Label>();
        auto& rec = Engine::UiTest::Find(app, "Canvas")->Add<LabelRecorder>();
        rec.Watched = label;
        rec.Seen = &labels;
    });
    app.LoadScene("LoadingScene");
    ASSERT_TRUE(StepUntil([&] { return Scene() == "MenuScene"; }, 10.0));
    app.SceneLoaded.Unsubscribe(hook);
    std::vector<std::string> ticks;  // one entry per change of the label
    for (const auto& l : labels)
        if (l != "LOADING 0%" && (ticks.empty() || ticks.back() != l || l == "LOADING 100%")) ticks.push_back(l);
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ(ticks.front(), "LOADING 1%");
    EXPECT_EQ(ticks.size(), 101u);
    EXPECT_EQ(ticks[99], "LOADING 100%");
    EXPECT_EQ(ticks[100], "LOADING 100%");
    EXPECT_EQ(ticks[98], "LOADING 99%");
    EXPECT_EQ(app.TargetFrameRate(), 40);
    EXPECT_TRUE(Heard_("inter:loading"));
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("music"), 1);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("sound"), 1);
    EXPECT_TRUE(Player::VeskSave::veskConfig()->isFirst);
    Step();

    // Menu, Easy, the difficulty screen with its cards still loading.
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Easy"));
    ASSERT_EQ(Scene(), "ModeScene");
    EXPECT_EQ(Text("Canvas/Header/Title"), "Easy");
    EXPECT_TRUE(Shown("Canvas/Cards/Top1/Loading"));
    EXPECT_FALSE(Shown("Canvas/Cards/Top1/Info"));

    // The skin chooser's Play leads to the tutorial on a fresh install.
    ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
    ASSERT_TRUE(Shown("PopupChooseSkin/Dim/Box"));
    ASSERT_TRUE(ClickAndSettle("PopupChooseSkin/Dim/Box/Play"));
    ASSERT_EQ(Scene(), "TutorialScene");
    const std::string firstCaption = Text("TutorialCanvas/CaptionPanel/Caption");
    EXPECT_FALSE(firstCaption.empty());
    Step(4.0);  // the demonstration plays on under the next caption
    EXPECT_NE(Text("TutorialCanvas/CaptionPanel/Caption"), firstCaption);
    ASSERT_TRUE(ClickAndSettle("TutorialCanvas/Skip"));
    EXPECT_TRUE(Player::VeskSave::veskConfig()->isTutorial);
    ASSERT_EQ(Scene(), "MainGameScene");
    EXPECT_EQ(Level(), 1);

    // Level 1 played to the win by the bot.
    AutoPlay = true;
    Load("MainGameScene");  // again, now with the bot at the controls
    ASSERT_TRUE(StepUntil([&] { return WinOpen(); }, 600.0)) << "level 1 was not won";
    Step(0.5);
    const int score = Puzzle::GlobalGameManager::Instance().Score;
    const int seconds = Puzzle::HudManager::Instance()->TotalTime;
    EXPECT_GT(score, 0);
    EXPECT_GT(seconds, 0);
    EXPECT_EQ(Text(std::string(Win) + "/Score"), "Score : " + std::to_string(score));
    EXPECT_EQ(Text(std::string(Win) + "/Time"), "Time : " + std::to_string(seconds));
    EXPECT_EQ(Profile().ModeEasy, (Player::ModeConfig{2, seconds, score}));
    EXPECT_EQ(Profile().ModeNormal.Level, 1);
    const auto* milestone = Player::AchievementManager::GetAchievementSave("ac_level_0");
    ASSERT_TRUE(milestone);
    EXPECT_EQ(milestone->Value, 1);
    Step(3.0);
    EXPECT_EQ(Puzzle::HudManager::Instance()->TotalTime, seconds) << "the seconds counter ended with the popup";

    // Next starts level 2 (played by hand from here on).
    AutoPlay = false;
    ASSERT_TRUE(ClickAndSettle(std::string(Win) + "/Next"));
    ASSERT_EQ(Scene(), "MainGameScene");
    EXPECT_EQ(Level(), 2);

    // A loss: nothing saved; Replay plays level 2 again.
    const Player::ModeConfig before = Profile().ModeEasy;
    ASSERT_TRUE(PlayToLoss());
    Step(0.5);
    EXPECT_EQ(Profile().ModeEasy, before);
    EXPECT_EQ(Text(std::string(Lose) + "/Score"), "Score : " + std::to_string(Puzzle::GlobalGameManager::Instance().Score));
    ASSERT_TRUE(ClickAndSettle(std::string(Lose) + "/Replay"));
    ASSERT_EQ(Scene(), "MainGameScene");
    EXPECT_EQ(Level(), 2);

    // Pause: the fall stops, the seconds go on; resume lets it fall again.
    ASSERT_TRUE(StepUntil([&] {
        auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
        return pill && pill->HeadTile();
    }, 10.0));
    ASSERT_TRUE(ClickAndSettle("GameScreens/Header/Panel/Pause"));
    ASSERT_TRUE(Shown(Pause));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PAUSE);
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    const int rowBefore = pill->HeadTile()->GridXY.y;
    const int timeBefore = Puzzle::HudManager::Instance()->TotalTime;
    Step(3.0);
    EXPECT_EQ(pill->HeadTile()->GridXY.y, rowBefore) << "no fall while paused";
    EXPECT_GE(Puzzle::HudManager::Instance()->TotalTime, timeBefore + 3) << "time keeps counting";
    EXPECT_EQ(Engine::Time::TimeScale(), 1.f);
    ASSERT_TRUE(ClickAndSettle(std::string(Pause) + "/Resume"));
    EXPECT_FALSE(Shown(Pause));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PLAY);
    const Puzzle::GameboardTile* held = pill->HeadTile();
    EXPECT_TRUE(StepUntil([&] { return pill->HeadTile() != held || held->GridXY.y < rowBefore; }, 5.0))
        << "the capsule falls again";

    // A loss, then Menu: the difficulty's top cards will be fetched again.
    ASSERT_TRUE(PlayToLoss());
    Step(0.5);
    Heard.clear();
    ASSERT_TRUE(ClickAndSettle(std::string(Lose) + "/Menu"));
    EXPECT_EQ(Scene(), "MenuScene");
    EXPECT_TRUE(Heard_("reload:0"));

    // The tutorial was skipped once: Play now goes straight to the game.
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Easy"));
    ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
    ASSERT_TRUE(ClickAndSettle("PopupChooseSkin/Dim/Box/Play"));
    EXPECT_EQ(Scene(), "MainGameScene");
    EXPECT_EQ(Level(), 2);
}

TEST_F(SinglePlay, TheResetFromTheMenuSettingsKeepsCoinsAndSkinsAndReturnsThroughTheLoadingScreen) {
    Boot();
    Player::PlayerManager::SetCoin(320);
    Player::PlayerManager::BuySkin(3);
    Player::PlayerManager::SetChallenge({4, 2, 9, 0});
    Player::PlayerManager::SetModeEasy({7, 100, 900});
    Player::PlayerManager::SetModeHard({3, 50, 400});
    const auto online = Profile().ModeChallenge;

    ASSERT_TRUE(ClickAndSettle("Canvas/BottomBar/Setting"));
    ASSERT_TRUE(Shown("PopupSettingMenu/Dim/Box"));
    ASSERT_TRUE(ClickAndSettle("PopupSettingMenu/Dim/Box/Reset"));
    ASSERT_TRUE(Shown("PopupUI/Dim/Box"));
    EXPECT_EQ(Text("PopupUI/Dim/Box/Title"), "Reset Game");
    EXPECT_EQ(Text("PopupUI/Dim/Box/Message"), "Are you sure reset game?");
    ASSERT_TRUE(Click("PopupUI/Dim/Box/Buttons/Yes"));
    EXPECT_EQ(Scene(), "LoadingScene");
    ASSERT_TRUE(StepUntil([&] { return Scene() == "MenuScene"; }, 10.0));

    EXPECT_EQ(Profile().ModeEasy, (Player::ModeConfig{1, 0, 0}));
    EXPECT_EQ(Profile().ModeNormal, (Player::ModeConfig{1, 0, 0}));
    EXPECT_EQ(Profile().ModeHard, (Player::ModeConfig{1, 0, 0}));
    EXPECT_EQ(Profile().ModeChallenge, online);
    EXPECT_EQ(Profile().ModeChallenge.Coin, 320);
    EXPECT_TRUE(Player::PlayerManager::IsBuySkin(3));
    EXPECT_TRUE(Player::PlayerManager::IsBuySkin(0));
}

// Winning the last level of a difficulty: Next goes to the plain difficulty screen on every
// device, the saved level reads 131, and a game started from there shows the end screen.
struct LastLevelCase {
    const char* name;
    Puzzle::GameDifficult mode;
    int width, height;
    friend void PrintTo(const LastLevelCase& c, std::ostream* os) { *os << c.name; }
};

class LastLevel : public SinglePlay, public ::testing::WithParamInterface<LastLevelCase> {};

TEST_P(LastLevel, NextGoesToTheDifficultyScreenAndTheNextGameToTheEndScreen) {
    Engine::Screen::SetOverride(GetParam().width, GetParam().height);
    Boot();
    Puzzle::GameContext::GameMode() = GetParam().mode;
    Player::ModeConfig* record = GetParam().mode == Puzzle::GameDifficult::Normal ? &Profile().ModeNormal : &Profile().ModeHard;
    record->Level = 130;
    Player::VeskSave::SaveVeskConfig();

    Load("MainGameScene");
    EXPECT_EQ(Level(), 130);
    Puzzle::GlobalGameManager::Instance().Score = 4321;
    Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::Win);  // the session loop's seam
    Step(0.5);
    ASSERT_TRUE(WinOpen());
    EXPECT_EQ(record->Level, 131);
    EXPECT_EQ(record->Score, 4321);
    ASSERT_TRUE(ClickAndSettle(std::string(Win) + "/Next"));
    EXPECT_EQ(Scene(), "ModeScene");
    EXPECT_EQ(Text("Canvas/NextLevel"), "ALL LEVELS CLEAR");

    ASSERT_TRUE(ClickAndSettle("Canvas/Play"));
    ASSERT_TRUE(ClickAndSettle("PopupChooseSkin/Dim/Box/Play"));  // the tutorial was never skipped
    ASSERT_EQ(Scene(), "TutorialScene");
    ASSERT_TRUE(ClickAndSettle("TutorialCanvas/Skip"));
    EXPECT_EQ(Scene(), "EndGameScene") << "level 131 has no row: the end screen";
    EXPECT_EQ(record->Level, 131);
    ASSERT_TRUE(ClickAndSettle("Canvas/Panel/Menu"));
    EXPECT_EQ(Scene(), "MenuScene");
}

INSTANTIATE_TEST_SUITE_P(SinglePlay, LastLevel,
                         ::testing::Values(LastLevelCase{"normal_plain_phone", Puzzle::GameDifficult::Normal, 540, 960},
                                           LastLevelCase{"hard_tall_phone", Puzzle::GameDifficult::Hard, 1125, 2436}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ScreensTest
