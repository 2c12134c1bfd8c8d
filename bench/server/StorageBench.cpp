// capsa-storage-bench: acknowledged writes through Storage against one or more database
// addresses in one run (a SQLite file and a PostgreSQL URL side by side), as the hub
// makes them: rank uploads and chat lines from many players, at most --window waiting.
// Prints writes/s and the ack latency (p50, p99) per address, rounds interleaved; exits 1
// when any write failed.
#include "server/storage/Storage.h"
#include "server/game/Validation.h"

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

using namespace capsa::server;
using Clock = std::chrono::steady_clock;

namespace {

// PerSecond counts writes issued, failed ones included, while the percentiles cover writes whose
// callback ran. Failed adds up refusals and negative answers.
struct Figures {
    double PerSecond = 0;
    double P50Ms = 0, P99Ms = 0;
    size_t Failed = 0;
};

// The calling thread issues the writes and the done callbacks report back, with m guarding
// inFlight, failed and latencies. The callbacks refer to locals of this function, so it must not
// return while a write is still waiting.
Figures Run(const std::string& address, int writes, int window, int players, int chatEvery) {
    Storage store(address);
    std::mutex m;
    std::condition_variable cv;
    int inFlight = 0;
    size_t failed = 0;
    std::vector<double> latencies;
    latencies.reserve(static_cast<size_t>(writes));
    const auto start = Clock::now();
    for (int i = 0; i < writes; ++i) {
        {
            std::unique_lock lk(m);
            // With a window of 64, the 65th write waits here until one of the earlier ones is
            // answered.
            cv.wait(lk, [&] { return inFlight < window; });
            ++inFlight;
        }
        const auto sent = Clock::now();
        // sent is copied because each write needs its own start time after the loop body has
        // ended; the rest is shared by reference.
        auto done = [&, sent](bool ok) {
            std::lock_guard lk(m);
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            if (!ok) ++failed;
            --inFlight;
            // Notifying under the lock keeps the last waiter from returning and destroying cv
            // while this call still uses it.
            cv.notify_all();
        };
        const std::string id = "bench-" + std::to_string(i % players);
        // Testing chatEvery first avoids a division by zero when chat is off. With 10, writes 0,
        // 10, 20 and so on are chat lines and the others are rank uploads.
        bool queued = chatEvery > 0 && i % chatEvery == 0
                          ? store.AddChat(Json{{"FbId", id}, {"Message", "line " + std::to_string(i)}}, done)
                          : store.PutRank(*SanitizePlayerData(Json{{"FbId", id},
                                                                   {"OneId", "one-" + id},
                                                                   {"IsChallenge", true},
                                                                   {"ModeEasy", {{"Level", i % 50}, {"Time", i}}}}),
                                          done);
        // A refused write gives its slot back here, or the final wait would not end. This relies
        // on done not being called for it, since inFlight would otherwise drop twice.
        if (!queued) {
            std::lock_guard lk(m);
            --inFlight;
            ++failed;
        }
    }
    {
        std::unique_lock lk(m);
        // Once this reaches zero every accepted write has been answered, so the figures below can
        // be read without the lock.
        cv.wait(lk, [&] { return inFlight == 0; });
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    // The index is rounded down: for 5000 sorted latencies, 0.99 * 4999 = 4949.01 picks element
    // 4949.
    auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
    return {writes / seconds, at(0.5), at(0.99), failed};
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"capsa-storage-bench: acknowledged storage writes per second, side by side"};
    std::vector<std::string> addresses;
    int writes = 5000, window = 64, players = 1000, chatEvery = 10, rounds = 2;
    app.add_option("--db", addresses, "Database addresses (SQLite paths, postgresql:// URLs); repeat to compare")->required();
    app.add_option("--writes", writes, "Writes per measurement")->capture_default_str()->check(CLI::Range(1, 10000000));
    app.add_option("--window", window, "Writes waiting for their answer at most")->capture_default_str()->check(CLI::Range(1, 4096));
    app.add_option("--players", players, "Distinct player ids")->capture_default_str()->check(CLI::Range(1, 10000000));
    app.add_option("--chat-every", chatEvery, "Every Nth write is a chat line (0: none)")->capture_default_str();
    app.add_option("--rounds", rounds, "Rounds; each measures every address once, in turn")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    spdlog::set_level(spdlog::level::warn);
    size_t failed = 0;
    // Taking the addresses in turn spreads a slow spell of the machine over them instead of
    // charging it to one.
    for (int r = 1; r <= rounds; ++r) {
        for (const auto& address : addresses) {
            Figures f = Run(address, writes, window, players, chatEvery);
            std::printf("round %d  %-60s  %8.0f writes/s  p50 %.2f ms  p99 %.2f ms  failed %zu\n", r,
                        MaskedAddress(address).c_str(), f.PerSecond, f.P50Ms, f.P99Ms, f.Failed);
            std::fflush(stdout);
            failed += f.Failed;
        }
    }
    return failed == 0 ? 0 : 1;   // a refused or failed write is a fault here
}
