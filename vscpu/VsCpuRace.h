// A race against the computer rival, offline: both sides get the same seeded bottle and capsule
// sequence. The player's board is the game scene in match mode dealt from the race's seed; the
// rival plays its own rules session of the same seed beside it, stepped by the fixed-step clock
// from the game's scaled time, so it keeps its own pace at any frame rate and stops when the
// game is paused. The first to clear every virus wins; a full bottle loses. Each result is
// booked once in the player's record of races (no stars, no coins, no achievements); leaving
// a race that is not decided books a loss.
#pragma once
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/PillManager.h"
#include "puzzle/PuzzleEvents.h"
#include "rules/Rival.h"
#include "services/framework/Singletons.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Online {
class PlayerChallengeItem;
}

namespace VsCpu {

class RivalBoardView;
class RivalMiniature;
class PopupCpuPause;
class PopupCpuResult;

inline constexpr int MinViruses = 5, MaxViruses = 50, DefaultViruses = 20;  // as a room

struct RaceSettings {
    Rules::Strength Strength = Rules::Strength::Casual;
    int Viruses = DefaultViruses;
    uint32_t Seed = 0;   // the bottle's and capsules'
    uint32_t Luck = 0;   // the rival's own choices
};

// The run's races: the one the game scene plays, and the VS CPU screen's last choice.
class Races {
public:
    // Set from StartRace until the race's scene is left; the game scene is a race while set.
    static std::optional<RaceSettings>& Current();
    // What the VS CPU screen shows selected (strength and virus count).
    static RaceSettings& Choice();
    // A line for the VS CPU screen to show once (a race left and booked as a loss).
    static std::string& Notice();
    // Told after each booked race (the headless race prints it).
    static std::function<void(bool won)>& OnBooked();
    // Where a race's seed and the rival's luck come from; unset, the system's random source.
    // Tests set it to deal a known bottle.
    static std::function<uint32_t()>& SeedSource();
};

// "5".."50" in plain digits; anything else none.
std::optional<int> ParseVirusCount(const std::string& text);
// A fresh 32-bit value from the system's random source.
uint32_t FreshSeed();
// "Beginner", "Casual", "Skilled", "Expert".
std::string StrengthTitle(Rules::Strength strength);

// The rules session's bottle for a race: the same board, count rule and dealing as the game's
// match scene (the room's level rule).
Rules::SessionConfig RaceBottle(uint32_t seed, int viruses);

// A fresh seed and luck, the game in match mode dealt from the seed, the game scene loaded.
void StartRace(Rules::Strength strength, int viruses);

// Keeps the player's moves from the capsule while the race is paused or decided.
class RaceGate : public Tavri::MonoBase, public Puzzle::IGameTileMover {
public:
    Puzzle::IGameTileMover* Target = nullptr;
    bool RotateTile(int direction) override;
    bool MoveTileLeftRight(int direction) override;
    bool MoveTileUpDown(int direction) override;
    static bool Open();
};

class CpuRace : public Tavri::SingletonGame<CpuRace> {
public:
    static constexpr float ResultDelay = 0.6f;   // after the rival decides, before the popup
    static constexpr const char* LeftText = "You left the race: it counts as a loss against ";

    Engine::Ref<Online::PlayerChallengeItem> MyCard;
    Engine::Ref<Online::PlayerChallengeItem> RivalCard;
    Engine::Ref<Engine::Label> TxtTime;
    Engine::Ref<RivalBoardView> BoardView;
    Engine::Ref<RivalMiniature> Miniature;
    Engine::Ref<PopupCpuPause> Pause;
    Engine::Ref<PopupCpuResult> Result;

    const RaceSettings& Settings() const { return settings; }
    const Rules::Session* RivalBoard() const { return rival ? &rival->Board() : nullptr; }
    int MyViruses() const { return mine; }
    int RivalViruses() const;
    // None while the race runs; then whether the player won.
    std::optional<bool> Outcome() const { return outcome; }
    bool Paused() const { return paused; }
    float ElapsedSeconds() const { return elapsed; }

    void OpenPause();
    void Resume();
    // The pause popup's leave: a loss booked, the player told, the VS CPU screen loaded.
    void Leave();
    // The application quits during the race: booked as a loss now.
    static void OnApplicationQuit();

    // Cards, time, rival views and popups over the game scene that `parts` made.
    static CpuRace& Create(Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts);

protected:
    void Awake() override;
    void Start() override;
    void Update(const Engine::FrameTime& t) override;
    void OnDestroy() override;

private:
    void decide(bool won, bool showNow);
    void bookLeft();
    Engine::Routine showResultLater();
    void showResult();
    void showCounts();

    RaceSettings settings;
    std::optional<Rules::Rival> rival;
    Rules::FixedStepClock clock;
    int mine = 0;
    int total = 0;
    float elapsed = 0.f;
    int shownSecond = -1;
    bool paused = false;
    bool drawn = false;   // the rival's views show its board at least once
    std::optional<bool> outcome;
    bool resultShown = false;

    Puzzle::ScopedSubscription<> virusEaten;
    Puzzle::ScopedSubscription<> blocked;
    Puzzle::ScopedSubscription<Puzzle::PuzzlePopup> popups;
    Puzzle::ScopedSubscription<Puzzle::PuzzleSound> fullBottle;
};

// The game scene's decoration: while a race is set, `inner` (the board's presentation and the
// screens) and the race; else `otherwise`, the whole decoration of other games (online play's).
std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> DecorateRaceOr(
    std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> inner,
    std::function<void(Engine::Scene&, const Puzzle::MainGameSceneParts&)> otherwise);

// Once per run: the match scene reads a race's virus count and shows no stakes on the bottle,
// and a race is forgotten when its scene is left.
void InstallRaces(Engine::App& app);

}  // namespace VsCpu
