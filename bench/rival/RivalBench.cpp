// Races the rival's four strengths against each other and against a steady average player on
// seeded bottles of 10, 20, 30 and 40 viruses, both sides on the same bottle and capsules, and
// prints who wins how often and how fast each clears. The race has no attacks, so each side's
// game is the same whoever it races: every side plays each bottle once and a race is decided by
// whose game ends first (cleared: that side wins; topped out: the other wins; both at the same
// step, or neither within the time limit: a draw, half a win each).
//
//   bench_rival [--bottles N] [--threads N] [--minutes M]
// Exits 1 when a strength beats the one below less than 65 % of the time, or the beginner
// does not lose to the average player.
#include "rules/Levels.h"
#include "rules/Rival.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Rules::Rival;
using Rules::Strength;


// The steady average player: a casual player on a phone. 0.8 s to see where a capsule goes
// (about a choice reaction time with a look at the board), a tap every 0.2 s on the move and
// turn buttons (five a second, a relaxed tapping pace), Down held 0.2 s after the last move, at
// the on-screen button's repeat (ten a second), and one capsule in ten put a little worse than
// it could. No look at the preview, and the same pace all game long.
constexpr Rival::Limits Average{192, 0, 48, 48, 24, false, 100, 3};

struct Side {
    const char* Name;
    Strength Label;
    Rival::Limits Limits;
};

struct Game {
    Rules::Outcome Result = Rules::Outcome::Unfinished;
    int64_t Steps = 0;
};

Game Play(const Side& side, const Rules::SessionConfig& bottle, uint32_t luck, int64_t limit) {
    Rival r(side.Label, side.Limits, bottle, luck);
    while (!r.Ended() && r.Board().StepNumber() < limit) r.Advance();
    const Rules::Phase p = r.Board().CurrentPhase();
    return {p == Rules::Phase::Won ? Rules::Outcome::Won : p == Rules::Phase::Lost ? Rules::Outcome::Lost : Rules::Outcome::Unfinished,
            r.Board().StepNumber()};
}

// 2 when `a` wins the race, 0 when it loses, 1 for a draw.
int Race(const Game& a, const Game& b) {
    auto ends = [](const Game& g) { return g.Result != Rules::Outcome::Unfinished; };
    if (!ends(a) && !ends(b)) return 1;
    if (ends(a) && (!ends(b) || a.Steps < b.Steps)) return a.Result == Rules::Outcome::Won ? 2 : 0;
    if (ends(b) && (!ends(a) || b.Steps < a.Steps)) return b.Result == Rules::Outcome::Won ? 0 : 2;
    // Both end at the same step.
    if (a.Result == b.Result) return 1;
    return a.Result == Rules::Outcome::Won ? 2 : 0;
}

int Flag(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int bottles = Flag(argc, argv, "--bottles", 200);
    const int threads = Flag(argc, argv, "--threads", 6);
    const int64_t limit = int64_t{Flag(argc, argv, "--minutes", 20)} * 60 * Rules::StepsPerSecond;
    const std::array<int, 4> counts{10, 20, 30, 40};

    std::vector<Side> sides;
    for (int s = 0; s < Rules::StrengthCount; ++s) {
        const auto st = static_cast<Strength>(s);
        sides.push_back({Rules::StrengthName(st).data(), st, Rival::LimitsOf(st)});
    }
    sides.push_back({"average", Strength::Casual, Average});
    const size_t n = sides.size();

    // games[count][bottle][side]
    std::vector<Game> games(counts.size() * static_cast<size_t>(bottles) * n);
    auto at = [&](size_t c, size_t b, size_t s) -> Game& { return games[(c * static_cast<size_t>(bottles) + b) * n + s]; };
    std::atomic<size_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t job; (job = next++) < games.size();) {
                const size_t s = job % n, b = job / n % static_cast<size_t>(bottles), c = job / n / static_cast<size_t>(bottles);
                const uint32_t seed = 1000003u * static_cast<uint32_t>(counts[c]) + static_cast<uint32_t>(b) + 1;
                // Each side its own luck, the same for a side and bottle in every run.
                at(c, b, s) = Play(sides[s], Rules::RaceBottle(seed, counts[c]), seed * 7919u + static_cast<uint32_t>(s), limit);
            }
        });
    for (auto& th : pool) th.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("%d bottles per virus count, Challenge speed; a draw counts half. Row's wins %% against column.\n\n", bottles);
    std::vector<double> overall(n * n, 0.0);
    for (size_t c = 0; c <= counts.size(); ++c) {
        const bool all = c == counts.size();
        if (all) std::printf("all %zu bottles\n", counts.size() * static_cast<size_t>(bottles));
        else std::printf("%d viruses\n", counts[c]);
        std::printf("%-10s", "");
        for (const Side& s : sides) std::printf("%10s", s.Name);
        std::printf("   mean clear   topped out   unfinished\n");
        for (size_t a = 0; a < n; ++a) {
            std::printf("%-10s", sides[a].Name);
            for (size_t b = 0; b < n; ++b) {
                if (a == b) {
                    std::printf("%10s", "-");
                    continue;
                }
                double points = 0;
                if (all) points = overall[a * n + b];
                else {
                    for (size_t k = 0; k < static_cast<size_t>(bottles); ++k) points += Race(at(c, k, a), at(c, k, b));
                    overall[a * n + b] += points;
                }
                const double races = static_cast<double>(bottles) * (all ? static_cast<double>(counts.size()) : 1.0);
                std::printf("%9.1f%%", 100.0 * points / (2.0 * races));
            }
            int64_t clearSteps = 0;
            int cleared = 0, lost = 0, open = 0;
            for (size_t cc = all ? 0 : c; cc < (all ? counts.size() : c + 1); ++cc)
                for (size_t k = 0; k < static_cast<size_t>(bottles); ++k) {
                    const Game& g = at(cc, k, a);
                    if (g.Result == Rules::Outcome::Won) {
                        clearSteps += g.Steps;
                        ++cleared;
                    } else if (g.Result == Rules::Outcome::Lost) ++lost;
                    else ++open;
                }
            std::printf("%11.1f s %12d %12d\n", cleared ? static_cast<double>(clearSteps) / cleared / Rules::StepsPerSecond : 0.0,
                        lost, open);
        }
        std::printf("\n");
    }

    bool holds = true;
    const double races = static_cast<double>(counts.size()) * bottles;
    for (size_t s = 1; s < Rules::StrengthCount; ++s) {
        const double rate = overall[s * n + (s - 1)] / (2.0 * races);
        std::printf("%s beats %s: %.1f %%%s\n", sides[s].Name, sides[s - 1].Name, 100.0 * rate, rate >= 0.65 ? "" : "  (below 65 %)");
        holds = holds && rate >= 0.65;
    }
    const double beginner = overall[0 * n + (n - 1)] / (2.0 * races);
    std::printf("beginner against the average player: %.1f %%%s\n", 100.0 * beginner, beginner < 0.5 ? " (loses)" : "  (does not lose)");
    holds = holds && beginner < 0.5;
    std::printf("%zu games in %.1f s on %d threads\n", games.size(), seconds, threads);
    return holds ? 0 : 1;
}
