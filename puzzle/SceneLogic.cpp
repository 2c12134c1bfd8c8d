/*
 * On start, the intro resets two shared instances, while the outro passes the score and high score
 * to whichever labels are set, counting rather than jumping.
 */
#include "puzzle/SceneLogic.h"

#include "puzzle/GlobalGameManager.h"
#include "services/sound/SoundControl.h"

namespace Puzzle {

void IntroSceneLogic::Start() {
    GlobalGameManager::Reset();
    Tavri::SoundControl::ResetInstance();
}

void OutroSceneLogic::Start() {
    GlobalGameManager& global = GlobalGameManager::Instance();
    if (ScoreLabel) ScoreLabel->SetValue(global.Score, false);
    if (HighScoreLabel) HighScoreLabel->SetValue(global.GetHighScore(), false);
}

}  // namespace Puzzle
