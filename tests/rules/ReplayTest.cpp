/*
 * Records whole games, turns them into bytes and back, and has the verifier re-play them to
 * confirm the result, score and end they claim. Play supplies games of random presses and the Bot
 * supplies planned ones, both through a Recorder. The forgery and damage tests change copies of
 * one good replay and look for a piece of the reason given, so the wording of those reasons is
 * under test too. Decoded and ErrorOf read the decoder's variant from its two sides, one expecting
 * a replay and the other an error.
 */
#include "rules/Bot.h"
#include "rules/Replay.h"
#include "rules/Rules.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using Rules::Input;
using Rules::Mode;
using Rules::Outcome;
using Rules::Replay;

// A player at a brisk human pace: a press every 16 to 80 steps (about five a second), moves and
// turns more than drops, and a game left after `maxSeconds` unfinished.
Replay Play(uint32_t seed, Mode mode, int level, int viruses, int spaceTop, int maxSeconds = 600) {
    Rules::SessionConfig config;
    config.Seed = seed;
    config.Difficulty = mode;
    config.Viruses = viruses;
    config.SpaceTop = spaceTop;
    Rules::Recorder rec(config, level);
    // The presses come from a stream of their own seeded with the game's seed, so the same
    // arguments give the same game and a failing seed can be played again.
    Rules::DrawStream hands(seed, 7);
    // Below(65) gives 0 to 64, hence the 16 to 80 steps between presses.
    int64_t nextPress = 16 + hands.Below(65);
    // Widened before the multiplication, so the product is worked out in 64 bits.
    const int64_t last = int64_t{maxSeconds} * Rules::StepsPerSecond;
    while (!rec.Game().Ended() && rec.Game().StepNumber() < last) {
        if (rec.Game().StepNumber() >= nextPress) {
            // Of ten equal rolls, 0 to 2 press left, 3 to 5 right, 6 and 7 turn, 8 and 9 go down.
            const int roll = hands.Below(10);
            rec.Apply(roll < 3 ? Input::Left : roll < 6 ? Input::Right : roll < 8 ? Input::RotateCw : Input::Down);
            // Counted from the current step and at least 16 ahead, so two presses never share a
            // step.
            nextPress = rec.Game().StepNumber() + 16 + hands.Below(65);
        }
        // Runs in every pass, with or without a press; it moves the step number on towards the
        // limit that ends the loop.
        rec.Advance();
    }
    return rec.Finish();
}

// For bytes that should decode. An error is reported with its reason, and a default Replay is
// returned so that the caller can go on to its own checks.
Replay Decoded(const std::string& bytes) {
    auto r = Rules::DecodeReplay(bytes);
    if (auto* e = std::get_if<Rules::ReplayError>(&r)) ADD_FAILURE() << e->Why;
    return std::holds_alternative<Replay>(r) ? std::get<Replay>(r) : Replay{};
}
// For bytes that should be refused. An empty result means that the decoder accepted them.
std::string ErrorOf(const std::string& bytes) {
    auto r = Rules::DecodeReplay(bytes);
    return std::holds_alternative<Rules::ReplayError>(r) ? std::get<Rules::ReplayError>(r).Why : std::string();
}

// The verifier re-plays each recorded game to the result and score the game itself reached,
// across the difficulties and many seeds; and the files stay small.
TEST(Replay, VerifyAgreesWithTheGamesOwnResultOnAHundredGamesOfEachDifficulty) {
    for (const Mode mode : {Mode::Easy, Mode::Normal, Mode::Hard, Mode::Challenge}) {
        int won = 0, lost = 0;
        size_t largest = 0, bytesAll = 0;
        int64_t stepsAll = 0;
        // The seed also picks the virus count: seed 5 gives 0, seed 6 gives 1, seed 7 gives 9, and
        // the most is 41, at seeds 39 and 79. Multiplying the seed by a large odd number wraps
        // around in 32 bits and keeps the hundred game seeds distinct.
        for (uint32_t seed = 1; seed <= 100; ++seed) {
            // Random presses seldom clear a bottle: a few bottles are empty (won at the first
            // lock) or nearly so.
            const int viruses = seed % 5 == 0 ? 0 : seed % 5 == 1 ? 1 : static_cast<int>(seed % 40) + 2;
            const Replay played = Play(seed * 2654435761u, mode, mode == Mode::Challenge ? 0 : 1, viruses, 6);
            const std::string bytes = Rules::EncodeReplay(played);
            largest = std::max(largest, bytes.size());
            bytesAll += bytes.size();
            stepsAll += played.EndStep;
            const Replay back = Decoded(bytes);
            // The round trip is checked first, so that the verdict below is known to be about the
            // game that was played.
            ASSERT_EQ(back, played) << "seed " << seed;
            const Rules::Verdict v = Rules::VerifyReplay(back);
            ASSERT_TRUE(v.Valid) << "seed " << seed << ": " << v.Why;
            EXPECT_EQ(v.Result, played.Result);
            EXPECT_EQ(v.Score, played.Score);
            won += played.Result == Outcome::Won;
            lost += played.Result == Outcome::Lost;
        }
        // Both outcomes must occur in each mode, or the agreement above would have been shown for
        // one kind of ending only. Games that ran out of time count as neither.
        EXPECT_GT(won, 0) << static_cast<int>(mode);
        EXPECT_GT(lost, 0) << static_cast<int>(mode);
        EXPECT_LT(largest, 8192u) << "a game is a few KB at most";
        // Steps divided by StepsPerSecond are seconds, hence the factor in the last figure. It is
        // printed for information and not checked.
        std::printf("mode %d: %d won, %d lost, largest replay %zu bytes, %.1f bytes per second of play\n",
                    static_cast<int>(mode), won, lost, largest,
                    static_cast<double>(bytesAll) * Rules::StepsPerSecond / static_cast<double>(stepsAll));
    }
}

TEST(Replay, AForgedResultOrScoreOrEndIsRefused) {
    Replay lost = Play(11, Mode::Normal, 12, 13, 7);
    // The forgeries are worded against a lost game, so there is no point in going on with any
    // other.
    ASSERT_EQ(lost.Result, Outcome::Lost);
    struct Case {
        const char* name;
        void (*forge)(Replay&);
        const char* why;   // a piece of the reason
    };
    // Swapping the first two inputs is sure to break the order, because Play leaves at least 16
    // steps between presses.
    const Case cases[] = {
        {"claims a win", [](Replay& r) { r.Result = Outcome::Won; }, "claims won, its inputs give lost"},
        {"claims more score", [](Replay& r) { r.Score += 500; }, "claims a score"},
        {"claims a longer game", [](Replay& r) { r.EndStep += 1000; }, "claims to end"},
        {"an input after the end", [](Replay& r) { r.Inputs.push_back({r.EndStep + 5, Input::Left}); }, "after the end"},
        {"an input during placement",
         [](Replay& r) { r.Inputs.insert(r.Inputs.begin(), Rules::TimedInput{0, Input::Left}); }, "changes nothing"},
        {"inputs out of order", [](Replay& r) { std::swap(r.Inputs[0], r.Inputs[1]); }, "out of order"},
        {"another rules version", [](Replay& r) { r.RulesVersion = Rules::Version + 1; }, "rules"},
        {"presses faster than a hand", [](Replay& r) {
             // The step is copied before anything is inserted, since inserting moves the elements.
             // The new presses share the step of the one already there, so the order stays valid
             // and that step alone holds one press more than a second allows.
             const int64_t at = r.Inputs[3].Step;
             for (int i = 0; i < Rules::MaxPressesPerSecond; ++i) r.Inputs.insert(r.Inputs.begin() + 3, {at, Input::Left});
         }, "faster than a player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay forged = lost;
        c.forge(forged);
        const Rules::Verdict v = Rules::VerifyReplay(forged);
        EXPECT_FALSE(v.Valid);
        // Finding the expected piece shows that the intended check refused the replay, and not
        // some other one.
        EXPECT_NE(v.Why.find(c.why), std::string::npos) << v.Why;
    }
    EXPECT_TRUE(Rules::VerifyReplay(lost).Valid);
}

TEST(Replay, ADamagedOrHostileFileGetsAClearError) {
    const std::string good = Rules::EncodeReplay(Play(5, Mode::Easy, 3, 4, 6));
    // Every cut of a good file is an error, never a replay.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(ErrorOf(good.substr(0, n)).empty()) << n;
    // Puts one byte into a copy of the good file. As the expected errors show, offset 4 holds the
    // format, 5 the rules version and 11 the difficulty.
    auto with = [&](size_t at, char byte) {
        std::string s = good;
        s[at] = byte;
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    // The header is 17 bytes long, so what is appended here is read as the number of inputs. That
    // count must be refused although no inputs follow it.
    std::string huge = good.substr(0, 17);
    huge += "\x80\x94\xeb\xdc\x03";   // 10^9 inputs
    std::string longVarint = good.substr(0, 17) + std::string(12, '\xff');
    // The last case begins as a replay does but is four bytes over the limit, so it is the size
    // that gets it refused.
    const Case cases[] = {
        {"not a replay", "PK\x03\x04 something", "not a replay"},
        {"a later format", with(4, 2), "replay format 2, this build reads format 1"},
        {"other rules", with(5, 9), "made with rules 9"},
        {"an unknown difficulty", with(11, 7), "unknown difficulty"},
        {"10^9 inputs", huge, "1000000000 inputs"},
        {"a number that never ends", longVarint, "truncated"},
        {"bytes after the end", good + "x", "after its end"},
        {"larger than any replay", "CAPR" + std::string(Rules::MaxReplayBytes, '\0'), "larger than any replay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(ErrorOf(c.bytes).find(c.why), std::string::npos) << ErrorOf(c.bytes);
    }
}

TEST(Replay, TheHeaderKeepsEveryMemberAndAnInputIsAByteOrTwo) {
    Replay r;
    r.RulesVersion = Rules::Version;
    // The largest value the seed can hold, so a lost high bit would show in the comparison.
    r.Seed = 0xFFFFFFFFu;
    r.Difficulty = Mode::Hard;
    r.Level = 130;
    r.Viruses = 104;
    r.SpaceTop = 3;
    // Covers a press at step 0, two presses in one step and a very long pause. The first three
    // take one byte each, while the pause of 299985 steps takes four.
    r.Inputs = {{0, Input::Down}, {15, Input::RotateCcw}, {15, Input::Left}, {300000, Input::Right}};
    r.EndStep = 300001;
    r.Result = Outcome::Lost;
    r.Score = 123456;
    const std::string bytes = Rules::EncodeReplay(r);
    EXPECT_EQ(Decoded(bytes), r);
    // 30 bytes in all. One byte is enough for an end at step 300001 because it comes one step
    // after the last input; the score of 123456 needs three.
    EXPECT_EQ(bytes.size(), 17u + 1 + (1 + 1 + 1 + 4) + 1 + 1 + 3) << "header, count, inputs, end, result, score";
}

}  // namespace

namespace {

// The rules' own bot wins real bottles (a one-capsule planner: not a strong player), and its
// games verify like any other.
TEST(Bot, WinsSeededBottlesAtAHumanPaceAndItsReplaysVerify) {
    int won = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Rules::SessionConfig config;
        config.Seed = seed;
        config.Difficulty = Rules::Mode::Challenge;
        // Gives 5 to 8 viruses: seed 4 has 5 and seed 7 has 8.
        config.Viruses = 5 + static_cast<int>(seed % 4);   // the smallest rooms
        config.SpaceTop = 6;
        Rules::Recorder rec(config, 0);
        Rules::Bot().Play(rec, Rules::StepsPerSecond * 600);
        const Rules::Replay r = rec.Finish();
        won += r.Result == Rules::Outcome::Won;
        const Rules::Verdict v = Rules::VerifyReplay(r);
        // Checked for every game, won or not, since a replay has to verify whatever its outcome.
        EXPECT_TRUE(v.Valid) << v.Why;
        EXPECT_EQ(v.Result, r.Result);
    }
    std::printf("the bot won %d of 20\n", won);
    // The bar is set low, 3 wins in 20, so the test shows that the bot can win without fixing how
    // well it plays.
    EXPECT_GE(won, 3) << "a planner that tries every placement clears some small bottles";
}

}  // namespace
