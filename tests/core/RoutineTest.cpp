/*
 * Checks when coroutine routines and delayed calls resume, in what order, and what ends them
 * early. A routine belongs to a component and runs at once up to its first wait; after that,
 * stepping the app carries it on. Tests use a fixed frame length, so waits turn into exact frame
 * counts. Flags set by a destructor inside a routine show when its coroutine frame is destroyed.
 */
#include "engine/core/App.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Engine;

namespace {

// Waits in these tests are multiples of this: 0.1 s is 4 frames and 0.05 s is 2.
constexpr float Frame = 0.025f;  // the headless frame: 1/40 s

// Adds nothing to Component; it is only there to own routines.
class Host : public Component {};

// Counts frames until each step of a sequence is reached.
struct Marks {
    std::vector<uint64_t> Frames;
    void Mark() { Frames.push_back(Time::FrameCount()); }
};

// The coroutine keeps a reference to the marks but its own copy of the seconds, so the marks must
// still exist when it resumes.
Routine WaitThenMark(Marks& m, float seconds) {
    co_await Wait(seconds);
    m.Mark();
}

Routine RealtimeThenMark(Marks& m, float seconds) {
    co_await WaitRealtime(seconds);
    m.Mark();
}

struct WaitCase {
    const char* name;
    float timeScale;
    float seconds;
    bool realtime;
    int expectedFrames;  // -1: never within the run
};

class RoutineWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(RoutineWaits, ResumeOnTheRightFrame) {
    const auto& c = GetParam();
    App app;
    auto& host = app.ActiveScene().Spawn("Host").Add<Host>();
    app.GetClock().SetTimeScale(c.timeScale);
    Marks m;
    // The frame counter is read through a static call, so the test measures a difference instead
    // of assuming that it begins at zero.
    const uint64_t startFrame = Time::FrameCount();
    host.StartRoutine(c.realtime ? RealtimeThenMark(m, c.seconds) : WaitThenMark(m, c.seconds));
    // 40 frames are one unscaled second, ten times the longest unscaled wait, so a routine that
    // has not resumed by then is taken as never resuming.
    app.StepFrames(40, Frame);
    if (c.expectedFrames < 0) {
        EXPECT_TRUE(m.Frames.empty());
    } else {
        ASSERT_EQ(m.Frames.size(), 1u);
        EXPECT_EQ(m.Frames[0] - startFrame, static_cast<uint64_t>(c.expectedFrames));
    }
}

// At half speed a frame adds 0.0125 s of game time, so 0.1 s takes 8 frames. A zero wait still
// gives up the current frame and resumes on the next.
INSTANTIATE_TEST_SUITE_P(Core, RoutineWaits,
                         ::testing::Values(WaitCase{"tenth_of_second_is_four_frames", 1.f, 0.1f, false, 4},
                                           WaitCase{"zero_wait_is_next_frame", 1.f, 0.f, false, 1},
                                           WaitCase{"half_speed_doubles_frames", 0.5f, 0.1f, false, 8},
                                           WaitCase{"frozen_game_time_never_resumes", 0.f, 0.1f, false, -1},
                                           WaitCase{"realtime_ignores_frozen_scale", 0.f, 0.1f, true, 4}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Routine, StepsRunInOrderWithNextFrameUntilAndChildren) {
    App app;
    auto& host = app.ActiveScene().Spawn("Host").Add<Host>();
    std::vector<std::string> steps;
    bool gate = false;
    // A lambda coroutine reaches its captures through the lambda object, so both lambdas are kept
    // in named variables that outlive the routines.
    auto child = [&]() -> Routine {
        steps.push_back("child-start");
        co_await Wait(0.05f);
        steps.push_back("child-end");
    };
    auto seq = [&]() -> Routine {
        steps.push_back("start");  // runs synchronously when started
        co_await NextFrame();
        steps.push_back("next-frame");
        co_await Until([&] { return gate; });
        steps.push_back("gate");
        co_await child();
        steps.push_back("after-child");
    };
    host.StartRoutine(seq());
    EXPECT_EQ(steps, (std::vector<std::string>{"start"}));
    app.Step(Frame);
    EXPECT_EQ(steps.back(), "next-frame");
    // The gate is still closed, so three more frames must not move the sequence.
    app.StepFrames(3, Frame);
    EXPECT_EQ(steps.back(), "next-frame");
    gate = true;
    // One frame passes the gate and also starts the child, because awaiting a child runs it
    // straight away up to its own wait.
    app.Step(Frame);
    EXPECT_EQ(steps.back(), "child-start");
    // The child's 0.05 s takes two frames, and the parent continues in the same frame in which the
    // child ends.
    app.StepFrames(2, Frame);
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "next-frame", "gate", "child-start", "child-end",
                                               "after-child"}));
}

// Sets its flag on destruction, which makes the end of a coroutine frame visible from outside.
struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
};

// Starting it counts no tick, since the first wait comes before the increment. After that, one
// tick is one resumed frame.
Routine Forever(bool* cleaned, int* ticks) {
    Guard g{cleaned};
    for (;;) {
        co_await NextFrame();
        ++*ticks;
    }
}

TEST(Routine, StopAllDestroysFramesAndRunsScopeGuards) {
    App app;
    auto& host = app.ActiveScene().Spawn("Host").Add<Host>();
    bool cleaned = false;
    int ticks = 0;
    host.StartRoutine(Forever(&cleaned, &ticks));
    app.StepFrames(3, Frame);
    EXPECT_EQ(ticks, 3);
    host.StopAllRoutines();
    // Checked without another step: the suspended coroutine is destroyed inside the stop call
    // itself.
    EXPECT_TRUE(cleaned);
    app.StepFrames(3, Frame);
    EXPECT_EQ(ticks, 3);
}

TEST(Routine, EndsWithItsComponentAndWithDeactivation) {
    App app;
    auto& a = app.ActiveScene().Spawn("A");
    auto& b = app.ActiveScene().Spawn("B");
    bool cleanedA = false, cleanedB = false;
    int ticksA = 0, ticksB = 0;
    a.Add<Host>().StartRoutine(Forever(&cleanedA, &ticksA));
    b.Add<Host>().StartRoutine(Forever(&cleanedB, &ticksB));
    app.Step(Frame);
    // Two ways to end a routine, tested together: destroying the owner's object, and merely
    // deactivating it. Both take effect before the next step, and the tick counts stay at 1.
    app.Destroy(&a);
    b.SetActive(false);
    EXPECT_TRUE(cleanedA);
    EXPECT_TRUE(cleanedB);
    app.StepFrames(2, Frame);
    EXPECT_EQ(ticksA, 1);
    EXPECT_EQ(ticksB, 1);
}

// A coroutine cannot be destroyed while its own code is executing, so the stop has to wait for the
// next suspension. The second wait therefore never resumes, and after stays 0.
TEST(Routine, StopFromInsideTheRunningRoutineIsSafe) {
    App app;
    auto& host = app.ActiveScene().Spawn("Host").Add<Host>();
    int after = 0;
    auto self = [&]() -> Routine {
        co_await NextFrame();
        host.StopAllRoutines();  // the frame is destroyed once it suspends
        co_await NextFrame();
        ++after;
    };
    host.StartRoutine(self());
    app.StepFrames(4, Frame);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(host.Routines().Count(), 0u);
}

TEST(DelayedCall, FiresOnceOnGameTimeAndAppCallsSurviveSceneLoads) {
    App app;
    // An empty scene, registered only so that LoadScene has somewhere to go.
    app.RegisterScene("Next", [](Scene&) {});
    auto& host = app.ActiveScene().Spawn("Host").Add<Host>();
    int componentCalls = 0, appCalls = 0;
    host.Invoke(0.1f, [&] { ++componentCalls; });
    app.DelayedCall(0.2f, [&] { ++appCalls; });
    // Three frames are 0.075 s, still short of 0.1 s; the fourth fires the component's call.
    app.StepFrames(3, Frame);
    EXPECT_EQ(componentCalls, 0);
    app.Step(Frame);
    EXPECT_EQ(componentCalls, 1);
    app.LoadScene("Next");
    // The app's call is due after 8 frames, 4 of which have passed before the load. It must keep
    // its place across the scene change and fire once.
    app.StepFrames(10, Frame);
    EXPECT_EQ(componentCalls, 1);
    EXPECT_EQ(appCalls, 1);
}

TEST(DelayedCall, WaitsWhileTimeIsFrozen) {
    App app;
    int calls = 0;
    app.DelayedCall(0.05f, [&] { ++calls; });
    app.GetClock().SetTimeScale(0.f);
    // 20 frames would be 0.5 s at normal speed, ten times the delay. None of it counts while the
    // scale is 0, so two full-speed frames are still needed afterwards.
    app.StepFrames(20, Frame);
    EXPECT_EQ(calls, 0);
    app.GetClock().SetTimeScale(1.f);
    app.StepFrames(2, Frame);
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {
// The co_return is what makes this a coroutine, since it has no wait to suspend on.
Routine FinishesAtOnce(int* runs) {
    ++*runs;
    co_return;
}
}  // namespace

TEST(Routine, ARoutineThatEndsBeforeItsFirstWaitLeavesNothingRunning) {
    App app;
    auto& host = app.ActiveScene().Spawn("Host").Add<Host>();
    int runs = 0;
    const RoutineHandle h = host.StartRoutine(FinishesAtOnce(&runs));
    EXPECT_EQ(runs, 1);
    // The handle refers to a routine that ended before StartRoutine returned, so it must read as
    // not running and hold no slot in the list.
    EXPECT_FALSE(host.Routines().IsRunning(h));
    EXPECT_EQ(host.Routines().Count(), 0u);
    host.StopRoutine(h);  // stopping a finished routine is harmless
}
