// The bot through the level table: every chosen level of every chosen difficulty with every
// chosen seed, played by the rules alone (no drawing, fixed 1/40 s frames, an in-memory store),
// then one row per difficulty: wins, losses, unfinished and mean game seconds, and how many of
// the games' replays the rules re-play to the game's own result and score (with their mean
// size). Runs are spread over worker processes (the engine keeps process-wide state). Exits 1
// when a run did not end, a replay disagreed or a difficulty was won less often than --min-win.
//
//   bot_table                                      all 130 levels, seeds 1-5, three difficulties
//   bot_table --modes hard --levels 5,15,125 --seeds 1-4 --jobs 4
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/store/PlayerPrefs.h"
#include "puzzle/Autoplay.h"
#include "puzzle/GameLogic.h"
#include "puzzle/LevelChart.h"
#include "puzzle/MainGameScene.h"
#include "rules/Replay.h"

#include <CLI/CLI.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A run is known by its index in the runs vector. Workers send only that index back, and main
// stores the results in arrays of the same order.
struct Run {
    Puzzle::GameDifficult Mode;
    int Level = 1;
    uint64_t Seed = 1;
};

// "1-130", "5,15,25", "1-3,9".
bool ParseList(const std::string& text, std::vector<int>& out) {
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        // Without a dash, substr takes the whole part and hi equals lo, so "1-3,9" gives 1, 2, 3,
        // 9. A part such as "-5" has nothing before its dash, so stoi throws and the list is
        // refused.
        const auto dash = part.find('-');
        try {
            const int lo = std::stoi(part.substr(0, dash));
            const int hi = dash == std::string::npos ? lo : std::stoi(part.substr(dash + 1));
            if (lo > hi) return false;
            // Values are appended as they come, so a number given twice is played twice. When a
            // later part fails, earlier values stay in out; the caller drops them on false.
            for (int v = lo; v <= hi; ++v) out.push_back(v);
        } catch (const std::exception&) {
            return false;
        }
    }
    return !out.empty();
}

const char* ModeName(Puzzle::GameDifficult mode) {
    switch (mode) {
        case Puzzle::GameDifficult::Easy: return "easy";
        case Puzzle::GameDifficult::Normal: return "normal";
        case Puzzle::GameDifficult::Hard: return "hard";
        case Puzzle::GameDifficult::Challenge: return "challenge";
    }
    return "?";
}

// The bottle as text, top row first: viruses in capitals, capsule halves in small letters.
std::string DrawBoard(Engine::App& app) {
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>(true);
    if (!logic || !logic->Board()) return "(no board)\n";
    const Puzzle::GameboardLogic& board = *logic->Board();
    std::string out;
    // Row 0 is the bottom of the bottle, so the loop runs downwards to print the top row first.
    for (int y = board.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < board.Width(); ++x) {
            const Puzzle::GameboardTile* t = board.GetAtXY(x, y);
            // An empty cell shows as a dot and a position outside the bottle as a space; a tile
            // then overrides either with the first letter of its value. A red virus goes from 'r'
            // to 'R' by the ASCII offset.
            char c = board.IsXYValid(x, y) ? '.' : ' ';
            if (t) c = t->TileValue.empty() ? '?' : t->TileValue[0];
            if (t && t->IsEnemy()) c = static_cast<char>(c - 'a' + 'A');
            out += c;
        }
        out += '\n';
    }
    return out;
}

// One worker: every jobs-th run from its index; one result line per run on fd.
void Work(const std::vector<Run>& runs, size_t first, size_t step, double maxSeconds, bool boards, int fd) {
    Engine::Log::SetConsoleLevel("off");
    // Runs after the fork, so each worker has a store of its own and saves from one process cannot
    // affect games in another.
    Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
    Engine::App app;
    Puzzle::RegisterPuzzleScenes(app);
    Puzzle::AutoplayOptions options;
    options.MaxGameSeconds = maxSeconds;
    // Stepping by the worker count splits the runs without overlap: with 4 workers, worker 1 plays
    // 1, 5, 9 and so on. No coordination between processes is needed.
    for (size_t i = first; i < runs.size(); i += step) {
        const Run& run = runs[i];
        const auto result = Puzzle::RunAutoplay(app, run.Mode, run.Level, run.Seed, options);
        // Ended is tested first, so a run cut off by the time limit is 'u' whatever Won holds.
        const char outcome = !result.Ended ? 'u' : result.Won ? 'w' : 'l';
        // The replay must give what the game showed: its result and its score.
        int agrees = 0;
        size_t bytes = 0;
        // A game without a record keeps agrees at 0. It then counts as not verified, which makes
        // the whole program exit 1.
        if (result.Record) {
            const Rules::Verdict v = Rules::VerifyReplay(*result.Record);
            const Rules::Outcome shown = !result.Ended ? Rules::Outcome::Unfinished
                                         : result.Won  ? Rules::Outcome::Won
                                                       : Rules::Outcome::Lost;
            agrees = v.Valid && v.Result == shown && v.Score == result.Score;
            bytes = Rules::EncodeReplay(*result.Record).size();
            if (!agrees)
                std::fprintf(stderr, "%s level %d seed %llu: the replay gives %s score %d (%s), the game %c score %d\n",
                             ModeName(run.Mode), run.Level, static_cast<unsigned long long>(run.Seed),
                             std::string(Rules::OutcomeName(v.Result)).c_str(), v.Score, v.Why.c_str(), outcome,
                             result.Score);
        }
        // The app still holds the scene of the run just played, so this has to come before the
        // next RunAutoplay.
        if (boards && outcome == 'u')
            std::fprintf(stderr, "%s level %d seed %llu, the bottle at the end:\n%s", ModeName(run.Mode), run.Level,
                         static_cast<unsigned long long>(run.Seed), DrawBoard(app).c_str());
        // The field order must match the fscanf format in main: index, outcome, seconds, agrees,
        // bytes.
        const std::string line = std::to_string(i) + " " + outcome + " " + std::to_string(result.Seconds) + " " +
                                 std::to_string(agrees) + " " + std::to_string(bytes) + "\n";
        // All workers share one pipe. A line goes out in a single write because POSIX keeps writes
        // this short in one piece, so lines from different workers do not mix. A failed or partial
        // write ends the worker with status 3, which main sees in waitpid.
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"The bot through the level table: wins, losses, unfinished and mean seconds per difficulty."};
    std::string modes = "easy,normal,hard", levels = "1-130", seeds = "1-5";
    double maxSeconds = 3600.0, minWin = 0.99;
    int jobs = 4;
    bool verbose = false, boards = false;
    cli.add_option("--modes", modes, "Difficulties, comma separated")->capture_default_str();
    cli.add_option("--levels", levels, "Levels: 1-130, 5,15,25")->capture_default_str();
    cli.add_option("--seeds", seeds, "Seeds: 1-5")->capture_default_str();
    cli.add_option("--max-seconds", maxSeconds, "Game seconds before a run counts as unfinished")->capture_default_str();
    cli.add_option("--min-win", minWin, "Lowest share of wins per difficulty")->capture_default_str();
    // The lower bound of 1 matters: with no workers nothing would be played.
    cli.add_option("--jobs", jobs, "Worker processes")->check(CLI::Range(1, 64))->capture_default_str();
    cli.add_flag("--verbose", verbose, "Name every run that was not won");
    cli.add_flag("--boards", boards, "Draw the bottle of every run that did not end");
    CLI11_PARSE(cli, argc, argv);

    std::vector<Puzzle::GameDifficult> modeList;
    {
        std::stringstream in(modes);
        std::string name;
        while (std::getline(in, name, ',')) {
            Puzzle::GameDifficult mode{};
            // Challenge is refused here even when the parser knows the name.
            if (!Puzzle::ParseDifficulty(name, mode) || mode == Puzzle::GameDifficult::Challenge) {
                std::cerr << "bot_table: unknown difficulty '" << name << "' (easy, normal, hard)\n";
                return 2;
            }
            modeList.push_back(mode);
        }
    }
    std::vector<int> levelList, seedList;
    if (!ParseList(levels, levelList) || !ParseList(seeds, seedList)) {
        std::cerr << "bot_table: --levels and --seeds want lists like 1-130 or 5,15,25\n";
        return 2;
    }
    // Checked before any process is started, so a bad level costs no playing time.
    for (int level : levelList)
        if (level < 1 || level > Puzzle::LevelChart::LevelCount) {
            std::cerr << "bot_table: no level " << level << "\n";
            return 2;
        }

    // Seeds vary fastest, then levels, then modes. The defaults give 3 x 130 x 5 = 1950 runs, with
    // easy at 0 to 649, normal from 650 and hard from 1300. Neighbouring indexes go to different
    // workers, which spreads each difficulty over all of them.
    std::vector<Run> runs;
    for (auto mode : modeList)
        for (int level : levelList)
            for (int seed : seedList) runs.push_back({mode, level, static_cast<uint64_t>(seed)});

    // Must exist before the forks so that the children inherit the write end.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 3;
    // Never more workers than runs, so each one has at least one game to play.
    const size_t workers = std::min<size_t>(static_cast<size_t>(jobs), runs.size());
    std::vector<pid_t> children;
    for (size_t w = 0; w < workers; ++w) {
        const pid_t pid = fork();
        if (pid < 0) return 3;
        if (pid == 0) {
            close(pipeFds[0]);
            Work(runs, w, workers, maxSeconds, boards, pipeFds[1]);
            // Leaves the child at once. Returning instead would carry on with the parent's loop
            // and fork again.
            _exit(0);
        }
        children.push_back(pid);
    }
    // The parent has to drop its own write end. The read loop ends at end of file, which comes
    // only when no process holds that end open; otherwise it would wait forever.
    close(pipeFds[1]);

    // '?' marks a run whose line never arrived.
    std::vector<char> outcome(runs.size(), '?');
    std::vector<double> seconds(runs.size(), 0.0);
    std::vector<int> agreed(runs.size(), 0);
    std::vector<size_t> replayBytes(runs.size(), 0);
    {
        FILE* in = fdopen(pipeFds[0], "r");
        size_t index = 0, bytes = 0;
        char what = 0;
        double secs = 0.0;
        int agrees = 0;
        // Lines arrive in any order and the index puts them in place. Reading comes before waitpid
        // because a worker blocks on a full pipe, and waiting for it first could then hang both
        // sides.
        while (in && std::fscanf(in, "%zu %c %lf %d %zu", &index, &what, &secs, &agrees, &bytes) == 5)
            if (index < runs.size()) outcome[index] = what, seconds[index] = secs, agreed[index] = agrees, replayBytes[index] = bytes;
        if (in) std::fclose(in);
    }
    bool workersOk = true;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A worker killed by a signal or leaving with a nonzero status fails the table, even if
        // its lines were all received.
        workersOk &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    bool ok = workersOk;
    std::printf("%-8s %6s %6s %6s %10s %8s %12s %9s %13s\n", "mode", "runs", "wins", "losses", "unfinished", "won %",
                "mean seconds", "verified", "replay bytes");
    for (auto mode : modeList) {
        int total = 0, wins = 0, losses = 0, unfinished = 0, verified = 0;
        double sum = 0.0, bytes = 0.0;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].Mode != mode) continue;
            ++total;
            // The mean covers losses and unfinished runs too, and a run without a result adds 0
            // seconds.
            sum += seconds[i];
            verified += agreed[i];
            bytes += static_cast<double>(replayBytes[i]);
            if (outcome[i] == 'w') ++wins;
            else if (outcome[i] == 'l') ++losses;
            else ++unfinished;  // a worker that died leaves '?'
            if (verbose && outcome[i] != 'w')
                std::fprintf(stderr, "%s level %d seed %llu: %s after %.1f s\n", ModeName(mode), runs[i].Level,
                             static_cast<unsigned long long>(runs[i].Seed), outcome[i] == 'l' ? "lost" : "unfinished",
                             seconds[i]);
        }
        // The test avoids dividing by zero. With the default minimum of 0.99, 650 runs need 644
        // wins: 643 give 0.9892 and 644 give 0.9908.
        const double share = total ? double(wins) / total : 0.0;
        std::printf("%-8s %6d %6d %6d %10d %7.1f%% %12.1f %9d %13.0f\n", ModeName(mode), total, wins, losses, unfinished,
                    100.0 * share, total ? sum / total : 0.0, verified, total ? bytes / total : 0.0);
        // Losses are tolerated down to the minimum share, but a single unfinished or unverified
        // run fails the row. A failed row stays failed whatever later rows show.
        ok &= unfinished == 0 && share >= minWin && verified == total;
    }
    return ok ? 0 : 1;
}
