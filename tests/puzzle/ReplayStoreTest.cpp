// The store of the last games' replays: bounded, oldest first out, damaged files skipped; and
// the game scene keeps every game it plays there, won, lost or left.
#include "PuzzleFixture.h"
#include "puzzle/GameLogic.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/ReplayStore.h"
#include "rules/Rules.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

namespace PuzzleTest {
namespace {
namespace fs = std::filesystem;

// Checks the replay store twice over: by saving hand-made replays directly, and by letting the
// real game scene write its own. ReplayFolder gives each test an empty temporary directory, and
// GameKept, built on it, points the static GameFolder at that same directory. What the scene saves
// can then be read back through a fresh ReplayStore over the path. A game left midway has to be on
// disk once the next level is loaded, so the scene tests load another level before they look.
class ReplayFolder : public PuzzleTestBase {
protected:
    ReplayFolder() {
        // The process id and the test's name keep test processes running side by side out of each
        // other's folder.
        folder = fs::temp_directory_path() / ("capsa-replays-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left. The folder isn't
        // created here, because the first test needs it missing.
        fs::remove_all(folder);
    }
    ~ReplayFolder() override { fs::remove_all(folder); }

    // Different n give a different seed, second input and end step, so equality tells which game
    // came back.
    static Rules::Replay Game(int n) {
        Rules::Replay r;
        r.RulesVersion = Rules::Version;
        r.Seed = static_cast<uint32_t>(n);
        // Stays within 1 to 130: n = 129 gives 130 and n = 130 gives 1 again.
        r.Level = 1 + n % 130;
        r.Viruses = 4;
        r.Inputs = {{10, Rules::Input::Left}, {20 + n, Rules::Input::Down}};
        r.EndStep = 100 + n;
        return r;
    }
    fs::path folder;
};

TEST_F(ReplayFolder, KeepsTheLastGamesOldestDroppedFirst) {
    Puzzle::ReplayStore store(folder, 5);
    EXPECT_TRUE(store.LoadAll().empty()) << "a folder not made yet holds none";
    // Eight saves into five places push out games 0, 1 and 2, so index 0 holds Game(3) and index 4
    // holds Game(7).
    for (int n = 0; n < 8; ++n) ASSERT_TRUE(store.Save(Game(n)).has_value());
    const auto kept = store.LoadAll();
    ASSERT_EQ(kept.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(kept[static_cast<size_t>(i)], Game(3 + i));
    EXPECT_EQ(Puzzle::ReplayStore::DefaultKeep, 50u);
}

TEST_F(ReplayFolder, ADamagedOrForeignFileIsSkippedAndTheRestStillRead) {
    Puzzle::ReplayStore store(folder, 10);
    const auto first = store.Save(Game(1));
    ASSERT_TRUE(first);
    store.Save(Game(2));
    // Cut one short, put junk beside them and a file that is not a replay's name.
    const auto bytes = Rules::EncodeReplay(Game(1));
    // The temporary stream closes at the end of the statement, so the shortened file is on disk
    // before LoadAll reads it.
    std::ofstream(*first, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    std::ofstream(folder / "00000005.capr") << "not a replay at all";
    std::ofstream(folder / "notes.txt") << "kept by the player";
    fs::create_directories(folder / "00000009.capr");  // a folder with a replay's name
    const auto kept = store.LoadAll();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], Game(2));
    // The next one is numbered past every name seen, so nothing is overwritten.
    const auto next = store.Save(Game(3));
    ASSERT_TRUE(next);
    // The folder named 9 counts for the numbering although it can't be read as a replay, so the
    // next number is 10.
    EXPECT_EQ(next->filename(), "00000010.capr");
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

class GameKept : public ReplayFolder {
protected:
    GameKept() {
        Puzzle::RegisterPuzzleScenes(app);
        Puzzle::ReplayStore::GameFolder() = folder;
    }
    // Runs before the base destructors, so the setting is gone before the folder is deleted and
    // the app destroyed.
    ~GameKept() override { Puzzle::ReplayStore::GameFolder().reset(); }
    Puzzle::GameLogic* Load(int level) {
        // Set before LoadScene, so the scene being built finds the wanted level; the difficulty
        // asked for is ignored.
        Puzzle::GameManager::SavedLevelSource() = [level](Puzzle::GameDifficult) { return level; };
        if (!app.LoadScene("MainGameScene")) return nullptr;
        app.Step(Frame);
        return app.FindObjectOfType<Puzzle::GameLogic>();
    }
};

TEST_F(GameKept, ALostGameAndALeftOneAreBothKeptAndReplayToTheirEnds) {
    Puzzle::GameContext::GameHard();
    auto* logic = Load(2);
    ASSERT_NE(logic, nullptr);
    // At most 12000 frames of 1/40 s, or 300 s of game time, so a game that never ends fails the
    // test instead of hanging it.
    for (int i = 0; i < 40 * 300 && !logic->LevelEnded(); ++i) app.Step(Frame);  // never steered: lost
    ASSERT_TRUE(logic->LevelEnded());
    ASSERT_TRUE(Puzzle::GameLogic::LastGame().has_value());
    EXPECT_EQ(Puzzle::GameLogic::LastGame()->Result, Rules::Outcome::Lost);

    logic = Load(5);  // left after a few seconds
    ASSERT_NE(logic, nullptr);
    app.StepSeconds(3.0, Frame);
    ASSERT_TRUE(logic->GetGameObject().Get<Puzzle::GameLogic>());
    Load(6);

    const auto kept = Puzzle::ReplayStore(folder).LoadAll();
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept[0].Result, Rules::Outcome::Lost);
    EXPECT_EQ(kept[0].Level, 2);
    EXPECT_EQ(kept[0].Difficulty, Rules::Mode::Hard);
    EXPECT_EQ(kept[1].Result, Rules::Outcome::Unfinished);
    EXPECT_EQ(kept[1].Level, 5);
    // Load has already run one frame before the three seconds, so the length is held to within 12
    // steps, not exactly.
    EXPECT_NEAR(static_cast<double>(kept[1].EndStep), 3.0 * Rules::StepsPerSecond, 12.0);
    for (const auto& r : kept) EXPECT_TRUE(Rules::VerifyReplay(r).Valid) << Rules::VerifyReplay(r).Why;
}

TEST_F(GameKept, ABoardEditedFromOutsideTheRulesKeepsNoReplay) {
    auto* logic = Load(3);
    ASSERT_NE(logic, nullptr);
    app.StepSeconds(1.0, Frame);
    // Changes the board without any recorded input, so replaying the inputs could no longer lead
    // to this board.
    Put(*logic->Board(), 0, 10, 'r');
    app.Step(Frame);
    EXPECT_EQ(logic->GameRecord(), nullptr);
    // Leaving the level is what would store the game, so the folder is checked only after this
    // load.
    Load(4);
    EXPECT_TRUE(Puzzle::ReplayStore(folder).Files().empty());
}

}  // namespace
}  // namespace PuzzleTest
