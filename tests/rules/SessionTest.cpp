#include "rules/BottleDraw.h"
#include "rules/Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rules::Input;
using Rules::Mode;
using Rules::Phase;
using Rules::Session;
using Rules::SessionConfig;

SessionConfig Level(uint32_t seed, int viruses, int spaceTop, Mode mode = Mode::Easy) {
    SessionConfig c;
    c.Seed = seed;
    c.Difficulty = mode;
    c.Viruses = viruses;
    c.SpaceTop = spaceTop;
    return c;
}

// A player's presses: at most one every 6 to 60 steps (a fast human), any of the five.
std::vector<std::pair<int64_t, Input>> Presses(uint32_t seed, int64_t untilStep) {
    Rules::DrawStream draw(seed, 99);
    std::vector<std::pair<int64_t, Input>> out;
    for (int64_t s = draw.Below(60); s < untilStep; s += 6 + draw.Below(55))
        out.emplace_back(s, static_cast<Input>(draw.Below(Rules::InputKinds)));
    return out;
}

// Plays `presses` with frames of 1/fps s; the board after every simulation step.
std::vector<std::string> PlayAt(int fps, const SessionConfig& config,
                                const std::vector<std::pair<int64_t, Input>>& presses, int seconds) {
    Session session(config);
    Rules::FixedStepClock clock;
    std::vector<std::string> boards;
    size_t next = 0;
    const int64_t second = Rules::FixedStepClock::NanosPerSecond;
    for (int64_t frame = 0; frame < int64_t{fps} * seconds; ++frame) {
        // Frames of whole nanoseconds whose sum is exact: 1/144 s is no whole number of them.
        const int64_t nanos = (frame + 1) * second / fps - frame * second / fps;
        for (int64_t n = clock.Frame(nanos); n > 0; --n) {
            while (next < presses.size() && presses[next].first == session.StepNumber())
                session.Apply(presses[next++].second);
            session.Advance();
            boards.push_back(session.Picture());
        }
    }
    return boards;
}

TEST(FixedStep, AnyFrameRateGivesTheSameBoardAtEveryStep) {
    for (const auto& config : {Level(7, 30, 6, Mode::Hard), Level(123456789, 4, 6, Mode::Normal)}) {
        SCOPED_TRACE(config.Seed);
        const int seconds = 40;
        const auto presses = Presses(config.Seed, int64_t{seconds} * Rules::StepsPerSecond);
        const auto at60 = PlayAt(60, config, presses, seconds);
        ASSERT_EQ(at60.size(), static_cast<size_t>(seconds * Rules::StepsPerSecond)) << "no step lost or repeated";
        // Something happened: capsules were locked and the bottle changed after placement.
        EXPECT_NE(at60[static_cast<size_t>(config.Viruses * Rules::PlaceSteps + 1)], at60.back());
        for (int fps : {30, 144, 61}) {
            SCOPED_TRACE(fps);
            const auto other = PlayAt(fps, config, presses, seconds);
            ASSERT_EQ(other.size(), at60.size());
            for (size_t i = 0; i < at60.size(); ++i) ASSERT_EQ(other[i], at60[i]) << "step " << i;
        }
    }
}

TEST(FixedStep, TheClockCountsOddFramesAndBadOnesWithoutDrift) {
    Rules::FixedStepClock clock;
    int64_t steps = 0;
    for (int i = 0; i < 144 * 60; ++i) steps += clock.Frame(Rules::FixedStepClock::NanosPerSecond / 144);  // rounded down
    EXPECT_EQ(steps, 240 * 60 - 1) << "a frame rounded down by a nanosecond loses at most the last step";
    Rules::FixedStepClock other;
    EXPECT_EQ(other.Frame(-5), 0);
    EXPECT_EQ(other.Frame(0), 0);
    EXPECT_EQ(other.Frame(Rules::FixedStepClock::NanosPerSecond * 3), 720);
}

TEST(Deal, OneSeedDealsOneBottleAndOneCapsuleSequence) {
    Session a(Level(42, 50, 4, Mode::Challenge)), b(Level(42, 50, 4, Mode::Challenge)), c(Level(43, 50, 4, Mode::Challenge));
    while (a.CurrentPhase() == Phase::Placing) a.Advance(), b.Advance(), c.Advance();
    EXPECT_EQ(a.Picture(), b.Picture());
    EXPECT_NE(a.Picture(), c.Picture());
    EXPECT_EQ(a.VirusesPlaced(), 50);
    // The capsule stream does not depend on how far the virus stream was drawn.
    Rules::CapsuleSequence s1(42), s2(42);
    for (int i = 0; i < 200; ++i) {
        const auto x = s1.Next(), y = s2.Next();
        ASSERT_EQ(x.Head, y.Head);
        ASSERT_EQ(x.Tail, y.Tail);
    }
}

TEST(Deal, ColoursAndCellsAreSpreadEvenly) {
    Rules::VirusDraw draw(2027);
    std::map<Rules::Colour, int> colours;
    std::vector<int> columns(10, 0);
    for (int i = 0; i < 30000; ++i) {
        ++colours[draw.NextColour()];
        ++columns[static_cast<size_t>(draw.NextCell(10, 9).X)];
    }
    for (auto [colour, n] : colours) EXPECT_NEAR(n, 10000, 400) << static_cast<int>(colour);
    for (int n : columns) EXPECT_NEAR(n, 3000, 250);
}

// Placement and the first release, in steps of 1/240 s.
TEST(Session, VirusesComeEveryTenthOfASecondAndTheFirstCapsuleATenthAfterTheLast) {
    struct Case {
        int viruses, spaceTop;
        int placedCount;   // the populator's cut
    };
    for (const Case c : {Case{2, 7, 2}, Case{104, 3, 104}, Case{150, 0, 144}, Case{1000000000, 3, 130}, Case{-4, 3, 0}}) {
        SCOPED_TRACE(c.viruses);
        Session s(Level(5, c.viruses, c.spaceTop));
        int64_t released = -1;
        for (int i = 0; i < 200 * Rules::PlaceSteps && released < 0; ++i) {
            s.Advance();
            if (s.CurrentPhase() != Phase::Placing) released = s.StepNumber() - 1;
            if (s.StepNumber() == 1) {
                EXPECT_EQ(s.VirusesPlaced(), std::min(c.placedCount, 1));
            }
        }
        EXPECT_EQ(s.VirusesPlaced(), c.placedCount);
        EXPECT_EQ(released, int64_t{c.placedCount} * Rules::PlaceSteps);
        // No virus in the neck or above the band's free rows.
        const std::string pic = s.Picture();
        const int width = s.Width();
        for (int row = 0; row < s.Height(); ++row) {
            const int y = s.Height() - 1 - row;
            const std::string line = pic.substr(static_cast<size_t>(row * (width + 1)), static_cast<size_t>(width));
            if (y >= Session::BandRows - c.spaceTop) {
                EXPECT_EQ(line.find_first_of("RBY"), std::string::npos) << "row " << y << ": " << line;
            }
        }
    }
}

TEST(Session, TheCapsuleFallsARowPerTheDifficultysInterval) {
    for (auto [mode, steps] : {std::pair{Mode::Easy, 240}, {Mode::Normal, 168}, {Mode::Hard, 120}, {Mode::Challenge, 240}}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Session s(Level(9, 4, 7, mode));
        while (s.CurrentPhase() == Phase::Placing) s.Advance();
        const std::string atRelease = s.Picture();
        for (int i = 1; i < steps; ++i) s.Advance();
        EXPECT_EQ(s.Picture(), atRelease) << "not yet";
        s.Advance();
        EXPECT_NE(s.Picture(), atRelease);
        // A press down moves it at once and starts the interval again.
        const std::string before = s.Picture();
        EXPECT_TRUE(s.Apply(Input::Down));
        const std::string pressed = s.Picture();
        EXPECT_NE(pressed, before);
        for (int i = 0; i < steps - 1; ++i) s.Advance();
        EXPECT_EQ(s.Picture(), pressed);
    }
}

TEST(Session, AnEmptyBottleIsWonAtTheFirstLockAndABlockedEntryIsLost) {
    Session won(Level(3, 0, 3));
    for (int i = 0; i < 60 && !won.Ended(); ++i) won.Apply(Input::Down), won.Advance();
    EXPECT_EQ(won.CurrentPhase(), Phase::Won);
    EXPECT_EQ(won.Score(), 0);

    // Dropping every capsule straight down fills the middle columns up to the entry.
    Session lost(Level(3, 10, 6));
    for (int i = 0; i < 100000 && !lost.Ended(); ++i) {
        lost.Apply(Input::Down);
        lost.Advance();
    }
    EXPECT_EQ(lost.CurrentPhase(), Phase::Lost);
    EXPECT_GT(lost.CapsulesDealt(), 5u);
    // An ended session takes no input and changes no more.
    const std::string end = lost.Picture();
    EXPECT_FALSE(lost.Apply(Input::Left));
    for (int i = 0; i < 1000; ++i) lost.Advance();
    EXPECT_EQ(lost.Picture(), end);
}

TEST(Session, TheTurnTablesKickAgainstWallsAsTheCapsulesDo) {
    auto freeAll = [](Rules::GridPos p) { return p.X >= 0 && p.X < 10 && p.Y >= 0; };
    // Horizontal, clockwise: the tail stays, the head goes above it... and swaps.
    auto t = Rules::TryTurn(freeAll, {4, 5}, {5, 5}, 1);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->HeadEnd, (Rules::GridPos{4, 6}));
    EXPECT_EQ(t->TailEnd, (Rules::GridPos{4, 5}));
    EXPECT_TRUE(t->HeadSwaps);
    // Vertical at the right wall: the turn moves left.
    auto wall = Rules::TryTurn(freeAll, {9, 5}, {9, 6}, 1);
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->HeadEnd, (Rules::GridPos{8, 5}));
    EXPECT_EQ(wall->TailEnd, (Rules::GridPos{9, 5}));
    // Boxed in: no turn.
    EXPECT_FALSE(Rules::TryTurn([](Rules::GridPos) { return false; }, {4, 5}, {5, 5}, -1));
}

}  // namespace

namespace {

// A lock that clears a row lets three loose halves fall onto a virus of their colour: the view
// is told the lock, both batches with their chain and points, and every row of the fall.
TEST(Session, ChangesTellAViewEveryCellThatWentAndFellInOrder) {
    Session s(Level(7, 0, 0));
    s.WatchChanges();
    s.Advance();  // no viruses to place: the first capsule enters
    ASSERT_TRUE(s.InPlay().has_value());
    const Rules::CapsuleView c = *s.InPlay();
    const uint8_t h = c.HeadColour, x = static_cast<uint8_t>(h % 3 + 1), y = static_cast<uint8_t>(x % 3 + 1);
    auto virus = [&](int cx, int cy, uint8_t k) { s.Put(cx, cy, Rules::CellView{k, true, 0, 0}); };
    auto half = [&](int cx, int cy, uint8_t k) { s.Put(cx, cy, Rules::CellView{k, false, 0, 0}); };
    for (int cx : {0, 2, 3, 4}) virus(cx, 0, y);
    virus(1, 0, x);
    virus(9, 0, y);  // out of the way: the level goes on
    for (int cx = 0; cx < 3; ++cx) half(cx, 1, h);
    for (int cy = 2; cy <= 4; ++cy) half(1, cy, x);
    EXPECT_EQ(s.CellAt(1, 3), (Rules::CellView{x, false, 0, 0}));
    EXPECT_EQ(s.CellAt(-1, 0), Rules::CellView{});  // outside the bottle: empty
    s.TakeChanges();

    ASSERT_TRUE(s.Apply(Input::Left));
    while (s.InPlay() && s.InPlay()->Head.Y > 1) ASSERT_TRUE(s.Apply(Input::Down));
    ASSERT_TRUE(s.Apply(Input::Down));  // resting on the row: it locks
    using K = Rules::Change::Kind;
    std::vector<Rules::Change> told = s.TakeChanges();
    for (int i = 0; i < 60 && s.CurrentPhase() == Phase::Cascade; ++i) {
        s.Advance();
        for (auto& ch : s.TakeChanges()) told.push_back(std::move(ch));
    }
    std::vector<K> kinds;
    for (const auto& ch : told)
        if (ch.What != K::Dropped && ch.What != K::Preview) kinds.push_back(ch.What);
    // The lock's row goes and the fall runs in the same step; 24 steps later nothing falls, so
    // the settled column clears as the next batch and the next capsule enters.
    EXPECT_EQ(kinds, (std::vector<K>{K::Locked, K::Cleared, K::Fell, K::Cleared, K::Released}));
    const auto at = [&](K k, int nth) {
        for (const auto& ch : told)
            if (ch.What == k && nth-- == 0) return ch;
        return Rules::Change{};
    };
    EXPECT_EQ(at(K::Locked, 0).Cells, (std::vector<Rules::GridPos>{{3, 1}, {4, 1}}));
    const Rules::Change first = at(K::Cleared, 0), second = at(K::Cleared, 1);
    EXPECT_EQ(first.Chain, 1);
    EXPECT_EQ(first.Points, 4 * 2 * 4);
    EXPECT_EQ(first.Cells.size(), 4u);
    EXPECT_EQ(second.Chain, 2);
    EXPECT_EQ(second.Points, 4 * (10 + 2 * 3));
    EXPECT_EQ(second.Cells, (std::vector<Rules::GridPos>{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(at(K::Fell, 0).Cells, (std::vector<Rules::GridPos>{{1, 2}, {1, 3}, {1, 4}}));
    EXPECT_EQ(s.Score(), first.Points + second.Points);
}

// A session nobody watches keeps no list.
TEST(Session, ChangesAreKeptOnlyWhenWatched) {
    Session s(Level(3, 20, 0));
    for (int i = 0; i < 2000; ++i) s.Advance();
    EXPECT_TRUE(s.TakeChanges().empty());
}

}  // namespace
