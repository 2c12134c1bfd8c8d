// What a match's re-play costs: a side's recorded inputs played through the rules, as the
// server does before it accepts a win. The games are the rules bot's (long, many clears) and a
// brisk random player's (many inputs); each reports its length, inputs and replay bytes.
#include "bench/rules/ThreeMinuteMatch.h"
#include "rules/Bot.h"
#include "rules/Replay.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A match side of about three minutes: the bot plays seeded bottles of 50 viruses (a room's
// largest) until one lasts that long, or the longest of them.
Rules::Replay BotMatch() {
    Rules::Replay longest;
    for (uint32_t seed = 1; seed < 40; ++seed) {
        Rules::SessionConfig config;
        config.Seed = seed;
        config.Difficulty = Rules::Mode::Challenge;
        config.Viruses = 50;
        config.SpaceTop = 4;
        Rules::Recorder rec(config, 0);
        Rules::Bot().Play(rec, int64_t{Rules::StepsPerSecond} * 180);
        Rules::Replay r = rec.Finish();
        if (r.EndStep > longest.EndStep) longest = r;
        if (longest.EndStep >= int64_t{Rules::StepsPerSecond} * 180) break;
    }
    return longest;
}

// Three minutes at five presses a second, whatever they do.
Rules::Replay RandomMatch() {
    Rules::SessionConfig config;
    config.Seed = 77;
    config.Difficulty = Rules::Mode::Challenge;
    config.Viruses = 50;
    config.SpaceTop = 4;
    Rules::Recorder rec(config, 0);
    Rules::DrawStream hands(5, 5);
    int64_t next = 20;
    while (rec.Game().StepNumber() < int64_t{Rules::StepsPerSecond} * 180 && !rec.Game().Ended()) {
        if (rec.Game().StepNumber() >= next) {
            rec.Apply(static_cast<Rules::Input>(hands.Below(4)));
            next += 24 + hands.Below(48);
        }
        rec.Advance();
    }
    return rec.Finish();
}

// The same inputs as the client streams them: a Socket.IO text event per quarter second,
// `42["input.games",{"room":"...","inputs":[[step,input],...]}]`, with a room string of usual length.
double StreamBytes(const Rules::Replay& match) {
    const std::string head = R"(42["input.games",{"room":"r_1234567890123456_20_1_2_123456","inputs":[)";
    double bytes = 0;
    size_t i = 0;
    while (i < match.Inputs.size()) {
        const int64_t end = (match.Inputs[i].Step / 60 + 1) * 60;
        std::string frame = head;
        for (bool first = true; i < match.Inputs.size() && match.Inputs[i].Step < end; ++i, first = false)
            frame += (first ? "[" : ",[") + std::to_string(match.Inputs[i].Step) + "," +
                     std::to_string(static_cast<int>(match.Inputs[i].What)) + "]";
        frame += "]}]";
        bytes += static_cast<double>(frame.size());
    }
    return bytes;
}

void Replay(benchmark::State& state, const Rules::Replay& match) {
    for (auto _ : state) {
        const Rules::Verdict v = Rules::VerifyReplay(match);
        benchmark::DoNotOptimize(v.Score);
        if (!v.Valid) state.SkipWithError(v.Why.c_str());
    }
    const double seconds = static_cast<double>(match.EndStep) / Rules::StepsPerSecond;
    const double bytes = static_cast<double>(Rules::EncodeReplay(match).size());
    state.counters["match_s"] = seconds;
    state.counters["inputs"] = static_cast<double>(match.Inputs.size());
    state.counters["replay_bytes"] = bytes;
    state.counters["file_B_per_s"] = bytes / seconds;
    state.counters["stream_B_per_s"] = StreamBytes(match) / seconds;
    state.counters["won"] = match.Result == Rules::Outcome::Won;
}

void BM_ReplayThreeMinuteMatchBothSides(benchmark::State& state) {
    static const BenchMatch::Sides match = BenchMatch::ThreeMinuteMatch();
    for (auto _ : state) {
        const Rules::Verdict a = Rules::VerifyReplay(match.Loser);
        const Rules::Verdict b = Rules::VerifyReplay(match.Winner);
        benchmark::DoNotOptimize(a.Score + b.Score);
        if (!a.Valid || !b.Valid) state.SkipWithError((a.Why + b.Why).c_str());
    }
    const double seconds = static_cast<double>(match.Loser.EndStep) / Rules::StepsPerSecond;
    state.counters["match_s"] = seconds;
    state.counters["winner_s"] = static_cast<double>(match.Winner.EndStep) / Rules::StepsPerSecond;
    state.counters["inputs_both"] = static_cast<double>(match.Loser.Inputs.size() + match.Winner.Inputs.size());
    state.counters["loser_bytes"] = static_cast<double>(Rules::EncodeReplay(match.Loser).size());
    state.counters["winner_bytes"] = static_cast<double>(Rules::EncodeReplay(match.Winner).size());
    state.counters["loser_stream_B_per_s"] = StreamBytes(match.Loser) / seconds;
    state.counters["winner_stream_B_per_s"] = StreamBytes(match.Winner) / seconds;
    state.counters["loser_lost"] = match.Loser.Result == Rules::Outcome::Lost;
}
BENCHMARK(BM_ReplayThreeMinuteMatchBothSides)->Unit(benchmark::kMillisecond);

void BM_ReplayBotMatch(benchmark::State& state) {
    static const Rules::Replay match = BotMatch();
    Replay(state, match);
}
BENCHMARK(BM_ReplayBotMatch)->Unit(benchmark::kMillisecond);

void BM_ReplayRandomThreeMinutes(benchmark::State& state) {
    static const Rules::Replay match = RandomMatch();
    Replay(state, match);
}
BENCHMARK(BM_ReplayRandomThreeMinutes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
