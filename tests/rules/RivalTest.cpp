#include "rules/Levels.h"
#include "rules/Replay.h"
#include "rules/Rival.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

namespace {

using Rules::Rival;
using Rules::Strength;

// A room's bottle as online play deals it.
Rules::SessionConfig Bottle(uint32_t seed, int viruses) { return Rules::RaceBottle(seed, viruses); }

constexpr int64_t TenMinutes = int64_t{Rules::StepsPerSecond} * 600;

Rival Played(Rival r, int64_t limit = TenMinutes) {
    while (!r.Ended() && r.Board().StepNumber() < limit) r.Advance();
    return r;
}

constexpr std::array<Strength, 4> All{Strength::Beginner, Strength::Casual, Strength::Skilled, Strength::Expert};

TEST(Rival, StrengthNamesRoundTripInAnyCaseAndStrangersAreRefused) {
    for (const Strength s : All) {
        const std::string name(Rules::StrengthName(s));
        EXPECT_EQ(Rules::ParseStrength(name), s);
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
        EXPECT_EQ(Rules::ParseStrength(upper), s) << upper;
    }
    for (const char* bad : {"", "expertt", "exper", "hard", " expert", "beginner\n"})
        EXPECT_FALSE(Rules::ParseStrength(bad).has_value()) << '"' << bad << '"';
    EXPECT_EQ(Rules::StrengthName(static_cast<Strength>(9)), "unknown");
}

// The same bottle and luck give the same game press for press; other luck, other choices.
TEST(Rival, OneSeedAndLuckPlayOneGame) {
    for (const Strength s : {Strength::Beginner, Strength::Expert}) {
        const Rival a = Played(Rival(s, Bottle(41, 20), 7));
        const Rival b = Played(Rival(s, Bottle(41, 20), 7));
        EXPECT_EQ(a.Presses(), b.Presses());
        EXPECT_EQ(a.Board().Picture(), b.Board().Picture());
        EXPECT_EQ(a.Board().StepNumber(), b.Board().StepNumber());
        EXPECT_GT(a.Presses().size(), 200u) << "a game long enough to drift, had anything been left to chance";
    }
    // The beginner errs one capsule in four: other luck cannot play out the same game.
    const Rival a = Played(Rival(Strength::Beginner, Bottle(41, 20), 7));
    const Rival c = Played(Rival(Strength::Beginner, Bottle(41, 20), 8));
    EXPECT_NE(a.Presses(), c.Presses());
}

// What the rival pressed is a game a player could have played: the server's own checks
// accept it, one press a step, and no second holds more presses than its limits allow.
TEST(Rival, PlaysOnlyWhatAPlayerCouldAndItsGamesVerify) {
    struct Case {
        Strength Level;
        uint32_t Seed;
        int Viruses;
    };
    const Case cases[] = {{Strength::Beginner, 3, 10}, {Strength::Casual, 5, 30}, {Strength::Skilled, 8, 40},
                          {Strength::Expert, 13, 50}, {Strength::Expert, 21, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Rules::StrengthName(c.Level)) + " seed " + std::to_string(c.Seed));
        const Rival r = Played(Rival(c.Level, Bottle(c.Seed, c.Viruses), c.Seed));
        const Rules::Replay game = r.Record();
        ASSERT_FALSE(game.Inputs.empty());
        const Rules::Verdict v = Rules::VerifyReplay(game);
        EXPECT_TRUE(v.Valid) << v.Why;
        EXPECT_EQ(v.Result, game.Result);
        EXPECT_EQ(v.Steps, r.Board().StepNumber());
        EXPECT_EQ(Rules::CheckPace(game.Inputs), "");
        const Rival::Limits l = Rival::LimitsOf(c.Level);
        const int fastest = std::min(l.PressGap, l.DropGap);
        for (size_t i = 1; i < game.Inputs.size(); ++i)
            ASSERT_LT(game.Inputs[i - 1].Step, game.Inputs[i].Step) << "two presses at step " << game.Inputs[i].Step;
        // A second of play holds no more presses than its quickest gap allows.
        const int64_t most = Rules::StepsPerSecond / fastest + 1;
        for (size_t i = 0, j = 0; i < game.Inputs.size(); ++i) {
            while (game.Inputs[i].Step - game.Inputs[j].Step >= Rules::StepsPerSecond) ++j;
            ASSERT_LE(static_cast<int64_t>(i - j + 1), most) << "around step " << game.Inputs[i].Step;
        }
    }
}

// Limits no hand could keep (no thinking, a press every step) are still held to the bound the
// server applies, and to one press a step.
TEST(Rival, LimitsBeyondAHandStillKeepThePaceBound) {
    const Rival::Limits frantic{0, 0, 0, 0, 0, true, 0, 1};
    const Rival::Limits dropping{0, 0, 1, 0, 1, false, 500, 9};
    // Nonsense (negative waits, always wrong, no list to err down) gets a safe reading.
    const Rival::Limits nonsense{-100, -7, -3, -3, -3, true, 1000, 0};
    for (const Rival::Limits& l : {frantic, dropping, nonsense}) {
        const Rival r = Played(Rival(Strength::Expert, l, Bottle(77, 30), 1), int64_t{Rules::StepsPerSecond} * 120);
        const Rules::Replay game = r.Record();
        ASSERT_FALSE(game.Inputs.empty());
        EXPECT_EQ(Rules::CheckPace(game.Inputs), "");
        const Rules::Verdict v = Rules::VerifyReplay(game);
        EXPECT_TRUE(v.Valid) << v.Why;
        for (size_t i = 1; i < game.Inputs.size(); ++i) ASSERT_LT(game.Inputs[i - 1].Step, game.Inputs[i].Step);
    }
}

// Each strength clears a small table of bottles faster in all than the one below it, and the
// expert wins every one of them against the beginner.
TEST(Rival, AStrongerRivalClearsFaster) {
    const std::array<std::pair<uint32_t, int>, 4> table{{{101, 10}, {202, 20}, {303, 30}, {404, 40}}};
    std::array<int64_t, 4> total{};
    std::array<std::array<int64_t, 4>, 4> steps{};
    for (size_t s = 0; s < All.size(); ++s)
        for (size_t b = 0; b < table.size(); ++b) {
            const Rival r = Played(Rival(All[s], Bottle(table[b].first, table[b].second), table[b].first));
            // A bottle not cleared counts as the whole ten minutes.
            steps[s][b] = r.Board().CurrentPhase() == Rules::Phase::Won ? r.Board().StepNumber() : TenMinutes;
            total[s] += steps[s][b];
        }
    for (size_t s = 1; s < All.size(); ++s)
        EXPECT_LT(total[s], total[s - 1]) << Rules::StrengthName(All[s]) << " against " << Rules::StrengthName(All[s - 1]);
    for (size_t b = 0; b < table.size(); ++b) EXPECT_LT(steps[3][b], steps[0][b]) << "bottle " << table[b].first;
}

// The preview a player sees, and so all the rival may plan with: nothing for a second after a
// release, then the very capsule that comes next; nothing once the game is over.
TEST(Rival, ThePreviewShowsOnlyWhatAPlayerSees) {
    Rules::Session s(Bottle(9, 10));
    std::optional<Rules::CapsuleColours> seen;
    uint32_t capsule = std::numeric_limits<uint32_t>::max();
    int64_t releasedAt = 0;
    int checked = 0;
    auto digit = [](Rules::Colour c) { return static_cast<char>('1' + static_cast<int>(c)); };
    while (!s.Ended() && s.StepNumber() < TenMinutes) {
        if (s.CurrentPhase() == Rules::Phase::Falling && s.CapsulesLocked() != capsule) {
            capsule = s.CapsulesLocked();
            releasedAt = s.StepNumber();
            // The row the capsule comes in on, second from the top.
            const std::string picture = s.Picture();
            const std::string entry = picture.substr(picture.find('\n') + 1, static_cast<size_t>(s.Width()));
            if (seen) {
                EXPECT_EQ(entry[4], digit(seen->Head)) << picture;
                EXPECT_EQ(entry[5], digit(seen->Tail)) << picture;
                ++checked;
            }
            EXPECT_FALSE(s.PreviewColours().has_value());
            seen.reset();
        }
        if (s.CurrentPhase() == Rules::Phase::Falling) {
            if (s.StepNumber() < releasedAt + Rules::PreviewSteps - 1) {
                EXPECT_FALSE(s.PreviewColours().has_value());
            }
            if (s.StepNumber() > releasedAt + Rules::PreviewSteps) {
                ASSERT_TRUE(s.PreviewColours().has_value()) << "step " << s.StepNumber();
                seen = s.PreviewColours();
                for (const uint32_t c = s.CapsulesLocked(); s.CurrentPhase() == Rules::Phase::Falling && s.CapsulesLocked() == c;)
                    s.Apply(Rules::Input::Down);
                continue;
            }
        }
        s.Advance();
    }
    EXPECT_GE(checked, 5);
    EXPECT_TRUE(s.Ended());
    EXPECT_FALSE(s.PreviewColours().has_value());
}

// Once its game has ended the rival presses nothing and its board stays as it was.
TEST(Rival, NothingHappensAfterTheEnd) {
    Rival r = Played(Rival(Strength::Expert, Bottle(5, 5), 2));
    ASSERT_TRUE(r.Ended());
    const std::string picture = r.Board().Picture();
    const size_t presses = r.Presses().size();
    const int64_t step = r.Board().StepNumber();
    for (int i = 0; i < 1000; ++i) r.Advance();
    EXPECT_EQ(r.Board().Picture(), picture);
    EXPECT_EQ(r.Presses().size(), presses);
    EXPECT_EQ(r.Board().StepNumber(), step);
}

}  // namespace
