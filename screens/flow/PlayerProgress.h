// The single-play progress record of a difficulty in the saved document, for the screens that
// show or record it. None for Challenge or before the document is loaded.
#pragma once
#include "playerdata/SaveRecords.h"
#include "puzzle/GameContext.h"

namespace Screens {

Player::ModeConfig* ProgressOf(Puzzle::GameDifficult mode);
// The saved next level of a difficulty; 1 when there is no record.
int SavedLevel(Puzzle::GameDifficult mode);
// Makes the game scene start at the saved level of the current difficulty.
void InstallSavedLevelSource();

}  // namespace Screens
