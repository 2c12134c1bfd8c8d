#include "puzzle/SceneLogic.h"

#include "puzzle/GlobalGameManager.h"

namespace Puzzle {

void IntroSceneLogic::Start() {
    GlobalGameManager::Reset();
    ResetSoundBank().Raise();
}

void OutroSceneLogic::Start() {
    GlobalGameManager& global = GlobalGameManager::Instance();
    if (ScoreLabel) ScoreLabel->SetValue(global.Score, false);
    if (HighScoreLabel) HighScoreLabel->SetValue(global.GetHighScore(), false);
}

}  // namespace Puzzle
