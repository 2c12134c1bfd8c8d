// The game scene's bootstrap and the session state that pauses the capsule. GameManager picks
// the level's configuration when the scene starts; GameState outlives scenes
// (it belongs to the run).
#pragma once
#include "puzzle/LevelChart.h"
#include "services/framework/Singletons.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace Puzzle {

enum class GameState : int32_t { NONE = 0, PLAY = 1, PAUSE = 2, ENDGAME = 3 };

class GameManager : public Tavri::SingletonGame<GameManager> {
public:
    // The scene shown instead of a level that has no row (every level of a difficulty won).
    static constexpr std::string_view EndSceneName = "EndGameScene";
    // The advert placement of the game scene, asked for when the scene is set up.
    static constexpr std::string_view BannerPlacement = "game";

    // The run's session state, kept across scenes; PAUSE and ENDGAME stop the capsule's
    // automatic fall.
    static Puzzle::GameState& GameState() { return Engine::RunStateOf<Run>().State; }

    // Where the saved current level of a difficulty and the room's virus count come from; the
    // player record and the online room install these. Unset: level 1, and 0 viruses.
    static std::function<int(GameDifficult)>& SavedLevelSource() { return Engine::RunStateOf<Run>().SavedLevel; }
    static std::function<int()>& RoomNumberMonsterSource() { return Engine::RunStateOf<Run>().RoomNumberMonster; }
    // The stars the room's match is worth (1, 2 or 3), which the bottle's neck shows online.
    // Unset or 0: the bottle keeps the scene's own picture.
    static std::function<int()>& RoomStarsSource() { return Engine::RunStateOf<Run>().RoomStars; }

    // The level being played; none when the scene was asked for a level without a row.
    std::optional<Puzzle::LevelConfig> LevelConfig;

    // The configuration for the current difficulty, by the rules above; none for a level past
    // the table.
    static std::optional<Puzzle::LevelConfig> ChooseLevelConfig();
    // The current level's configuration, if a game scene has chosen one.
    static const Puzzle::LevelConfig* Current();

protected:
    void Awake() override;
    void Start() override;

private:
    struct Run {
        Puzzle::GameState State = Puzzle::GameState::NONE;
        std::function<int(GameDifficult)> SavedLevel;
        std::function<int()> RoomNumberMonster;
        std::function<int()> RoomStars;
    };
    bool showEndScene = false;
};

}  // namespace Puzzle
