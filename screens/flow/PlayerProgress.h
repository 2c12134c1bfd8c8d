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

// Loads the saved document and runs the first-run set-up (music and effects on), unless this
// run has loaded it already: whichever scene the game starts with sees the real player.
void LoadPlayerDocument();

// How a won single-play level is booked: the next level (level + 1) saved, score and time added
// to the difficulty's totals, then the level achievements counted. False when any of it could
// not be saved (or for Challenge, which books online).
bool BookWonLevel(Puzzle::GameDifficult mode, int32_t level, int32_t score, int32_t time);

}  // namespace Screens
