/*
 * Checks engine helpers that need no scene: random numbers, log capture, URL opening, events and
 * asset paths. Random's seed and the URL opener sit behind static calls, so tests set them before
 * use. Log::Capture gathers what is logged while it lives, which lets the URL cases count warnings
 * as well as opened addresses.
 */
#include "engine/core/App.h"
#include "engine/core/Assets.h"
#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <set>

using namespace Engine;

TEST(Random, HalfOpenIntegersAndRepeatableSeeds) {
    Random::Seed(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = Random::Range(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 7);
        seen.insert(v);
    }
    // The possible values are 3, 4, 5 and 6; the fixed seed makes the 2000 draws the same on every
    // run.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(Random::Range(5, 5), 5);  // empty range: the minimum, not a crash
    Random::Seed(7);
    const int a = Random::Range(0, 1000000);
    const float f = Random::Range(0.f, 1.f);
    // Reseeding restarts the sequence, so the integer and the float must be drawn in the same
    // order as before.
    Random::Seed(7);
    EXPECT_EQ(Random::Range(0, 1000000), a);
    EXPECT_EQ(Random::Range(0.f, 1.f), f);
    for (int i = 0; i < 1000; ++i) {
        const float v = Random::Range(-2.f, 2.f);
        ASSERT_GE(v, -2.f);
        // Unlike the integer range, the float range may return its maximum.
        ASSERT_LE(v, 2.f);
    }
}

TEST(Log, CaptureSeesSingleLinesWithLevels) {
    Log::Capture capture;
    // The line break becomes a space, so this call counts as one line and the total is 3.
    Log::Info("first\nsecond");
    Log::Warning("careful");
    Log::Error("broken");
    ASSERT_EQ(capture.Lines().size(), 3u);
    EXPECT_EQ(capture.Lines()[0].Text, "first second");
    EXPECT_TRUE(capture.Contains("careful", LogLevel::Warning));
    EXPECT_FALSE(capture.Contains("careful", LogLevel::Error));
    EXPECT_EQ(capture.Count(LogLevel::Error), 1);
}

struct UrlCase {
    const char* url;
    bool opens;
};
class OpenUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenUrl, OnlyHttpAndHttpsReachTheBrowser) {
    std::vector<std::string> opened;
    // Stands in for the browser and reports success, so a false result can only come from OpenURL
    // itself.
    App::SetUrlOpener([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    Log::Capture capture;
    EXPECT_EQ(App::OpenURL(GetParam().url), GetParam().opens);
    EXPECT_EQ(opened.size(), GetParam().opens ? 1u : 0u);
    // A refusal logs exactly one warning, and an accepted address logs none.
    EXPECT_EQ(capture.Count(LogLevel::Warning), GetParam().opens ? 0 : 1);
}

// The scheme is matched without regard to case, but something must follow it and a space is
// refused.
INSTANTIATE_TEST_SUITE_P(App, OpenUrl,
                         ::testing::Values(UrlCase{"https://capsa.example/store", true},
                                           UrlCase{"HTTP://capsa.example", true},
                                           UrlCase{"file:///etc/passwd", false},
                                           UrlCase{"javascript:alert(1)", false},
                                           UrlCase{"https://", false},
                                           UrlCase{"https://a.example/x y", false},
                                           UrlCase{"--help", false}));

TEST(Event, ListenersRunInSubscriptionOrderAndMayLeaveWhileRaised) {
    Event<int> e;
    std::vector<std::string> calls;
    // Declared ahead of the first listener, which captures it by reference and reads it only when
    // raised, after the real id is stored.
    Event<int>::Id second = 0;
    e.Subscribe([&](int v) {
        calls.push_back("a" + std::to_string(v));
        // Runs before b's turn, so not even "b1" appears; the second raise repeats the call with
        // an id already removed, which must do no harm.
        e.Unsubscribe(second);  // takes effect at once
    });
    second = e.Subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
    e.Subscribe([&](int v) { calls.push_back("c" + std::to_string(v)); });
    e.Raise(1);
    e.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "c1", "a2", "c2"}));
}

TEST(Assets, UnsafePathsAreRefused) {
    EXPECT_TRUE(Assets::IsSafeRelative("text/config"));
    EXPECT_FALSE(Assets::IsSafeRelative("../secret"));
    // Starts inside the root but climbs two levels after entering one, so it ends above it.
    EXPECT_FALSE(Assets::IsSafeRelative("a/../../b"));
    EXPECT_FALSE(Assets::IsSafeRelative("/etc/passwd"));
    EXPECT_FALSE(Assets::IsSafeRelative(""));
    EXPECT_FALSE(Assets::ReadText("../CMakeLists.txt").has_value());
}
