#include "puzzle/GameManager.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "puzzle/GameLogic.h"
#include "puzzle/PuzzleEvents.h"

#include <string>

namespace Puzzle {

std::optional<Puzzle::LevelConfig> GameManager::ChooseLevelConfig() {
    // A replay shows the level it was played at, whatever the player has reached since.
    if (const auto& replay = GameLogic::PendingPlayback()) return Puzzle::LevelConfig{replay->Level, replay->Viruses, replay->SpaceTop};
    if (GameContext::IsChallenge()) {
        const int n = RoomNumberMonsterSource() ? RoomNumberMonsterSource()() : 0;
        return LevelChart::ChallengeConfig(n);
    }
    int level = SavedLevelSource() ? SavedLevelSource()(GameContext::GameMode()) : 1;
    // A saved level below the table is a damaged record: start from the first level.
    if (level < 1) level = 1;
    return LevelChart::GetLevel(level);
}

const Puzzle::LevelConfig* GameManager::Current() {
    if (!HasInstance()) return nullptr;
    GameManager* gm = Instance();
    return gm && gm->LevelConfig ? &*gm->LevelConfig : nullptr;
}

void GameManager::Awake() {
    SingletonGame::Awake();
    GameState() = Puzzle::GameState::PLAY;
    LevelConfig = ChooseLevelConfig();
    if (!LevelConfig) {
        // Every level of this difficulty is won: show the end screen where there is one,
        // otherwise replay the last level rather than leave an empty bottle.
        const int level = SavedLevelSource() ? SavedLevelSource()(GameContext::GameMode()) : 0;
        PuzzleEvents::NoSuchLevel().Raise(level);
        Engine::App& app = GetApp();
        if (app.HasScene(EndSceneName)) {
            Engine::Log::Info("No level " + std::to_string(level) + ": all levels won, showing the end screen");
            showEndScene = true;  // loaded from Start, once the scene is built
            return;
        }
        Engine::Log::Warning("No level " + std::to_string(level) + " and no end screen: replaying level " +
                             std::to_string(LevelChart::LevelCount));
        LevelConfig = LevelChart::GetLevel(LevelChart::LevelCount);
    }
    PuzzleEvents::Play(PuzzleSound::Music);
    PuzzleEvents::ShowBanner().Raise(BannerPlacement);
}

}  // namespace Puzzle

namespace Puzzle {
void GameManager::Start() {
    if (showEndScene) GetApp().LoadScene(EndSceneName);
}
}  // namespace Puzzle
