// A level win's replay is held to the level's own bottle and re-played to its win; every way of
// dressing up another game as a win is refused with its reason.
#include "rules/Bot.h"
#include "rules/Levels.h"
#include "rules/Rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Rules::Mode;
using Rules::Outcome;
using Rules::Replay;

Replay BotLevel(uint32_t seed, Mode mode, int level) {
    // A level outside the table gives an empty row, and the bottle then gets no viruses instead of
    // reading a missing value.
    const auto row = Rules::SingleLevel(level);
    Rules::SessionConfig config;
    config.Seed = seed;
    config.Difficulty = mode;
    config.Viruses = row ? row->Viruses : 0;
    config.SpaceTop = row ? row->SpaceTop : 0;
    Rules::Recorder rec(config, level);
    // The limit is 600 seconds of game time, so a game that is neither won nor lost still comes to
    // an end. Finish then returns whatever outcome was reached, and callers must check Result.
    Rules::Bot().Play(rec, int64_t{Rules::StepsPerSecond} * 600);
    return rec.Finish();
}

// The first won game of the bot at `level`, from seed 1 on.
Replay WonLevel(Mode mode, int level) {
    // Tries seeds 1 to 49 and stops at the first win, so a caller gets the same game each time as
    // long as the bot plays alike.
    for (uint32_t seed = 1; seed < 50; ++seed)
        if (Replay r = BotLevel(seed, mode, level); r.Result == Outcome::Won) return r;
    // googletest's ASSERT macros cannot be used in a function that returns a value, so the failure
    // is only recorded and the caller goes on with a default Replay.
    ADD_FAILURE() << "the bot won no game of level " << level;
    return {};
}

TEST(Levels, TableCoversOneToOneHundredThirtyOnly) {
    EXPECT_FALSE(Rules::SingleLevel(0));
    EXPECT_FALSE(Rules::SingleLevel(131));
    EXPECT_FALSE(Rules::SingleLevel(-1));
    EXPECT_EQ(Rules::SingleLevel(1), (Rules::LevelRow{1, 2, 7}));
    EXPECT_EQ(Rules::SingleLevel(130), (Rules::LevelRow{130, 104, 3}));
    for (int level = 1; level <= Rules::LevelCount; ++level) {
        const auto row = Rules::SingleLevel(level);
        ASSERT_TRUE(row) << level;
        // A row may ask for at most ten viruses per band row left below SpaceTop. Level 130, with
        // 104 viruses and SpaceTop 3, thus needs at least 11 such rows.
        EXPECT_LE(row->Viruses, 10 * (Rules::Session::BandRows - row->SpaceTop)) << "level " << level;
    }
}

TEST(Levels, ARealWinOfEachDifficultyIsVerified) {
    for (const Mode mode : {Mode::Easy, Mode::Normal, Mode::Hard}) {
        const Replay r = WonLevel(mode, 3);
        const Rules::Verdict v = Rules::VerifyLevelWin(r);
        EXPECT_TRUE(v.Valid) << v.Why;
        EXPECT_EQ(v.Result, Outcome::Won);
        EXPECT_EQ(v.Score, r.Score);
        // And through its bytes, as the server gets it.
        auto decoded = Rules::DecodeReplay(Rules::EncodeReplay(r));
        // Must be an ASSERT: std::get on the other alternative would throw.
        ASSERT_TRUE(std::holds_alternative<Replay>(decoded));
        EXPECT_TRUE(Rules::VerifyLevelWin(std::get<Replay>(decoded)).Valid);
    }
}

TEST(Levels, ForgedWinsAreRefusedWithTheirReason) {
    const Replay won = WonLevel(Mode::Normal, 2);
    // Forge is a plain function pointer, so the lambdas in the table must capture nothing; all
    // they change is the replay handed to them.
    struct Case {
        const char* Name;
        void (*Forge)(Replay&);
        const char* Why;
    };
    const Case cases[] = {
        {"a higher level with the same easy bottle", [](Replay& r) { r.Level = 130; }, "not level 130's bottle"},
        {"the right level's virus count, inputs of a smaller bottle",
         [](Replay& r) {
             // Level, virus count and space change together, so that the header describes the
             // level it claims and only the recorded inputs belong to a smaller bottle.
             r.Level = 60;
             r.Viruses = 65;
             r.SpaceTop = 3;
         },
         ""},
        {"no such level", [](Replay& r) { r.Level = 131; }, "no level 131"},
        {"level zero", [](Replay& r) { r.Level = 0; }, "no level 0"},
        {"an online game", [](Replay& r) { r.Difficulty = Mode::Challenge; }, "not a single-play game"},
        {"another seed", [](Replay& r) { r.Seed ^= 0x5A5A5A5Au; }, ""},
        {"a loss claimed as a win's", [](Replay& r) { r.Result = Outcome::Lost; }, "not a win"},
        {"a higher score", [](Replay& r) { r.Score += 1000; }, "claims a score"},
        {"an end before the win", [](Replay& r) { r.EndStep -= 1; }, ""},
        {"its last inputs cut", [](Replay& r) { r.Inputs.resize(r.Inputs.size() / 2); }, ""},
        {"other rules", [](Replay& r) { r.RulesVersion = Rules::Version + 1; }, "made with rules"},
    };
    for (const Case& c : cases) {
        // Every case starts from a new copy, so forgeries do not add up and each refusal has one
        // cause.
        Replay forged = won;
        c.Forge(forged);
        const Rules::Verdict v = Rules::VerifyLevelWin(forged);
        EXPECT_FALSE(v.Valid) << c.Name;
        EXPECT_FALSE(v.Why.empty()) << c.Name;
        EXPECT_NE(v.Why.find(c.Why), std::string::npos) << c.Name << ": " << v.Why;
    }
    // The untouched win must still pass, which shows that the refusals above come from the
    // forgeries and not from the game they were made from.
    EXPECT_TRUE(Rules::VerifyLevelWin(won).Valid);
}

}  // namespace
