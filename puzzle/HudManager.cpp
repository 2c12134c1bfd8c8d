#include "puzzle/HudManager.h"

#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/LevelChart.h"
#include "puzzle/PuzzleEvents.h"

namespace Puzzle {

void HudManager::Start() {
    if (GameContext::IsChallenge()) return;
    if (!GameManager::Current()) return;  // no level is played in this scene
    Init();
    StartTime();
}

void HudManager::Init() {
    const LevelConfig* config = GameManager::Current();
    if (!config) return;
    TotalVirus = config->NumberEnemy;
    TxtLevel = std::to_string(config->Level) + "/" + std::to_string(LevelChart::LevelList().size());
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
