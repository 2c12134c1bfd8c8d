/*
 * Plays one level with a bot and turns the outcome into a line of text. The run replaces the
 * shared level sources, the game mode and the random seed, then attaches the bot and its listeners
 * once the game scene has loaded. It steps frames of fixed length until a result arrives, the app
 * quits or game time runs out. The listeners come off before the results are read, and the sources
 * and mode are put back last.
 */
#include "puzzle/Autoplay.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "puzzle/AutoPlayer.h"
#include "puzzle/GameManager.h"
#include "puzzle/GlobalGameManager.h"
#include "puzzle/HudManager.h"
#include "puzzle/LevelChart.h"
#include "puzzle/MainGameScene.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace Puzzle {

// Matches on a lowercased copy, so "HARD" and "Hard" both give Hard. On a false return `out` keeps
// its old value.
bool ParseDifficulty(std::string_view text, GameDifficult& out) {
    std::string lower(text);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "easy") out = GameDifficult::Easy;
    else if (lower == "normal") out = GameDifficult::Normal;
    else if (lower == "hard") out = GameDifficult::Hard;
    else if (lower == "challenge") out = GameDifficult::Challenge;
    else return false;
    return true;
}

AutoplayResult RunAutoplay(Engine::App& app, GameDifficult mode, int level, uint64_t seed,
                           const AutoplayOptions& options) {
    AutoplayResult result;
    // Challenge has no chart entry to check. Refusing here, before any shared state is changed,
    // leaves nothing to restore.
    if (mode != GameDifficult::Challenge && !LevelChart::GetLevel(level)) {
        result.Error = "no level " + std::to_string(level) + " (levels are 1 to " +
                       std::to_string(LevelChart::LevelCount) + ")";
        return result;
    }
    if (!app.HasScene(MainGameSceneName)) RegisterPuzzleScenes(app);

    // This run's level and difficulty, put back afterwards.
    const GameDifficult savedMode = GameContext::GameMode();
    auto savedLevelSource = std::exchange(GameManager::SavedLevelSource(), [level](GameDifficult) { return level; });
    auto savedRoomSource = std::exchange(GameManager::RoomNumberMonsterSource(), [level] { return level; });
    GameContext::GameMode() = mode;
    // Seeded before the load, so draws made while the scene starts already come from this seed.
    Engine::Random::Seed(seed);

    bool finished = false;
    Engine::Ref<GameLogic> logicRef;
    int finishedId = 0, recordedId = 0;
    // Subscribed before LoadScene so that the load is not missed. Without a game logic or pill
    // manager no bot is attached, and the loop below runs on to its time limit or a quit.
    const auto loaded = app.SceneLoaded.Subscribe([&](const std::string& name) {
        if (name != MainGameSceneName) return;
        auto* logic = app.FindObjectOfType<GameLogic>(true);
        auto* pill = app.FindObjectOfType<PillManager>(true);
        if (!logic || !pill) return;
        auto& bot = pill->GetGameObject().Add<AutoPlayer>();
        bot.FramesPerAction = options.FramesPerAction;
        logicRef = logic;
        recordedId = logic->OnGameRecorded.Subscribe([&result](const Rules::Replay& r) { result.Record = r; });
        finishedId = logic->OnLevelFinished.Subscribe([&](LevelOutcome outcome) {
            finished = true;
            result.Won = outcome == LevelOutcome::Won;
        });
    });

    const double start = app.GetClock().Now().GameTime;
    app.LoadScene(MainGameSceneName);
    while (!finished && !app.QuitRequested() && app.GetClock().Now().GameTime - start < options.MaxGameSeconds) {
        app.Step(options.FrameSeconds);
        ++result.Frames;
    }
    app.SceneLoaded.Unsubscribe(loaded);
    // The scene may go on after a run that gave up; nothing may call back into this frame.
    if (GameLogic* logic = logicRef.Get()) {
        logic->OnLevelFinished.Unsubscribe(finishedId);
        logic->OnGameRecorded.Unsubscribe(recordedId);
    }

    result.Ended = finished;
    result.Seconds = app.GetClock().Now().GameTime - start;
    result.Score = GlobalGameManager::Instance().Score;
    if (auto* hud = app.FindObjectOfType<HudManager>(true)) result.TotalTime = hud->TotalTime;
    // Each unfinished run gets an error text, which makes FormatAutoplayResult print an error and
    // not a loss.
    if (!finished) result.Error = "the level did not end within " + std::to_string(options.MaxGameSeconds) + " s";

    GameManager::SavedLevelSource() = std::move(savedLevelSource);
    GameManager::RoomNumberMonsterSource() = std::move(savedRoomSource);
    GameContext::GameMode() = savedMode;
    return result;
}

std::string FormatAutoplayResult(const AutoplayResult& result) {
    if (!result.Error.empty() && !result.Ended) return "error: " + result.Error;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", result.Seconds);
    // A win with 1200 points after 45.6 s gives "won score=1200 seconds=45.60".
    return std::string(result.Won ? "won" : "lost") + " score=" + std::to_string(result.Score) +
           " seconds=" + seconds;
}

}  // namespace Puzzle
