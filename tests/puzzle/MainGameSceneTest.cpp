// The game scene as a whole, headless: bootstrap, HUD state, a level lost by never steering,
// the level past the table and the headless autoplay entry.
#include "PuzzleFixture.h"
#include "engine/core/Pool.h"
#include "puzzle/AutoPlayer.h"
#include "puzzle/ButtonInput.h"
#include "puzzle/Autoplay.h"
#include "puzzle/GameLogic.h"
#include "puzzle/HudManager.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/MainPlayInputHandler.h"
#include "puzzle/PillManager.h"
#include "rules/Replay.h"
#include "services/sound/SoundControl.h"

#include <optional>

namespace PuzzleTest {
namespace {

using Puzzle::GameManager;
using Puzzle::HudManager;

// Loads the real game scene through the app and watches it from outside. Load fixes the saved
// level, keeps the scene's GameLogic and subscribes to its result; PlayOut then steps frames until
// that result arrives or the time runs out.
class GameScene : public PuzzleTestBase {
protected:
    // The scenes are registered first because Load finds its scene by name. The banner is
    // subscribed here, before any load, because it is raised while the scene loads and a later
    // subscriber would miss it.
    GameScene() {
        Puzzle::RegisterPuzzleScenes(app);
        banner = Puzzle::ScopedSubscription<std::string_view>(Puzzle::PuzzleEvents::ShowBanner(),
                                                               [this](std::string_view p) { Banners.emplace_back(p); });
    }
    // Call it before stepping: the level source has to be in place when the scene asks for its
    // level, and the result handler before the level can end. A second Load replaces logic but
    // does not clear Outcome.
    void Load(int level) {
        // The level is captured by value because the source outlives this call. It answers the
        // same for every difficulty.
        GameManager::SavedLevelSource() = [level](Puzzle::GameDifficult) { return level; };
        ASSERT_TRUE(app.LoadScene("MainGameScene"));
        logic = app.FindObjectOfType<Puzzle::GameLogic>();
        ASSERT_NE(logic, nullptr);
        logic->OnLevelFinished.Subscribe([this](Puzzle::LevelOutcome o) { Outcome = o; });
    }
    // Steps until the result (or the bound).
    void PlayOut(double bound) {
        // The bound is in game seconds from now, not from the start of the scene.
        const double end = app.GetClock().Now().GameTime + bound;
        while (!Outcome && app.GetClock().Now().GameTime < end) app.Step(Frame);
    }
    // Looked up at each call, so after another scene load it does not return the HUD of the scene
    // before.
    HudManager* Hud() const { return app.FindObjectOfType<HudManager>(); }
    int VirusesOnBoard() const {
        auto* board = logic->Board();
        int n = 0;
        // Empty cells give null and are skipped; a virus adds 1 and a capsule half adds 0.
        for (int y = 0; y < board->Height(); ++y)
            for (int x = 0; x < board->Width(); ++x)
                if (auto* t = board->GetAtXY(x, y)) n += t->IsEnemy();
        return n;
    }

    // Points into the loaded scene, which owns it; after another scene is loaded it must be set
    // again through Load.
    Puzzle::GameLogic* logic = nullptr;
    // Empty until the level reports its end, which is what the loops below test for.
    std::optional<Puzzle::LevelOutcome> Outcome;
    std::vector<std::string> Banners;

private:
    // Declared after Banners, so it is destroyed before the list its handler writes to.
    Puzzle::ScopedSubscription<std::string_view> banner;
};

// The score of 77 is left over on purpose: the new level has to bring it back to 0.
TEST_F(GameScene, StartSetsPlayMusicBannerAndLevel) {
    Puzzle::GlobalGameManager::Instance().Score = 77;
    Load(12);
    EXPECT_EQ(GameManager::GameState(), Puzzle::GameState::PLAY);
    EXPECT_EQ(CountSounds(Puzzle::PuzzleSound::Music), 1);
    EXPECT_EQ(Banners, (std::vector<std::string>{"game"}));
    app.Step(Frame);
    ASSERT_NE(GameManager::Current(), nullptr);
    EXPECT_EQ(GameManager::Current()->NumberEnemy, 13);
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Level, 12);
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Score, 0);
    EXPECT_EQ(Hud()->TxtLevel, "12/130");
    EXPECT_EQ(Hud()->TxtVirus, "13");
    EXPECT_EQ(Hud()->TotalVirus, 13);
    // The preview shows while viruses appear; the first capsule enters when all are placed.
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    EXPECT_NE(pill->NextHeadTile(), nullptr);
    EXPECT_EQ(pill->HeadTile(), nullptr);
    // With the single step above this makes about 1.275 s. All 13 viruses are on the board by
    // then, but the capsule is not yet in play; it enters within the next four frames.
    app.StepSeconds(1.25, Frame);
    EXPECT_EQ(VirusesOnBoard(), 13);
    EXPECT_EQ(pill->HeadTile(), nullptr);
    app.StepSeconds(0.1, Frame);
    EXPECT_NE(pill->HeadTile(), nullptr);
}

// With no input each capsule comes down in the entry columns, so the stack grows until the level
// is lost, well within the 600 s allowed.
TEST_F(GameScene, NeverSteeringLosesAndRunsHudDown) {
    Puzzle::GameContext::GameHard();
    Load(3);
    PlayOut(600.0);
    ASSERT_TRUE(Outcome.has_value());
    EXPECT_EQ(*Outcome, Puzzle::LevelOutcome::Lost);
    ASSERT_EQ(Popups.size(), 1u);
    EXPECT_EQ(Popups[0], Puzzle::PuzzlePopup::Lose);
    // One sound for the whole bottle, not one for each virus that goes with it.
    EXPECT_EQ(CountSounds(Puzzle::PuzzleSound::Explosion), 1);
    EXPECT_EQ(CountSounds(Puzzle::PuzzleSound::Yeah), 0);
    // Read after the end. No earlier record is stored in this test, so the high score must equal
    // this score exactly.
    const int score = Puzzle::GlobalGameManager::Instance().Score;
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().GetHighScore(), score);
    EXPECT_EQ(logic->Board()->CountTiles(), 0);
    EXPECT_EQ(Hud()->TotalVirus, 0);  // counted down with the exploding bottle
    EXPECT_EQ(Hud()->TxtVirus, "0");
}

TEST_F(GameScene, HudCountsClearedVirusesDuringPlay) {
    Puzzle::GameContext::GameNormal();
    Load(20);
    // The bot sits on the capsule manager's own object and steers from there, so the test itself
    // presses nothing.
    app.FindObjectOfType<Puzzle::PillManager>()->GetGameObject().Add<Puzzle::AutoPlayer>();
    app.StepSeconds(2.2, Frame);  // 21 viruses placed
    // The comparison may start only now. While viruses are still appearing the HUD already shows
    // the full number and the board holds fewer, so earlier frames would count as disagreements.
    ASSERT_EQ(Hud()->TotalVirus, 21);
    // At every frame of play the HUD agrees with the board.
    int disagreements = 0;
    // 40 frames a second for 600 s of game time, 24,000 frames at most.
    for (int i = 0; i < 40 * 600 && !Outcome; ++i) {
        app.Step(Frame);
        // Outcome is tested again after the step, because the level may have ended in that very
        // frame and the end of a level changes the board on its own terms.
        if (!Outcome && Hud()->TotalVirus != VirusesOnBoard()) ++disagreements;
    }
    EXPECT_EQ(disagreements, 0);
    ASSERT_TRUE(Outcome.has_value());
    EXPECT_EQ(*Outcome, Puzzle::LevelOutcome::Won);
    EXPECT_EQ(Hud()->TotalVirus, 0);
    EXPECT_EQ(Hud()->TxtVirus, "0");
    // Explosions went back to their pool and were reused.
    auto* pool = Engine::SpawnPool::Find("Pools");
    ASSERT_NE(pool, nullptr);
    // A second more lets the last explosions finish. Then none may still be out, while each kind
    // must have at least one waiting for reuse.
    app.StepSeconds(1.0, Frame);
    for (const char* name : {"VirusExplosion", "VirusExplosion_1", "VirusExplosion_2"}) {
        EXPECT_EQ(pool->CountSpawned(name), 0) << name;
        EXPECT_GT(pool->CountAvailable(name), 0) << name;
    }
    EXPECT_LT(pool->GetGameObject().ChildCount(), 60u);
}

TEST_F(GameScene, TotalTimeCountsThroughPause) {
    Load(5);
    app.StepSeconds(2.0, Frame);
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    // GameState() gives a reference to the shared state, so the test pauses the game by assigning
    // to it.
    GameManager::GameState() = Puzzle::GameState::PAUSE;
    const double next = pill->NextDropTime();
    app.StepSeconds(3.0, Frame);
    EXPECT_FLOAT_EQ(pill->NextDropTime(), static_cast<float>(next));  // the fall is stopped
    GameManager::GameState() = Puzzle::GameState::PLAY;
    app.StepSeconds(0.01, Frame);
    // 2.0 + 3.0 + 0.01 s have passed, shown as 5 whole seconds. If the pause did not count, it
    // would be 2.
    EXPECT_EQ(Hud()->TotalTime, 5);
}

TEST_F(GameScene, OnlineHudStandsAside) {
    Puzzle::GameContext::GameChallenge();
    // In a challenge the number of viruses comes from the room and not from a saved level, so this
    // source must be set before the scene loads. The scene is loaded directly, without Load, as no
    // saved level or result is needed.
    GameManager::RoomNumberMonsterSource() = [] { return 30; };
    ASSERT_TRUE(app.LoadScene("MainGameScene"));
    app.StepSeconds(5.0, Frame);
    ASSERT_NE(GameManager::Current(), nullptr);
    EXPECT_EQ(GameManager::Current()->NumberEnemy, 30);
    EXPECT_EQ(GameManager::Current()->SpaceTop, 5);
    // Level 0 stands for no level of the table, and the HUD leaves its time and texts untouched
    // even after five seconds.
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Level, 0);
    EXPECT_EQ(Hud()->TotalTime, 0);
    EXPECT_EQ(Hud()->TxtLevel, "");
    EXPECT_EQ(Hud()->TxtVirus, "");
}

TEST_F(GameScene, LevelPastTableShowsEndScreen) {
    bool endShown = false;
    // Registering this scene is what makes the difference to the next test: with it the game moves
    // on to the end screen, without it the last level is played again.
    app.RegisterScene("EndGameScene", [&](Engine::Scene&) { endShown = true; });
    // The game scene itself still loads, so Load finds its GameLogic; the end screen is the active
    // scene after the next step. From then on logic belongs to a scene that was left and is not
    // used.
    Load(131);
    app.Step(Frame);
    EXPECT_TRUE(endShown);
    EXPECT_EQ(app.ActiveScene().Name(), "EndGameScene");
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Level, 0);
}

TEST_F(GameScene, LevelPastTableWithoutEndScreenReplaysLast) {
    // The capture starts before Load so that a warning given at any point of the load or the first
    // step is kept.
    Engine::Log::Capture log;
    Load(131);
    app.Step(Frame);
    ASSERT_NE(GameManager::Current(), nullptr);
    EXPECT_EQ(GameManager::Current()->Level, 130);
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Level, 130);
    EXPECT_TRUE(log.Contains("replaying level 130", Engine::LogLevel::Warning));
}

TEST_F(GameScene, DamagedSavedLevelStartsFromFirst) {
    // 0 lies below the table, which starts at 1, so the level is raised to 1 instead of being
    // refused.
    Load(0);
    app.Step(Frame);
    ASSERT_NE(GameManager::Current(), nullptr);
    EXPECT_EQ(GameManager::Current()->Level, 1);
}

TEST_F(GameScene, GameStateOutlivesScene) {
    Load(1);
    app.Step(Frame);
    // The state is shared by all scenes: the menu does not touch it, so PAUSE is still there
    // afterwards. Loading the game scene is what sets PLAY, already before its first step.
    GameManager::GameState() = Puzzle::GameState::PAUSE;
    app.RegisterScene("MenuScene", [](Engine::Scene&) {});
    app.LoadScene("MenuScene");
    app.Step(Frame);
    EXPECT_EQ(GameManager::GameState(), Puzzle::GameState::PAUSE);
    Load(1);
    EXPECT_EQ(GameManager::GameState(), Puzzle::GameState::PLAY);
}

TEST_F(GameScene, AutoplayRefusesLevelsOutsideTable) {
    // 131 is one past the last level. The run is refused with a message, unlike a saved level of
    // 131, which leads to the end screen or to level 130.
    const auto r = Puzzle::RunAutoplay(app, Puzzle::GameDifficult::Normal, 131, 1);
    EXPECT_FALSE(r.Ended);
    EXPECT_EQ(Puzzle::FormatAutoplayResult(r), "error: no level 131 (levels are 1 to 130)");
}

TEST_F(GameScene, AutoplayIsDeterministicPerSeed) {
    // Both runs use the same app, one after the other, so equal results also show that the first
    // leaves nothing behind that changes the second.
    const auto a = Puzzle::RunAutoplay(app, Puzzle::GameDifficult::Normal, 5, 7);
    const auto b = Puzzle::RunAutoplay(app, Puzzle::GameDifficult::Normal, 5, 7);
    ASSERT_TRUE(a.Ended);
    EXPECT_EQ(a.Won, b.Won);
    EXPECT_EQ(a.Score, b.Score);
    EXPECT_EQ(a.Frames, b.Frames);
    // The seconds are summed frame by frame, so they may differ from the product by a little
    // rounding. TotalTime drops the fraction: 83.9 s would show as 83.
    EXPECT_NEAR(a.Seconds, a.Frames * static_cast<double>(Frame), 1e-3);
    EXPECT_EQ(a.TotalTime, static_cast<int>(a.Seconds));
    const std::string line = Puzzle::FormatAutoplayResult(a);
    // rfind with position 0 can match only at the start, so this tests the beginning of the line.
    EXPECT_EQ(line.rfind(a.Won ? "won score=" : "lost score=", 0), 0u) << line;
    EXPECT_NE(line.find(" seconds="), std::string::npos);
}

TEST_F(GameScene, AutoplayGivesUpAtItsBoundAndLetsGo) {
    Puzzle::AutoplayOptions options;
    options.MaxGameSeconds = 5.0;
    const auto r = Puzzle::RunAutoplay(app, Puzzle::GameDifficult::Easy, 10, 3, options);
    EXPECT_FALSE(r.Ended);
    // The run can stop only at the end of a frame, so it may be off by one frame of 0.025 s; 0.03
    // leaves room for that.
    EXPECT_NEAR(r.Seconds, 5.0, 0.03);
    EXPECT_EQ(Puzzle::FormatAutoplayResult(r).rfind("error: the level did not end", 0), 0u);
    // The scene plays on to its end without reaching back into the finished run.
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    // This local pointer hides the fixture's, which stays null here because the scene was not
    // loaded through Load.
    ASSERT_NE(logic, nullptr);
    for (int i = 0; i < 40 * 600 && !logic->LevelEnded(); ++i) app.Step(Frame);
    // Two more seconds give the end of the level time to bring its popup, and would show a second
    // one if the abandoned run still answered.
    app.StepSeconds(2.0, Frame);
    EXPECT_TRUE(logic->LevelEnded());
    EXPECT_EQ(Popups.size(), 1u);
}

TEST(Autoplay, ParsesDifficulty) {
    Puzzle::GameDifficult d{};
    // The names are matched without regard to case, as the two spellings here show; an unknown
    // name gives false.
    EXPECT_TRUE(Puzzle::ParseDifficulty("normal", d));
    EXPECT_EQ(d, Puzzle::GameDifficult::Normal);
    EXPECT_TRUE(Puzzle::ParseDifficulty("HARD", d));
    EXPECT_EQ(d, Puzzle::GameDifficult::Hard);
    EXPECT_FALSE(Puzzle::ParseDifficulty("insane", d));
}

// The process-wide score keeper.
class Global : public PuzzleTestBase {};

TEST_F(Global, ResetGivesFreshInstance) {
    auto& g = Puzzle::GlobalGameManager::Instance();
    g.Score = 10;
    g.Level = 7;
    Puzzle::GlobalGameManager::Reset();
    // Instance() is called again because g refers to the instance from before the reset.
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Score, 0);
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Level, 1);
}

TEST_F(Global, HighScoreOnlyRises) {
    auto& g = Puzzle::GlobalGameManager::Instance();
    EXPECT_EQ(g.GetHighScore(), 0);
    g.Score = 300;
    g.SetGameOver();
    EXPECT_EQ(g.GetHighScore(), 300);
    g.Score = 200;
    g.SetGameOver();
    // Read from the stored preferences directly: the lower score of 200 did not overwrite 300
    // there either.
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("HighScore"), 300);
    g.ClearHighScore();
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey("HighScore"));
    EXPECT_EQ(g.GetHighScore(), 0);
}

TEST_F(Global, VolumeStoredOnlyWhenAsked) {
    auto& g = Puzzle::GlobalGameManager::Instance();
    EXPECT_FLOAT_EQ(g.LoadVolume(), 0.f);  // nothing stored keeps the current value
    g.SetVolume(0.4f, false);
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey("AudioVolume"));
    EXPECT_FLOAT_EQ(g.LoadVolume(), 0.4f);
    // Only this call stores a value. The next one changes just the current volume, so GetVolume
    // gives 0.1 until LoadVolume brings back the stored 0.8.
    g.SetVolume(0.8f, true);
    g.SetVolume(0.1f, false);
    EXPECT_FLOAT_EQ(g.GetVolume(), 0.1f);
    EXPECT_FLOAT_EQ(g.LoadVolume(), 0.8f);
}

TEST_F(Global, HudPauseButtonClicksThenOpensPause) {
    auto* hud = HudManager::Instance();
    ASSERT_NE(hud, nullptr);
    hud->OnClickPause();
    ASSERT_EQ(Sounds.size(), 1u);
    EXPECT_EQ(Sounds[0], Puzzle::PuzzleSound::Click);
    EXPECT_EQ(Popups, (std::vector<Puzzle::PuzzlePopup>{Puzzle::PuzzlePopup::Pause}));
}

}  // namespace
}  // namespace PuzzleTest

#include "puzzle/SceneLogic.h"

namespace PuzzleTest {
namespace {

// Keeps the last value it was given. The starting values are ones the outro does not send, so a
// label that was never set fails the checks.
class RecordingLabel : public Puzzle::IValueLabel {
public:
    int Value = -1;
    bool Immediate = true;
    void SetValue(int32_t v, bool immediate) override {
        Value = v;
        Immediate = immediate;
    }
};

class SceneLogic : public PuzzleTestBase {};

TEST_F(SceneLogic, IntroStartsScoreKeeperAndSoundBankAfresh) {
    Puzzle::GlobalGameManager::Instance().Score = 55;
    Puzzle::GlobalGameManager::Instance().Level = 9;
    // Two effect banks: every fresh look-up of the instance says so, a cached one does not.
    app.ActiveScene().Spawn("BankA").Add<Tavri::SoundControl>();
    app.ActiveScene().Spawn("BankB").Add<Tavri::SoundControl>();
    // Must exist before the first look-up, since lookups counts the log lines that name
    // SingletonGuarded. The first Instance() writes one, the second is served from the cache and
    // writes none.
    Engine::Log::Capture log;
    auto lookups = [&] {
        int n = 0;
        for (const auto& line : log.Lines()) n += line.Text.find("SingletonGuarded") != std::string::npos;
        return n;
    };
    auto* bank = Tavri::SoundControl::Instance();
    ASSERT_TRUE(bank);
    Tavri::SoundControl::Instance();
    EXPECT_EQ(lookups(), 1);
    app.ActiveScene().Spawn("Intro").Add<Puzzle::IntroSceneLogic>();
    app.Step(Frame);
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Score, 0);
    EXPECT_EQ(Puzzle::GlobalGameManager::Instance().Level, 1);
    EXPECT_EQ(Tavri::SoundControl::Instance(), bank);
    EXPECT_EQ(lookups(), 2) << "the intro made the bank look its instance up afresh";
    // The cached instance is static while both banks belong to this test's scene, so it is dropped
    // here for the tests that follow.
    Tavri::SoundControl::ResetInstance();
}

TEST_F(SceneLogic, OutroCountsScoreAndHighScore) {
    auto& g = Puzzle::GlobalGameManager::Instance();
    g.Score = 900;
    g.SetGameOver();
    // No SetGameOver follows this score, so the record stays at 900 and the two labels must show
    // different numbers.
    g.Score = 420;
    RecordingLabel score, high;
    auto& outro = app.ActiveScene().Spawn("Outro").Add<Puzzle::OutroSceneLogic>();
    // The labels are attached before the first step, because the outro fills them when it starts.
    outro.ScoreLabel = &score;
    outro.HighScoreLabel = &high;
    app.Step(Frame);
    EXPECT_EQ(score.Value, 420);
    EXPECT_EQ(high.Value, 900);
    EXPECT_FALSE(score.Immediate);
    EXPECT_FALSE(high.Immediate);
}

TEST_F(SceneLogic, ScreenContextTests) {
    auto& ctx = app.ActiveScene().Spawn("Ctx").Add<Puzzle::ScreenContext>();
    ctx.ScreenType = Puzzle::ScreenType::LeaderScreen;
    EXPECT_TRUE(ctx.IsLeaderScreen());
    EXPECT_FALSE(ctx.IsMenuScreen());
    EXPECT_FALSE(ctx.IsMainGameScreen());
    // The context is the instance as soon as it is added; no frame has to pass.
    EXPECT_EQ(Puzzle::ScreenContext::Instance(), &ctx);
}

}  // namespace
}  // namespace PuzzleTest

namespace PuzzleTest {
namespace {

// The board as the player sees it, in the rules' picture: settled tiles from the board, the
// capsule in play from the capsule's own tiles.
std::string ViewPicture(Puzzle::GameLogic& logic, const Puzzle::PillManager& pill) {
    const Puzzle::GameboardLogic& board = *logic.Board();
    // A value that is none of the three colours gives index 3, drawn as '?', so it shows up as a
    // difference instead of passing for a colour.
    auto code = [](const std::string& v) { return v == "red" ? 0 : v == "blue" ? 1 : v == "yellow" ? 2 : 3; };
    std::string out;
    // Rows are written from the top down although y grows upwards, because the first line of the
    // text is the top of the bottle.
    for (int y = board.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < board.Width(); ++x) {
            // Cells outside the bottle's shape, such as those beside the neck, are blanks and free
            // cells are dots. A blue virus is 'B', a settled blue half 'b' and a blue half in play
            // '2'.
            char ch = board.IsXYValid(x, y) ? '.' : ' ';
            if (const auto* t = board.GetAtXY(x, y)) ch = (t->IsEnemy() ? "RBY?" : "rby?")[code(t->TileValue)];
            for (const Puzzle::GameboardTile* half : {pill.HeadTile(), pill.HeadTile() ? pill.HeadTile()->RelatedTile() : nullptr})
                if (half && half->GridXY.x == x && half->GridXY.y == y) ch = "123?"[code(half->TileValue)];
            out += ch;
        }
        out += '\n';
    }
    return out;
}

// Cuts what follows the last line break, so "ab\ncd\nx" becomes "ab\ncd\n". Without a line break
// rfind gives npos, npos + 1 wraps to 0 and the result is empty.
std::string WithoutPhase(const std::string& picture) { return picture.substr(0, picture.rfind('\n') + 1); }

class RecordedGame : public GameScene {
protected:
    // Steps the scene at `fps` until the level ends; the rules' board after every step, and
    // whether the board drawn agreed with the rules' at the end of every frame.
    std::vector<std::string> Run(double fps, int& disagreements) {
        // Cleared first, so that a failed load cannot leave a pointer into the scene before.
        logic = nullptr;
        std::vector<std::string> steps;
        Load(16);
        // Subscribed between the load and the first frame, so the list begins with the very first
        // step.
        logic->OnRulesStep.Subscribe([&](const Rules::Session& s) { steps.push_back(s.Picture()); });
        auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
        disagreements = 0;
        // At most 400 s of game at any frame rate, for example 12,000 frames at 30 a second.
        for (int i = 0; i < static_cast<int>(fps * 400) && !logic->LevelEnded(); ++i) {
            app.Step(static_cast<float>(1.0 / fps));
            // A missing record gives an empty text, which never equals a drawn board and so counts
            // as a disagreement. The frame that ends the level is left out.
            if (!logic->LevelEnded() && WithoutPhase(logic->GameRecord() ? logic->GameRecord()->Game().Picture() : "") !=
                                             ViewPicture(*logic, *pill))
                ++disagreements;
        }
        return steps;
    }
};

TEST_F(RecordedGame, RecordedInputsGiveTheSameBoardAtEveryStepAt30And60And144Fps) {
    Puzzle::GameContext::GameNormal();
    // The seed is set before Load, as the game is dealt from it.
    Puzzle::GameContext::SinglePlaySeed() = 11;
    // A game played by the bot through the capsule's controls, as a player's presses arrive.
    std::optional<Rules::Replay> played;
    int disagreements = 0;
    Load(16);
    logic->OnGameRecorded.Subscribe([&](const Rules::Replay& r) { played = r; });
    std::vector<std::string> live;
    logic->OnRulesStep.Subscribe([&](const Rules::Session& s) { live.push_back(s.Picture()); });
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    pill->GetGameObject().Add<Puzzle::AutoPlayer>();
    for (int i = 0; i < 60 * 400 && !logic->LevelEnded(); ++i) {
        app.Step(1.f / 60.f);
        if (!logic->LevelEnded() && WithoutPhase(logic->GameRecord()->Game().Picture()) != ViewPicture(*logic, *pill))
            ++disagreements;
    }
    EXPECT_EQ(disagreements, 0) << "the board drawn left the rules' board while it was played";
    ASSERT_TRUE(played.has_value());
    EXPECT_EQ(played->Result, Rules::Outcome::Won);
    // Makes sure the recording holds a real game and not one decided with hardly any steering.
    EXPECT_GT(played->Inputs.size(), 50u);
    // One picture is kept per step, so live[i] is the board after step i + 1 and the list is as
    // long as the game.
    EXPECT_EQ(static_cast<int64_t>(live.size()), played->EndStep);
    EXPECT_TRUE(Rules::VerifyReplay(*played).Valid) << Rules::VerifyReplay(*played).Why;

    // The rules run 240 steps a second, so a frame covers 8 steps at 30, 4 at 60 and one or two at
    // 144. The boards must not depend on how the steps are shared out.
    for (const double fps : {30.0, 60.0, 144.0}) {
        SCOPED_TRACE(fps);
        // Set anew before each load, so every run starts from the same recording.
        Puzzle::GameLogic::PendingPlayback() = *played;
        const auto steps = Run(fps, disagreements);
        EXPECT_EQ(disagreements, 0) << "the board drawn left the rules' board";
        // The lengths must match before the loop may index live with the positions of steps.
        ASSERT_EQ(steps.size(), live.size());
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i] != live[i]) {
                ADD_FAILURE() << "step " << i << " differs:\n" << steps[i] << "\nplayed:\n" << live[i];
                // Only the first difference is printed, since later boards follow from it. The
                // failure does not end the test, so the other frame rates still run.
                break;
            }
    }
}

}  // namespace
}  // namespace PuzzleTest

namespace PuzzleTest {
namespace {

TEST_F(RecordedGame, PlaybackPausesStepsOneStepAtATimeAndRunsTwiceAsFast) {
    Puzzle::GameContext::SinglePlaySeed() = 4;
    Load(3);
    std::optional<Rules::Replay> played;
    logic->OnGameRecorded.Subscribe([&](const Rules::Replay& r) { played = r; });
    app.StepSeconds(6.0, Frame);
    ASSERT_TRUE(app.LoadScene("MainGameScene"));  // left: kept as far as it went
    app.Step(Frame);
    ASSERT_TRUE(played.has_value());
    EXPECT_EQ(played->Result, Rules::Outcome::Unfinished);

    Puzzle::GameLogic::PendingPlayback() = *played;
    Load(3);
    app.Step(Frame);
    ASSERT_TRUE(logic->PlayingBack());
    const auto* game = logic->PlaybackGame();
    ASSERT_NE(game, nullptr);
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    EXPECT_FALSE(pill->MoveTileLeftRight(-1)) << "a replay takes no player's input";
    // Loading and the first frames have already moved the replay on, so all counts below are
    // relative to this step.
    const int64_t at = game->StepNumber();
    app.Step(Frame);
    EXPECT_EQ(game->StepNumber(), at + 6);  // 1/40 s is six steps
    logic->PlaybackPaused = true;
    app.StepSeconds(1.0, Frame);
    EXPECT_EQ(game->StepNumber(), at + 6);
    // Single steps work during a pause, but they are carried out by the next frame and not by this
    // call.
    logic->StepPlayback(3);
    app.Step(Frame);
    EXPECT_EQ(game->StepNumber(), at + 9);
    logic->PlaybackPaused = false;
    logic->PlaybackSpeed = 2;
    app.Step(Frame);
    // Double speed makes 12 steps in a frame: 9 + 12 = 21.
    EXPECT_EQ(game->StepNumber(), at + 21);
    // It ends where the game was left, and no popup or record follows.
    app.StepSeconds(10.0, Frame);
    // Ten seconds at double speed cover up to 20 s of play, more than the 6 s recorded, so the end
    // has certainly been reached.
    EXPECT_TRUE(logic->LevelEnded());
    EXPECT_EQ(game->StepNumber(), played->EndStep);
    EXPECT_TRUE(Popups.empty());
}

}  // namespace
}  // namespace PuzzleTest

namespace PuzzleTest {
namespace {

// A held button on the rules keeps the handler's own timing: one row at the press, then one
// per repeat delay; the fall's interval starts again with each row, so it never adds one.
TEST_F(GameScene, AHeldDownButtonDropsARowPerRepeatOnTheRules) {
    Puzzle::GameContext::GameEasy();
    Puzzle::GameContext::SinglePlaySeed() = 9;
    Load(1);  // two viruses, in the lowest nine rows
    auto* pill = app.FindObjectOfType<Puzzle::PillManager>();
    auto* input = app.FindObjectOfType<Puzzle::MainPlayInputHandler>();
    ASSERT_TRUE(pill && input);
    // The capsule enters after the viruses are placed; 200 frames give it five seconds.
    for (int i = 0; i < 200 && !pill->HeadTile(); ++i) app.Step(Frame);
    ASSERT_NE(pill->HeadTile(), nullptr);
    ASSERT_EQ(pill->HeadTile()->GridXY.y, 20);
    ASSERT_NE(logic->GameRecord(), nullptr);
    const size_t before = logic->GameRecord()->Inputs().size();
    Puzzle::ButtonInput::Current().Press("MoveDown");
    app.StepSeconds(1.0 + Frame / 2, Frame);
    // One row for the press and one for each full delay in the second. Were the delay 0.25 s, the
    // head would be at 20 - 1 - 4 = 15. The half frame added above keeps rounding from losing the
    // last repeat.
    EXPECT_EQ(pill->HeadTile()->GridXY.y, 20 - 1 - static_cast<int>(1.0 / input->InputDelay));
    Puzzle::ButtonInput::Current().Release("MoveDown");
    app.Step(Frame);
    const int row = pill->HeadTile()->GridXY.y;
    app.StepSeconds(0.9, Frame);
    EXPECT_EQ(pill->HeadTile()->GridXY.y, row) << "let go: only the fall moves it, a second after the last row";
    app.StepSeconds(0.15, Frame);
    EXPECT_EQ(pill->HeadTile()->GridXY.y, row - 1);
    // Each row of the hold is one recorded input, at the step it acted.
    const auto& inputs = logic->GameRecord()->Inputs();
    // As many inputs as rows: had the fall moved the capsule during the hold, there would be more
    // rows than inputs.
    ASSERT_EQ(inputs.size() - before, static_cast<size_t>(20 - row));
    // Starts at the second input of the hold so that both of each pair belong to it. The tolerance
    // of 6 steps is one frame, because a repeat can act only when a frame runs.
    for (size_t i = before + 1; i < inputs.size(); ++i)
        EXPECT_NEAR(static_cast<double>(inputs[i].Step - inputs[i - 1].Step), input->InputDelay * Rules::StepsPerSecond, 6.0);
}

}  // namespace
}  // namespace PuzzleTest

namespace PuzzleTest {
namespace {

// The HUD's seconds in a replay are the replay's own, at any speed and through pause and
// single steps; the level shown is the one played, not the one the player has reached since.
TEST_F(RecordedGame, TheHudShowsTheReplaysOwnSecondsAndLevel) {
    Puzzle::GameContext::SinglePlaySeed() = 9;
    Load(3);
    std::optional<Rules::Replay> played;
    logic->OnGameRecorded.Subscribe([&](const Rules::Replay& r) { played = r; });
    app.StepSeconds(20.0, Frame);
    ASSERT_TRUE(app.LoadScene("MainGameScene"));  // left: kept as far as it went
    app.Step(Frame);
    ASSERT_TRUE(played.has_value());
    // Leaves enough of the recording for the checks below, which play about ten seconds before the
    // single steps.
    ASSERT_GT(played->EndStep, int64_t{18} * Rules::StepsPerSecond);

    Puzzle::GameLogic::PendingPlayback() = *played;
    Load(7);  // the player's saved level has moved on since
    app.Step(Frame);
    EXPECT_EQ(Hud()->TxtLevel, "3/130");
    EXPECT_EQ(Hud()->TotalVirus, played->Viruses);
    const auto* game = logic->PlaybackGame();
    ASSERT_NE(game, nullptr);
    // Whole seconds by integer division: step 479 still shows 1, step 480 shows 2.
    auto hudAgrees = [&] { return Hud()->TotalTime == game->StepNumber() / Rules::StepsPerSecond; };

    app.StepSeconds(2.0, Frame);
    EXPECT_TRUE(hudAgrees()) << Hud()->TotalTime << " s shown at step " << game->StepNumber();
    logic->PlaybackSpeed = 4;
    app.StepSeconds(2.0, Frame);  // 8 s of the game in 2 s
    EXPECT_GE(Hud()->TotalTime, 9);
    EXPECT_TRUE(hudAgrees()) << Hud()->TotalTime << " s shown at step " << game->StepNumber();
    logic->PlaybackPaused = true;
    const int shown = Hud()->TotalTime;
    app.StepSeconds(3.0, Frame);
    EXPECT_EQ(Hud()->TotalTime, shown) << "a paused replay's clock stands";
    // Single steps across the next whole second.
    const int64_t toNext = Rules::StepsPerSecond - game->StepNumber() % Rules::StepsPerSecond;
    logic->StepPlayback(static_cast<int>(toNext));
    app.Step(Frame);
    EXPECT_EQ(Hud()->TotalTime, shown + 1);
    EXPECT_TRUE(hudAgrees());
    logic->PlaybackPaused = false;
    logic->PlaybackSpeed = 2;
    app.StepSeconds(10.0, Frame);
    EXPECT_TRUE(logic->LevelEnded());
    EXPECT_EQ(Hud()->TotalTime, played->EndStep / Rules::StepsPerSecond) << "it ends at the game's own time";
}

}  // namespace
}  // namespace PuzzleTest
