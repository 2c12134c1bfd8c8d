#include "puzzle/HudManager.h"

#include "engine/core/App.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "puzzle/LevelChart.h"
#include "puzzle/PuzzleEvents.h"

namespace Puzzle {

void HudManager::Start() {
    if (GameContext::IsChallenge()) return;
    if (!GameManager::Current()) return;  // no level is played in this scene
    Init();
    // The game logic takes its replay in its own start, which may come after this one.
    auto* logic = GetApp().FindObjectOfType<GameLogic>();
    if (logic && (logic->PlayingBack() || GameLogic::PendingPlayback())) {
        replay = logic;
        return;
    }
    StartTime();
}

void HudManager::Update(const Engine::FrameTime&) {
    const GameLogic* logic = replay.Get();
    const Rules::Session* game = logic ? logic->PlaybackGame() : nullptr;
    if (game) TotalTime = static_cast<int32_t>(game->StepNumber() / Rules::StepsPerSecond);
}

void HudManager::Init() {
    const LevelConfig* config = GameManager::Current();
    if (!config) return;
    TotalVirus = config->NumberEnemy;
    // Level 0 is a match's: only its replay shows it here.
    TxtLevel = config->Level < 1 ? std::string("ONLINE")
                                 : std::to_string(config->Level) + "/" + std::to_string(LevelChart::LevelList().size());
    TxtVirus = std::to_string(config->NumberEnemy);
    OnLabelsChanged.Raise();
}

Engine::Routine HudManager::countSeconds() {
    for (;;) {
        co_await Engine::Wait(1.f);  // game time; the pause popup does not stop it
        ++TotalTime;
    }
}

void HudManager::StartTime() { StartRoutine(countSeconds()); }

void HudManager::UpdateVirus() {
    if (GameContext::IsChallenge()) return;
    if (TotalVirus > 0) --TotalVirus;  // a count of what is left never goes negative
    TxtVirus = std::to_string(TotalVirus);
    OnLabelsChanged.Raise();
}

void HudManager::OnClickPause() {
    PuzzleEvents::Play(PuzzleSound::Click);
    PuzzleEvents::Show(PuzzlePopup::Pause);
}

}  // namespace Puzzle
