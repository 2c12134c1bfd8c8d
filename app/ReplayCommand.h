// `capsa --replay FILE --verify`: re-plays a replay file with the rules and prints its result,
// or why the file is not a valid replay.
#pragma once
#include <iosfwd>
#include <string>

// 0 and "won score=S seconds=T" on `out` for a valid replay; else non-zero and the reason on `err`.
int VerifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err);
