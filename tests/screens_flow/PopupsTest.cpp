// The result, pause and settings popups in their scenes: every step of their handlers in
// order, what they save, and where they lead.
#include "engine/render/Renderer.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/UiImage.h"
#include "playerdata/CacheUtils.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameboardTile.h"
#include "puzzle/HudManager.h"
#include "puzzle/PuzzleEvents.h"
#include "screens/flow/PlayerProgress.h"
#include "screens/results/PopupLose.h"
#include "screens/results/PopupPause.h"
#include "screens/results/PopupProfile.h"
#include "screens/results/PopupSetting.h"
#include "screens/results/PopupSettingMenu.h"
#include "screens/results/PopupWin.h"
#include "tests/screens_flow/ScreensFixture.h"
#include "tests/support/DrawnFrame.h"

#include <ostream>

namespace ScreensTest {
namespace {

// Boots the game headless, opens each popup by a puzzle event, a click or a direct Show, then
// compares its labels, the saved preferences, the loaded scene and the logged calls with the
// expected ones. Tests in a level share an entry step that boots, picks the difficulty and loads
// the game scene, in that order; the menu, profile and rate tests start from the plain fixture.
// Heard holds sounds and service calls in one list, so a test that ties a call to one click clears
// it just before, or notes counts to compare with later. Parameterised suites run one body per
// difficulty, button or ending.
class InGame : public ScreensFixture {
protected:
    // The mode goes in after Boot, which passes through other scenes, and before Load, so the
    // level is set up with that difficulty already chosen. Clearing Heard last leaves out whatever
    // booting and loading logged.
    void Enter(Puzzle::GameDifficult mode) {
        Boot();
        Puzzle::GameContext::GameMode() = mode;
        Load("MainGameScene");
        Heard.clear();
    }
    // Raises the Win event directly instead of clearing a bottle. The score must be in the manager
    // before the event, because the popup takes it from there for its label and for the record.
    // The half second is 20 frames of 1/40 s.
    void Win(int score) {
        Puzzle::GlobalGameManager::Instance().Score = score;
        Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::Win);
        Step(0.5);
    }
    const std::string WinBox = "PopupWin/Dim/Box";
    const std::string LoseBox = "PopupLose/Dim/Box";
};

struct WinCase {
    const char* name;
    Puzzle::GameDifficult mode;
    // Key of the achievement that a win in this difficulty is expected to raise from 0 to 1.
    const char* firstMilestone;
    // googletest finds this by argument-dependent lookup and prints the case's name in a failure
    // instead of its raw bytes.
    friend void PrintTo(const WinCase& c, std::ostream* os) { *os << c.name; }
};
class WinRecords : public InGame, public ::testing::WithParamInterface<WinCase> {
protected:
    // Returns a reference into the live profile, so assigning to it changes the document in memory
    // but not the saved text. Call it again after a reload instead of keeping the reference. Easy
    // is the default branch.
    Player::ModeConfig& Record() {
        switch (GetParam().mode) {
            case Puzzle::GameDifficult::Normal: return Profile().ModeNormal;
            case Puzzle::GameDifficult::Hard: return Profile().ModeHard;
            default: return Profile().ModeEasy;
        }
    }
};

// The leader lookup, heard as the moment the popup shows its leader row.
struct LeaderWitness : RecordingServices {
    // Runs before the leader is returned, so its snapshot shows memory and store as they stand
    // while the popup is still asking.
    std::function<void()> Seen;
    std::optional<Player::PlayerData> Top1Player() override {
        if (Seen) Seen();
        return RecordingServices::Top1Player();
    }
};

// Three witnesses each push one line describing memory and store at the moment they are called;
// the finished list then proves both the order of the steps and when the save happened.
TEST_P(WinRecords, TheWinPopupRecordsOnlyItsDifficultyAndRunsItsStepsInOrder) {
    Enter(GetParam().mode);
    // Level 7, 400 seconds and 5000 points. A win with 1200 points after, say, 5 seconds must give
    // level 8, 405 seconds and 6200 points.
    Record() = {7, 400, 5000};
    // Puts level 7 in the store as well; without this the snapshots could not tell the old saved
    // record from the new one in memory.
    Player::VeskSave::SaveVeskConfig();
    Step(5.2);  // five seconds of play
    const int seconds = Puzzle::HudManager::Instance()->TotalTime;
    ASSERT_GE(seconds, 5);
    LeaderWitness ranks;
    // The witness logs to the same list as the fixture's services, so its "put" keeps its place
    // among the other calls.
    ranks.Log = &Heard;
    ranks.Leader = Player::PlayerData{};
    ranks.Leader->Username = "Ana";
    ranks.Leader->ModeEasy = {50, 900, 1};
    ranks.Leader->ModeNormal = {60, 800, 1};
    ranks.Leader->ModeHard = {70, 700, 1};
    Screens::ScreenServices::SetRanks(&ranks);
    // What the store and the document in memory hold at each step.
    auto stored = [this] {
        // Parses the saved text afresh instead of asking the player manager, so the snapshot shows
        // what has been written and not what is merely in memory.
        auto root = JsonUtils::ParserDataFromJsonString<Player::VeskConfig>(
                        Engine::PlayerPrefs::GetString(Player::VeskSave::Key)).value();
        const auto& p = *root.playerData;
        const auto& m = GetParam().mode == Puzzle::GameDifficult::Normal ? p.ModeNormal
                        : GetParam().mode == Puzzle::GameDifficult::Hard ? p.ModeHard
                                                                         : p.ModeEasy;
        int milestone = 0;
        // No achievement section, or no entry with this key, counts as 0, which is how "stored
        // 7/0" arises before the write.
        if (root.achievementData)
            for (const auto& a : root.achievementData->AchievementList) milestone += a.Key == GetParam().firstMilestone ? a.Value : 0;
        return "stored " + std::to_string(m.Level) + "/" + std::to_string(milestone);
    };
    // Same level/milestone form as the stored snapshot, but read from the live document; an
    // achievement with no save yet counts as 0.
    auto inMemory = [this] {
        const auto* a = Player::AchievementManager::GetAchievementSave(GetParam().firstMilestone);
        return "memory " + std::to_string(Record().Level) + "/" + std::to_string(a ? a->Value : 0);
    };
    std::vector<std::string> steps;
    ranks.Seen = [&] { steps.push_back("leader: " + inMemory() + ", " + stored()); };
    // One win may report more than one achievement. Only the first report is noted, so the list
    // stays at one line per step.
    bool first = true;
    Puzzle::ScopedSubscription<const std::string&, int32_t> reports(
        Player::AchievementManager::OnReport(), [&](const std::string&, int32_t) {
            // The expected "memory 8/1" means the milestone's value is already raised by the time
            // the report goes out.
            if (first) steps.push_back("achievements: " + inMemory() + ", " + stored());
            first = false;
        });
    struct RateWitness : RecordingServices {
        std::function<void()> Seen;
        void AddFinishedGame() override {
            // The snapshot comes before the base call, which logs "rate+1" and does the counting.
            if (Seen) Seen();
            RecordingServices::AddFinishedGame();
        }
    } rate;
    rate.Seen = [&] { steps.push_back("rate: " + inMemory() + ", " + stored()); };
    rate.Log = &Heard;
    Screens::ScreenServices::SetRate(&rate);
    Win(1200);

    // The record first, then the leader row, then the achievements, then the rate prompt's
    // count; the store takes the record and the achievements in one write, after both.
    EXPECT_EQ(steps, (std::vector<std::string>{"leader: memory 8/0, stored 7/0", "achievements: memory 8/1, stored 7/0",
                                               "rate: memory 8/1, stored 8/1"}));
    EXPECT_TRUE(Screens::PopupWin::Instance()->Booked);
    EXPECT_EQ(Text(WinBox + "/Score"), "Score : 1200");
    // The label must show the same whole second that was read before the win, so the popup may not
    // add time of its own.
    EXPECT_EQ(Text(WinBox + "/Time"), "Time : " + std::to_string(seconds));
    EXPECT_EQ(Record(), (Player::ModeConfig{8, 400 + seconds, 6200}));
    int others = 0;
    // Counts the modes that are not the played one and still have level 1, the level of a fresh
    // profile; both must qualify, hence 2.
    for (auto* m : {&Profile().ModeEasy, &Profile().ModeNormal, &Profile().ModeHard}) others += m != &Record() && m->Level == 1;
    EXPECT_EQ(others, 2) << "the other difficulties are untouched";
    // The saved text already holds the new record.
    Player::VeskSave::Unload();
    // The document was dropped just above, so this has to rebuild it from the saved text;
    // otherwise the next check would only see the old memory again.
    Player::VeskSave::LoadVeskConfig();
    EXPECT_EQ(Record().Level, 8);

    const auto* milestone = Player::AchievementManager::GetAchievementSave(GetParam().firstMilestone);
    ASSERT_TRUE(milestone);
    EXPECT_EQ(milestone->Value, 1);
    EXPECT_TRUE(Shown(WinBox + "/Leader"));
    EXPECT_EQ(Text(WinBox + "/Leader/Username"), "Ana");
    const auto order = std::vector<std::string>{"win", "rate+1", "put", "inter:win"};
    std::vector<std::string> seen;
    // Keeps just the four named calls, in the order heard. A repeated one would be kept too and
    // break the equality, so this also proves that each happened once.
    for (const auto& h : Heard)
        if (std::find(order.begin(), order.end(), h) != order.end()) seen.push_back(h);
    EXPECT_EQ(seen, order);
    Step(3.0);
    EXPECT_EQ(Puzzle::HudManager::Instance()->TotalTime, seconds) << "the HUD's counter stopped";
    // The two witnesses are locals of this test, so the fixture's services go back in before those
    // objects are destroyed.
    Screens::ScreenServices::SetRanks(&services);
    Screens::ScreenServices::SetRate(&services);
}

// The last argument ends the test names in easy, normal or hard; googletest needs these to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Popups, WinRecords,
                         ::testing::Values(WinCase{"easy", Puzzle::GameDifficult::Easy, "ac_level_0"},
                                           WinCase{"normal", Puzzle::GameDifficult::Normal, "ac_level_1"},
                                           WinCase{"hard", Puzzle::GameDifficult::Hard, "ac_level_2"}),
                         [](const auto& i) { return std::string(i.param.name); });

// The fixture's rank service starts with no leader. The score is checked first, because a popup
// that had not opened would hide the leader row as well.
TEST_F(InGame, WithoutALeaderTheWinPopupHidesTheLeaderRow) {
    Enter(Puzzle::GameDifficult::Easy);
    Win(10);
    EXPECT_TRUE(Shown(WinBox + "/Score"));
    EXPECT_FALSE(Shown(WinBox + "/Leader"));
}

TEST_F(InGame, InAnOnlineMatchTheWinPopupRecordsNothingAndNextLoadsNothing) {
    Enter(Puzzle::GameDifficult::Easy);
    // Called after Enter, so the scene was loaded as an ordinary Easy game and only the popup
    // meets the online match.
    Puzzle::GameContext::GameChallenge();
    // Comparing the whole saved text catches a change anywhere in the save, not just in the Easy
    // record.
    const std::string before = Engine::PlayerPrefs::GetString(Player::VeskSave::Key);
    auto* win = Screens::PopupWin::Instance();
    win->Show();
    Step(0.5);
    EXPECT_EQ(Engine::PlayerPrefs::GetString(Player::VeskSave::Key), before);
    // Calls the handler itself, without the pointer input and hit test that Click goes through.
    win->OnClickNext();
    Step(0.5);
    EXPECT_EQ(Scene(), "MainGameScene");
}

TEST_F(InGame, TheLosePopupSavesAndUploadsNothingAndCountsTheGame) {
    Enter(Puzzle::GameDifficult::Normal);
    const std::string before = Engine::PlayerPrefs::GetString(Player::VeskSave::Key);
    Puzzle::GlobalGameManager::Instance().Score = 64;
    Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::Lose);
    Step(0.5);
    EXPECT_EQ(Text(LoseBox + "/Score"), "Score : 64");
    EXPECT_EQ(Engine::PlayerPrefs::GetString(Player::VeskSave::Key), before);
    EXPECT_FALSE(Heard_("put"));
    EXPECT_TRUE(Heard_("game_over"));
    EXPECT_TRUE(Heard_("rate+1"));
    EXPECT_TRUE(Heard_("inter:lose"));
    // Heard shows that the popup made the call; this shows that the real counter behind the
    // recording service moved as well, from 0 to 1.
    EXPECT_EQ(services.Rate(), 1);
}

// A refused release sweeps the bottle at once (explosion, the HUD's virus count run down) and
// the lose popup opens half a second later, showing the seconds the HUD had then; the counter
// stops there.
TEST_F(InGame, TheLosePopupOpensHalfASecondAfterTheBlockedEntryWithTheHudTimeOfThatMoment) {
    Enter(Puzzle::GameDifficult::Easy);
    auto* hud = Puzzle::HudManager::Instance();
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    ASSERT_TRUE(hud && logic && pill);
    // Waits for the counter to turn 4 with a capsule in play, since the drop below needs one to
    // push down.
    ASSERT_TRUE(StepUntil([&] { return hud->TotalTime == 4 && pill->HeadTile(); }, 10.0));
    // Moves a little into the fourth second, so that the counter is not right at a change when the
    // level ends. The capsule may have landed meanwhile, hence the second check of its head.
    Step(0.3);
    ASSERT_NE(pill->HeadTile(), nullptr);
    std::optional<double> explosion;
    Puzzle::ScopedSubscription<Puzzle::PuzzleSound> sounds(Puzzle::PuzzleEvents::Sound(), [&](Puzzle::PuzzleSound s) {
        // Keeps the game time of the latest explosion; an empty optional means that none was
        // heard.
        if (s == Puzzle::PuzzleSound::Explosion) explosion = app.GetClock().Now().GameTime;
    });
    // A half in the entry: the next release is refused.
    auto& go = app.ActiveScene().Spawn("Blocker");
    auto& blocker = go.Add<Puzzle::GameboardTile>();
    // The tile's own position and the board slot it is put in below must name the same cell,
    // column 4 and row 20.
    blocker.Init({4, 20, 0}, nullptr, nullptr, false);
    blocker.TileValue = "red";
    ASSERT_TRUE(logic->Board()->SetAtXY(4, 20, &blocker));
    // Each call moves the capsule one row down and returns false once it can go no further, so the
    // empty loop drops it within a single frame.
    while (pill->MoveTileUpDown(-1)) {}
    ASSERT_TRUE(StepUntil([&] { return logic->LevelEnded(); }, 2.0));
    const double blocked = app.GetClock().Now().GameTime;
    ASSERT_TRUE(explosion.has_value());
    // StepUntil looks only between frames, so the end may be noticed up to one frame (0.025 s)
    // late; the extra 1e-6 covers rounding.
    EXPECT_NEAR(*explosion, blocked, Frame + 1e-6) << "the bottle explodes with the refused release";
    EXPECT_EQ(hud->TotalVirus, 0);
    EXPECT_EQ(hud->TotalTime, 4);

    // 0.45 s is 18 frames, just short of the half second; the 3 frames below bring it to 21, or
    // 0.525 s. Together they pin the delay from both sides.
    Step(0.45);
    EXPECT_FALSE(Shown(LoseBox));
    EXPECT_FALSE(Heard_("game_over"));
    Frames(3);
    EXPECT_TRUE(Shown(LoseBox));
    EXPECT_TRUE(Heard_("game_over"));
    EXPECT_EQ(Text(LoseBox + "/Time"), "Time : 4");
    Step(3.0);
    EXPECT_EQ(hud->TotalTime, 4);
    EXPECT_EQ(Text(LoseBox + "/Time"), "Time : 4");
}

// ---- pause ----------------------------------------------------------------------------------

TEST_F(InGame, TheSwitchesChangeAtOnceAndTheKnobSpriteFollowsTheSlide) {
    Enter(Puzzle::GameDifficult::Easy);
    Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::Pause);
    Step(0.5);
    const std::string knob = "PopupPause/Dim/Box/Music/Track/Knob";
    auto* image = Engine::UiTest::Find(app, knob)->Get<Engine::UiImage>();
    // The knob rests at 50 when on and at -46 when off, with btn_3 and btn_2 as the matching
    // sprites. The comparison is exact, so the slide has to end precisely on its target.
    EXPECT_EQ(Engine::UiTest::Find(app, knob)->transform.LocalPosition.x, 50.f);
    EXPECT_EQ(image->SpriteName(), "btn_3");

    Heard.clear();
    // Click runs only two frames, 0.05 s, so the slide is still under way here. ClickAndSettle
    // would let it finish and hide the difference between the setting and the sprite.
    ASSERT_TRUE(Click("PopupPause/Dim/Box/Music/Track"));
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("music"), 0) << "the switch changes at once";
    EXPECT_EQ(image->SpriteName(), "btn_3") << "the sprite waits for the slide";
    ASSERT_FALSE(Heard.empty());
    EXPECT_EQ(Heard.front(), "click");
    EXPECT_TRUE(Heard_("music")) << "the music is asked to start if allowed";
    Step(0.3);
    EXPECT_EQ(Engine::UiTest::Find(app, knob)->transform.LocalPosition.x, -46.f);
    EXPECT_EQ(image->SpriteName(), "btn_2");

    // Sound is switched off and left off, while music goes back on; the reopened popup below can
    // then be checked against a switch that differs from the starting state.
    ASSERT_TRUE(Click("PopupPause/Dim/Box/Sound/Track"));
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("sound"), 0);
    ASSERT_TRUE(Click("PopupPause/Dim/Box/Music/Track"));
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("music"), 1);
    Step(0.3);
    EXPECT_EQ(Engine::UiTest::Find(app, knob)->transform.LocalPosition.x, 50.f);
    EXPECT_EQ(image->SpriteName(), "btn_3");
    // Opening again places the knobs by the switches.
    ASSERT_TRUE(ClickAndSettle("PopupPause/Dim/Box/Resume"));
    Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::Pause);
    Step(0.5);
    EXPECT_EQ(Engine::UiTest::Find(app, "PopupPause/Dim/Box/Sound/Track/Knob")->transform.LocalPosition.x, -46.f);
}

// ---- in-game settings: time scale 0 while open, every button puts 1 back ------------------------

struct SettingCase {
    const char* name;
    const char* button;
    const char* scene;  // where it leads
    friend void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }
};
class InGameSettings : public InGame, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(InGameSettings, FreezeGameTimeUntilAButtonPutsItBack) {
    Engine::Screen::SetOverride(1242, 2688);  // a tall phone: Leader still names the plain scene
    Enter(Puzzle::GameDifficult::Easy);
    ASSERT_TRUE(ClickAndSettle("GameScreens/Header/Panel/Setting"));
    EXPECT_TRUE(Shown("PopupSetting/Dim/Box"));
    // The fixture's TearDown also sets the scale to 1, so a test that stops before pressing its
    // button does not leave the next one frozen.
    EXPECT_EQ(Engine::Time::TimeScale(), 0.f);
    const int seconds = Puzzle::HudManager::Instance()->TotalTime;
    // Two seconds would move a running counter on at least once, so an unchanged value means that
    // it stands still.
    Step(2.0);
    EXPECT_EQ(Puzzle::HudManager::Instance()->TotalTime, seconds) << "game time is frozen";
    Heard.clear();
    ASSERT_TRUE(ClickAndSettle(std::string("PopupSetting/Dim/Box/") + GetParam().button));
    EXPECT_EQ(Engine::Time::TimeScale(), 1.f);
    EXPECT_EQ(Scene(), GetParam().scene);
    ASSERT_FALSE(Heard.empty());
    EXPECT_EQ(Heard.front(), "click");
    // Resume stays in the level; only the two buttons that leave the scene are expected to ask for
    // an advert.
    if (std::string(GetParam().button) != "Resume") {
        EXPECT_TRUE(Heard_("inter:menu"));
    }
}
INSTANTIATE_TEST_SUITE_P(Popups, InGameSettings,
                         ::testing::Values(SettingCase{"resume", "Resume", "MainGameScene"},
                                           SettingCase{"menu", "Menu", "MenuScene"},
                                           SettingCase{"leader", "Leader", "ModeScene"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(InGame, PausingChangesThePlayStateNotTheTimeScale) {
    Enter(Puzzle::GameDifficult::Easy);
    ASSERT_TRUE(ClickAndSettle("GameScreens/Header/Panel/Pause"));
    // Unlike the settings popup, pause stops play through the game state alone, so anything driven
    // by scaled time still runs. Exit must bring the state back to PLAY.
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PAUSE);
    EXPECT_EQ(Engine::Time::TimeScale(), 1.f);
    ASSERT_TRUE(ClickAndSettle("PopupPause/Dim/Box/Exit"));
    EXPECT_EQ(Puzzle::GameManager::GameState(), Puzzle::GameState::PLAY);
    EXPECT_FALSE(Shown("PopupPause/Dim/Box"));
}

// ---- menu settings --------------------------------------------------------------------------------

class MenuSettings : public ScreensFixture {
protected:
    void SetUp() override {
        // The base SetUp comes first: it installs the in-memory preferences and the services and
        // registers the scenes that Boot then loads. If the popup cannot be opened, googletest
        // skips the test body.
        ScreensFixture::SetUp();
        Boot();
        ASSERT_TRUE(ClickAndSettle("Canvas/BottomBar/Setting"));
    }
    const std::string Box = "PopupSettingMenu/Dim/Box";
};

TEST_F(MenuSettings, TheChallengeSwitchIsSavedAndUploadedOnlyForASignedInPlayer) {
    EXPECT_TRUE(Shown(Box + "/Challenge/Box/Tick")) << "invitations are accepted after the first run";
    Heard.clear();
    ASSERT_TRUE(Click(Box + "/Challenge/Box"));
    EXPECT_FALSE(Shown(Box + "/Challenge/Box/Tick"));
    EXPECT_FALSE(Profile().IsChallenge);
    EXPECT_FALSE(Heard_("put")) << "no upload without a social id";
    // Dropping the document and loading it again makes the next check read the saved value instead
    // of the one just changed in memory.
    Player::VeskSave::Unload();
    Player::VeskSave::LoadVeskConfig();
    EXPECT_FALSE(Profile().IsChallenge) << "saved";

    // Signs the player in by setting the id directly, so no login call is involved. No "put" had
    // been heard up to here, so one found afterwards belongs to the signed-in part.
    Player::PlayerManager::SetFbId(std::string("fb-9"));
    ASSERT_TRUE(Click(Box + "/Challenge/Box"));
    EXPECT_TRUE(Shown(Box + "/Challenge/Box/Tick"));
    EXPECT_TRUE(Profile().IsChallenge);
    EXPECT_TRUE(Heard_("put"));
}

TEST_F(MenuSettings, ColourBlindSymbolsAreSwitchedInEitherSettingsPopupAndStored) {
    // The knob sits right when on, left when off, as the music and sound switches.
    auto knobOn = [&](const std::string& box) {
        auto* knob = Engine::UiTest::Find(app, box + "/ColourBlind/Track/Knob");
        // A missing knob also returns false, which would satisfy the "off" checks; this
        // expectation makes the test fail in that case.
        EXPECT_NE(knob, nullptr) << box;
        return knob && knob->transform.LocalPosition.x == Screens::SwitchKnob::OnX;
    };
    EXPECT_FALSE(knobOn(Box)) << "off by default";
    ASSERT_TRUE(ClickAndSettle(Box + "/ColourBlind/Track"));
    EXPECT_TRUE(knobOn(Box));
    // The stored number is what links the two popups: the next one is built in another scene and
    // has to take its knob position from it.
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(Player::CacheUtils::KeyColourBlind), 1);
    // The game's own settings popup shows the stored setting and switches it back.
    Load("MainGameScene");
    ASSERT_TRUE(ClickAndSettle("GameScreens/Header/Panel/Setting"));
    EXPECT_TRUE(knobOn("PopupSetting/Dim/Box"));
    ASSERT_TRUE(ClickAndSettle("PopupSetting/Dim/Box/ColourBlind/Track"));
    EXPECT_FALSE(knobOn("PopupSetting/Dim/Box"));
    EXPECT_FALSE(Player::CacheUtils::IsColourBlindSymbols());
}

// The fullscreen switch follows the window, also when F11 changed it while the popup was shut.
TEST_F(MenuSettings, TheFullscreenSwitchTogglesTheWindowAndShowsItsState) {
    // The popup needs a window whose state it can show and change; the headless renderer stands in
    // for it at the fixture's screen size of 540 by 960.
    Engine::Renderer renderer;
    ASSERT_TRUE(TestSupport::OpenHeadless(renderer, app, 540, 960));
    auto* knob = Engine::UiTest::Find(app, Box + "/Fullscreen/Track/Knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->transform.LocalPosition.x, Screens::SwitchKnob::OffX);
    ASSERT_TRUE(ClickAndSettle(Box + "/Fullscreen/Track"));
    EXPECT_TRUE(renderer.IsFullscreen());
    EXPECT_EQ(knob->transform.LocalPosition.x, Screens::SwitchKnob::OnX);
    ASSERT_TRUE(ClickAndSettle(Box + "/Exit"));
    renderer.SetFullscreen(false);  // as F11 does
    // The window left fullscreen while the popup was closed, so the knob can be right only if Show
    // reads the window's state again instead of keeping its last position.
    Screens::PopupSettingMenu::Instance()->Show();
    Step(0.5);
    EXPECT_EQ(knob->transform.LocalPosition.x, Screens::SwitchKnob::OffX);
    renderer.Close();
}

TEST_F(MenuSettings, NoOnTheResetQuestionKeepsProgress) {
    Player::PlayerManager::SetModeNormal({4, 20, 300});
    ASSERT_TRUE(ClickAndSettle(Box + "/Reset"));
    ASSERT_TRUE(ClickAndSettle("PopupUI/Dim/Box/Buttons/No"));
    EXPECT_EQ(Scene(), "MenuScene");
    // A fresh mode starts at level 1 and the 4 passed above comes on top of it, giving 5. A reset
    // would have put it back to 1.
    EXPECT_EQ(Profile().ModeNormal.Level, 5);
    EXPECT_FALSE(Shown("PopupUI/Dim/Box"));
}

// ---- profile ---------------------------------------------------------------------------------------

struct ProfileCase {
    const char* name;
    Puzzle::GameDifficult mode;
    // The expected texts are whole labels, prefix included, and are compared as they are.
    const char* level;
    const char* time;
    const char* score;
    friend void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }
};
class Profiles : public ScreensFixture, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(Profiles, ShowTheSavedTotalsOfTheCurrentDifficulty) {
    Boot();
    Player::PlayerManager::SetModeEasy({1, 11, 111});
    Player::PlayerManager::SetModeNormal({2, 22, 222});
    Player::PlayerManager::SetModeHard({3, 33, 333});
    Load("ModeScene");
    // Must be set before the click, because the popup picks the difficulty's totals when it opens.
    Puzzle::GameContext::GameMode() = GetParam().mode;  // Challenge: the labels stay as set up
    ASSERT_TRUE(ClickAndSettle("Canvas/Profile"));
    const std::string box = "PopupProfile/Dim/Box";
    EXPECT_EQ(Text(box + "/Level"), GetParam().level);
    EXPECT_EQ(Text(box + "/Time"), GetParam().time);
    EXPECT_EQ(Text(box + "/Score"), GetParam().score);
}
// The levels are one higher than those passed in, as each mode starts at 1: Easy gets 1 and shows
// 2. Times and scores start at 0 and show unchanged.
INSTANTIATE_TEST_SUITE_P(Popups, Profiles,
                         ::testing::Values(ProfileCase{"easy", Puzzle::GameDifficult::Easy, "Level : 2", "Time : 11", "Score : 111"},
                                           ProfileCase{"normal", Puzzle::GameDifficult::Normal, "Level : 3", "Time : 22", "Score : 222"},
                                           ProfileCase{"hard", Puzzle::GameDifficult::Hard, "Level : 4", "Time : 33", "Score : 333"},
                                           ProfileCase{"challenge", Puzzle::GameDifficult::Challenge, "Level : 1", "Time : 0", "Score : 0"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ScreensFixture, TheProfileLoginHidesItsButtonAndUploadsOnlyWhenTheLoginSucceeds) {
    Boot();
    Load("ModeScene");
    const std::string box = "PopupProfile/Dim/Box";
    // The recording service then logs "login" but neither sets an id nor calls the success
    // callback, so the button must stay and nothing may be uploaded.
    services.LoginSucceeds = false;
    ASSERT_TRUE(ClickAndSettle("Canvas/Profile"));
    ASSERT_TRUE(ClickAndSettle(box + "/Facebook"));
    EXPECT_TRUE(Heard_("login"));
    EXPECT_TRUE(Shown(box + "/Facebook"));
    EXPECT_FALSE(Heard_("put"));

    services.LoginSucceeds = true;
    ASSERT_TRUE(ClickAndSettle(box + "/Facebook"));
    EXPECT_FALSE(Shown(box + "/Facebook"));
    // The check after the failed login found no upload, so this one comes from the second press.
    EXPECT_TRUE(Heard_("put"));
    // A signed-in player never sees the button again.
    ASSERT_TRUE(ClickAndSettle(box + "/Exit"));
    // A fresh scene builds the popup anew, so a hidden button now comes from the signed-in state
    // and not from the earlier press.
    Load("ModeScene");
    ASSERT_TRUE(ClickAndSettle("Canvas/Profile"));
    EXPECT_FALSE(Shown(box + "/Facebook"));
}

// ---- rate ------------------------------------------------------------------------------------------

TEST_F(ScreensFixture, TheRatePopupOpensOncePerRunAndNeverAfterRating) {
    Boot();
    const std::string box = "PopupRate/Dim/Box";
    Screens::PopupRate::Instance()->Show();
    Step();
    ASSERT_TRUE(Shown(box));
    // Later closes the popup without storing a rating, so in this run only the IsShow flag can
    // keep it shut.
    ASSERT_TRUE(ClickAndSettle(box + "/Later"));
    EXPECT_FALSE(Shown(box));
    Screens::PopupRate::Instance()->Show();
    Step();
    EXPECT_FALSE(Shown(box)) << "closed once in this run";
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("rate"), 0);

    // The flag is static and outlives scene loads, so it has to be cleared by hand to imitate a
    // restart; the preferences stay, as they would on a device.
    Screens::PopupRate::IsShow() = false;  // a new run
    Load("MenuScene");
    Screens::PopupRate::Instance()->Show();
    Step();
    ASSERT_TRUE(Shown(box));
    ASSERT_TRUE(ClickAndSettle(box + "/Rate"));
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("rate"), 1);
    // The fixture's URL opener collects the address instead of starting a browser; exactly one
    // must have been opened.
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], "https://capsa-quest.example/store");
    EXPECT_FALSE(Shown(box));

    // With the flag cleared again, only the stored rating is left to keep the popup closed.
    Screens::PopupRate::IsShow() = false;  // yet another run: rated already
    Load("ModeScene");
    Screens::PopupRate::Instance()->Show();
    Step();
    EXPECT_FALSE(Shown(box));
}

}  // namespace
}  // namespace ScreensTest

namespace ScreensTest {
namespace {

// "Watch again" plays the game just lost back on the same bottle; the lose popup's Replay still
// starts the level afresh.
TEST_F(InGame, WatchAgainPlaysTheGameJustLostBackAndReplayPlaysTheLevelAgain) {
    Enter(Puzzle::GameDifficult::Hard);
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(StepUntil([&] { return Shown(LoseBox); }, 400.0)) << "never steered, the bottle fills";
    ASSERT_TRUE(Puzzle::GameLogic::LastGame().has_value());
    // A copy, not a reference: it is compared with LastGame again after the playback, when the
    // stored game could have been replaced.
    const Rules::Replay lost = *Puzzle::GameLogic::LastGame();
    EXPECT_EQ(lost.Result, Rules::Outcome::Lost);
    EXPECT_TRUE(Shown(LoseBox + "/WatchAgain"));

    Heard.clear();
    ASSERT_TRUE(ClickAndSettle(LoseBox + "/WatchAgain", 0.5));
    EXPECT_TRUE(Heard_("click"));
    // Looked up again after each step that can rebuild the scene, since the earlier pointer
    // belongs to the objects of the previous one.
    logic = app.FindObjectOfType<Puzzle::GameLogic>();
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(logic->PlayingBack());
    EXPECT_EQ(logic->Playback->Seed, lost.Seed);
    EXPECT_TRUE(Shown("ReplayCanvas/Buttons/Pause"));
    EXPECT_FALSE(Shown("HudCanvas/Controls/BtnLeft")) << "the capsule's buttons steer nothing in a replay";
    ASSERT_TRUE(ClickAndSettle("ReplayCanvas/Buttons/Speed4", 0.1));
    EXPECT_EQ(logic->PlaybackSpeed, 4);
    ASSERT_TRUE(StepUntil([&] { return logic->LevelEnded(); }, 200.0));
    // The playback must end on the very step on which the lost game ended, so it repeats that game
    // in full.
    EXPECT_EQ(logic->PlaybackGame()->StepNumber(), lost.EndStep);
    // The lose popup normally opens half a second after the level ends; two seconds make sure that
    // it is absent and not just late.
    Step(2.0);
    EXPECT_FALSE(Shown(LoseBox)) << "a replay shows no result popup";
    EXPECT_EQ(Puzzle::GameLogic::LastGame(), lost) << "watching records nothing";

    // Back in play: the lose popup's Replay plays the level, not the replay.
    Load("MainGameScene");
    logic = app.FindObjectOfType<Puzzle::GameLogic>();
    ASSERT_TRUE(StepUntil([&] { return Shown(LoseBox); }, 400.0));
    ASSERT_TRUE(ClickAndSettle(LoseBox + "/Replay", 0.5));
    logic = app.FindObjectOfType<Puzzle::GameLogic>();
    ASSERT_NE(logic, nullptr);
    EXPECT_FALSE(logic->PlayingBack());
    EXPECT_FALSE(Shown("ReplayCanvas/Buttons/Pause"));
}

}  // namespace
}  // namespace ScreensTest

namespace ScreensTest {
namespace {

// Back from a game watched again: its Back button or Escape shows the result popup it was
// watched from again, with the figures it showed, and books, counts or uploads nothing twice;
// the popup's own buttons then play on as before.
struct WatchedCase {
    const char* name;
    bool won;      // the bot clears Easy's first level; else Hard is lost unsteered
    bool escape;   // the way out: Escape, else the Back button
    friend void PrintTo(const WatchedCase& c, std::ostream* os) { *os << c.name; }
};
class WatchedFromAResult : public InGame, public ::testing::WithParamInterface<WatchedCase> {
protected:
    // Counts exact matches, so a test can compare before and after without clearing the log.
    size_t Count(const std::string& what) const { return static_cast<size_t>(std::count(Heard.begin(), Heard.end(), what)); }
};

TEST_P(WatchedFromAResult, BackShowsTheSameResultPopupAndCountsNothingTwice) {
    const WatchedCase& c = GetParam();
    const auto mode = c.won ? Puzzle::GameDifficult::Easy : Puzzle::GameDifficult::Hard;
    const std::string box = c.won ? WinBox : LoseBox;
    // Must be set before Enter, because the fixture adds the bot at the moment the game scene
    // loads.
    AutoPlay = c.won;
    Enter(mode);
    // Waits for either popup, so a game that ends the wrong way fails at once on the next line
    // instead of running out the 600 seconds.
    ASSERT_TRUE(StepUntil([&] { return Shown(WinBox) || Shown(LoseBox); }, 600.0));
    ASSERT_TRUE(Shown(box)) << "the game ended the other way";
    Step(1.0);
    const std::string score = Text(box + "/Score"), time = Text(box + "/Time");
    const int level = Screens::SavedLevel(mode);
    // A fresh mode is at level 1: the Easy win moves it to 2, the Hard loss leaves it at 1.
    ASSERT_EQ(level, c.won ? 2 : 1);
    // The last of these is a position in the log, not a count; the loop further down starts from
    // it to look only at calls made since.
    const size_t rated = Count("rate+1"), puts = Count("put"), inters = Heard.size();
    // Switched off before the scene changes, so the bot is added neither to the replay nor to the
    // level played afterwards.
    AutoPlay = false;

    ASSERT_TRUE(ClickAndSettle(box + "/WatchAgain", 0.5));
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    ASSERT_TRUE(logic && logic->PlayingBack());
    EXPECT_EQ(Puzzle::HudManager::Instance()->TxtLevel, "1/130") << "the level watched, not the one reached since";
    EXPECT_EQ(Text("ReplayCanvas/Back/Text"), "BACK");
    EXPECT_NE(Text("ReplayCanvas/Caption").find("Esc back"), std::string::npos) << Text("ReplayCanvas/Caption");
    ASSERT_TRUE(ClickAndSettle("ReplayCanvas/Buttons/Speed4", 2.0));
    if (c.escape) {
        // Held down for one frame and then released, which makes a single key press.
        Engine::Input::InjectKey(Engine::Key::Escape, true);
        Frames(1);
        Engine::Input::InjectKey(Engine::Key::Escape, false);
        Step(0.5);
    } else {
        ASSERT_TRUE(ClickAndSettle("ReplayCanvas/Back", 0.5));
    }
    EXPECT_EQ(Scene(), "MainGameScene");
    ASSERT_TRUE(Shown(box));
    EXPECT_FALSE(Shown("PopupPause/Dim/Box")) << "the way out is not the pause menu";
    EXPECT_FALSE(Shown("ReplayCanvas/Buttons/Pause")) << "the replay's controls stand aside for the popup";
    EXPECT_EQ(Text(box + "/Score"), score);
    EXPECT_EQ(Text(box + "/Time"), time);
    EXPECT_TRUE(Shown(box + "/WatchAgain"));
    // Still the pointer taken when the replay began, since going back leaves that scene loaded
    // behind the popup. An equal step number a second later shows that the playback has stopped.
    const int64_t at = logic->PlaybackGame()->StepNumber();
    Step(1.0);
    EXPECT_EQ(logic->PlaybackGame()->StepNumber(), at) << "the replay stands behind the popup";
    EXPECT_EQ(Screens::SavedLevel(mode), level) << "the won level is booked once";
    EXPECT_EQ(Count("rate+1"), rated);
    EXPECT_EQ(Count("put"), puts);
    // rfind with position 0 returns 0 only when the text begins with "inter:", so this rejects an
    // advert request for any placement.
    for (size_t i = inters; i < Heard.size(); ++i) EXPECT_NE(Heard[i].rfind("inter:", 0), 0u) << Heard[i];

    // The popup plays on as it did: the next level, or the lost one afresh.
    ASSERT_TRUE(ClickAndSettle(box + (c.won ? "/Next" : "/Replay"), 0.5));
    logic = app.FindObjectOfType<Puzzle::GameLogic>();
    ASSERT_NE(logic, nullptr);
    EXPECT_FALSE(logic->PlayingBack());
    // After the win, Next opens the level just reached, 2 of 130; after the loss, Replay stays on
    // level 1.
    EXPECT_EQ(Puzzle::HudManager::Instance()->TxtLevel, c.won ? "2/130" : "1/130");
    EXPECT_FALSE(Shown("ReplayCanvas/Back"));
}

// Both endings with both ways out, as the two results have different popups and different buttons
// to go on with.
INSTANTIATE_TEST_SUITE_P(Popups, WatchedFromAResult,
                         ::testing::Values(WatchedCase{"lost_back_button", false, false},
                                           WatchedCase{"lost_escape", false, true},
                                           WatchedCase{"won_back_button", true, false},
                                           WatchedCase{"won_escape", true, true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ScreensTest
