// Replay files come from disk and from players: any bytes decode to a replay or a clear error,
// a decoded replay encodes back to the same replay, and verifying one (also as a level win)
// ends within its bounds.
#include "fuzz/FuzzCheck.h"
#include "rules/Levels.h"
#include "rules/Replay.h"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decoded = Rules::DecodeReplay(capsa::fuzz::AsText(data, size));
    if (auto* error = std::get_if<Rules::ReplayError>(&decoded)) {
        FUZZ_CHECK(!error->Why.empty());
        return 0;
    }
    const Rules::Replay& replay = std::get<Rules::Replay>(decoded);
    auto again = Rules::DecodeReplay(Rules::EncodeReplay(replay));
    FUZZ_CHECK(std::holds_alternative<Rules::Replay>(again));
    FUZZ_CHECK(std::get<Rules::Replay>(again) == replay);
    const Rules::Verdict verdict = Rules::VerifyReplay(replay);
    FUZZ_CHECK(verdict.Valid || !verdict.Why.empty());
    FUZZ_CHECK(verdict.Steps <= Rules::MaxReplaySteps);
    // As the server holds a level win's replay (put.replay): valid only as a won level of its bottle.
    const Rules::Verdict win = Rules::VerifyLevelWin(replay);
    FUZZ_CHECK(win.Valid || !win.Why.empty());
    FUZZ_CHECK(!win.Valid || (verdict.Valid && replay.Result == Rules::Outcome::Won && replay.Level >= 1));
    return 0;
}
