// One single-play level played by the bot against a game server, headless, as a signed-in
// player: the loading screen starts the session, the sign-in stand-in signs the player in, the
// bot plays, the win popup books the level and uploads the record, and the server's ranking of
// that difficulty is read back to show where the record landed.
#pragma once
#include "engine/core/App.h"
#include "puzzle/Autoplay.h"

#include <string>

namespace Online {

struct RankedAutoplayResult {
    Puzzle::AutoplayResult Play;
    bool Ranked = false;    // the server's ranking holds this player's record
    int Position = 0;       // 1 for the best
    int32_t Level = 0;      // the record's level as the server ranks it
    bool Verified = false;  // the server says replays back the row
    std::string Replay;     // what the server made of the win's replay: "kept", or why not
    std::string Error;
};

RankedAutoplayResult RunRankedAutoplay(Engine::App& app, Puzzle::GameDifficult mode, int level, uint64_t seed,
                                       double connectTimeout = 20.0);
// "ranked position=P level=L of N" or "unranked: why".
std::string FormatRankedResult(const RankedAutoplayResult& result);

}  // namespace Online
