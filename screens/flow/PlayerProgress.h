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
// Gives the services (sign-in, geolocation, push) the saved player record of this run.
void InstallPlayerProfile();

// Loads the stored document afresh and runs the first-run set-up (music and effects on): at
// each entry of the loading scene, and wherever else the game starts, so every first scene sees
// the real player.
void LoadPlayerDocument();

// Records a won single-play level in its difficulty's record (next level, score and time added)
// through the player manager. False when it could not be saved, or for Challenge, which books
// online.
bool RecordWonLevel(Puzzle::GameDifficult mode, int32_t level, int32_t score, int32_t time);

}  // namespace Screens
