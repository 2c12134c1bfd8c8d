// `capsa --replay FILE`: plays a replay back in the game scene, through the same board view as
// the game, at 1x, 2x or 4x with pause and single steps (keys shown on screen), or headless to
// PNG frames with --shots; `--verify` re-plays it with the rules and prints its result.
#pragma once
#include "rules/Replay.h"

#include <iosfwd>
#include <string>
#include <variant>

namespace Engine {
class App;
}

// 0 and "won score=S seconds=T" on `out` for a valid replay; else non-zero and the reason on `err`.
int VerifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err);

// The replay in the file, or why it is none (one line).
std::variant<Rules::Replay, std::string> ReadReplayFile(const std::string& path);

// Readies the next game scene to play `replay` at the difficulty and level it was played at;
// the game screens put the playback controls over it.
void PreparePlayback(Engine::App& app, const Rules::Replay& replay);

// Headless: plays the replay and writes a PNG every `everySeconds` of game time (and the last
// frame) into `folder`; 0 when done, else why not on `err`.
int ShootReplay(Engine::App& app, const Rules::Replay& replay, const std::string& folder, const std::string& window,
                double everySeconds, std::ostream& out, std::ostream& err);
