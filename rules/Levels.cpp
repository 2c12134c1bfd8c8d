/*
 * Holds the table of single-play levels and checks a claimed win against it. SingleLevel finds a
 * level's virus count and free rows, and VerifyLevelWin compares a replay's header with that row
 * before VerifyReplay plays its inputs. RaceBottle stands apart and configures Challenge bottles
 * by virus count.
 */
#include "rules/Levels.h"

#include "rules/Rules.h"

#include <string>

namespace Rules {
namespace {

// Levels first..last deal level + Offset viruses (or Fixed ones).
struct Band {
    int32_t First, Last, Offset, Fixed, SpaceTop;
};

// The bands run from 1 to 130 without gap or overlap, so at most one matches. A Fixed of 0 means
// the Offset counts: level 20 deals 20 + 1 = 21 viruses, level 57 its fixed 59.
constexpr Band Bands[] = {
    {1, 1, 0, 2, 7},      {2, 3, 1, 0, 6},       {4, 4, 0, 6, 7},        {5, 5, 0, 6, 6},
    {6, 7, 0, 8, 6},      {8, 10, 1, 0, 6},      {11, 18, 1, 0, 7},      {19, 27, 1, 0, 6},
    {28, 40, 1, 0, 5},    {41, 49, 1, 0, 4},     {50, 56, 1, 0, 3},      {57, 57, 0, 59, 3},
    {58, 58, 0, 61, 3},   {59, 59, 0, 63, 3},    {60, 78, 5, 0, 3},      {79, 89, 6, 0, 3},
    {90, 100, 0, 95, 3},  {101, 111, 0, 100, 3}, {112, 122, 0, 102, 3},  {123, 130, 0, 104, 3},
};

}  // namespace

SessionConfig RaceBottle(uint32_t seed, int32_t viruses) {
    SessionConfig c;
    c.Seed = seed;
    c.Difficulty = Mode::Challenge;
    c.Viruses = viruses;
    // For example 4 viruses give 4, 28 give 6, 41 give 5 and 42 give 4 again.
    c.SpaceTop = viruses >= 5 && viruses <= 28 ? 6 : viruses >= 29 && viruses <= 41 ? 5 : 4;
    return c;
}

std::optional<LevelRow> SingleLevel(int32_t level) {
    for (const Band& b : Bands)
        if (level >= b.First && level <= b.Last) return LevelRow{level, b.Fixed ? b.Fixed : level + b.Offset, b.SpaceTop};
    return std::nullopt;
}

Verdict VerifyLevelWin(const Replay& r) {
    auto invalid = [](std::string why) {
        Verdict v;
        v.Why = std::move(why);
        return v;
    };
    if (r.RulesVersion != Version) return invalid("made with rules " + std::to_string(r.RulesVersion));
    if (r.Difficulty == Mode::Challenge) return invalid("not a single-play game");
    const auto row = SingleLevel(r.Level);
    if (!row) return invalid("no level " + std::to_string(r.Level));
    // VerifyReplay only proves that the inputs fit the bottle the replay names; this ties that
    // bottle to the level.
    if (r.Viruses != row->Viruses || r.SpaceTop != row->SpaceTop)
        return invalid("not level " + std::to_string(r.Level) + "'s bottle (" + std::to_string(r.Viruses) + " viruses)");
    if (r.Result != Outcome::Won) return invalid("not a win: it claims " + std::string(OutcomeName(r.Result)));
    return VerifyReplay(r);
}

}  // namespace Rules
