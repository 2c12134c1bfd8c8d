#include "app/ReplayCommand.h"

#include "rules/Replay.h"

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <variant>

int VerifyReplayFile(const std::string& path, std::ostream& out, std::ostream& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "capsa: cannot read the replay " << path << "\n";
        return 2;
    }
    // One byte past the largest replay is enough to know a file is too large.
    std::string bytes(Rules::MaxReplayBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    auto decoded = Rules::DecodeReplay(bytes);
    if (auto* e = std::get_if<Rules::ReplayError>(&decoded)) {
        err << "capsa: " << path << " is no valid replay: " << e->Why << "\n";
        return 1;
    }
    const Rules::Replay& replay = std::get<Rules::Replay>(decoded);
    const Rules::Verdict v = Rules::VerifyReplay(replay);
    if (!v.Valid) {
        err << "capsa: " << path << " is no valid replay: " << v.Why << "\n";
        return 1;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(v.Steps) / Rules::StepsPerSecond);
    out << Rules::OutcomeName(v.Result) << " score=" << v.Score << " seconds=" << seconds << "\n";
    return 0;
}
