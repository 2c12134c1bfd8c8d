// Cost of writing and reading a save-sized document: the game writes the whole document after
// every change, so this is paid on each coin, level and achievement.
#include "engine/json/JsonUtils.h"

#include <benchmark/benchmark.h>

namespace {

// SampleProfile fills this by position, so the order Level, Time, Score matters: {12, 9000, 80000}
// is level 12, time 9000, score 80000.
struct ModeConfig {
    int Level = 0;
    int Time = 0;
    int Score = 0;
};
CAPSA_JSON_RECORD(ModeConfig, Level, Time, Score)

struct AchievementSave {
    std::optional<std::string> Key;
    int Value = 0;
    bool IsEnd = false;
};
CAPSA_JSON_RECORD(AchievementSave, Key, Value, IsEnd)

struct Profile {
    int Id = 0;
    std::optional<std::string> FbId;
    std::optional<std::string> Username;
    bool IsChallenge = true;
    ModeConfig ModeEasy, ModeNormal, ModeHard;
    std::vector<int> Skins;
    std::vector<AchievementSave> AchievementList;
};
CAPSA_JSON_RECORD(Profile, Id, FbId, Username, IsChallenge, ModeEasy, ModeNormal, ModeHard, Skins, AchievementList)

Profile SampleProfile(int achievements) {
    // The optional texts are set so that they are written as real strings, and the achievement
    // count alone scales the document. Every second entry, starting with the first, has IsEnd set.
    Profile p;
    p.FbId = "1234567890";
    p.Username = "Player One";
    p.ModeEasy = {131, 98765, 1234567};
    p.ModeNormal = {60, 40000, 500000};
    p.ModeHard = {12, 9000, 80000};
    p.Skins = {0, 1, 2, 3, 4};
    for (int i = 0; i < achievements; ++i) p.AchievementList.push_back({"achievement_" + std::to_string(i), i, i % 2 == 0});
    return p;
}

void BM_ExportSave(benchmark::State& state) {
    const Profile p = SampleProfile(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        // The profile is built once outside the loop; each pass pays for a whole export, including
        // the new string.
        auto text = JsonUtils::ExportDataString(p);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
// The arguments are achievement counts: a small save and one fifty times as long in its list.
BENCHMARK(BM_ExportSave)->Arg(20)->Arg(1000);

void BM_ParseSave(benchmark::State& state) {
    // The text is made before timing starts, so only parsing is measured.
    const std::string text = JsonUtils::ExportDataString(SampleProfile(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto parsed = JsonUtils::ParserDataFromJsonString<Profile>(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    // Input size times iterations lets the library report throughput in bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSave)->Arg(20)->Arg(1000);

}  // namespace
