// Tweens play forward and backward from wherever they stand.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/Drawable.h"
#include "engine/ui/Tween.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;

namespace {

// One row of the table below. Durations are in seconds against a 0.4 s linear tween, so each 0.1 s
// of play moves the factor by 0.25.
struct TweenCase {
    const char* name;
    float forwardFor;   // seconds played forward first
    float backwardFor;  // then seconds played backward
    float expected;     // factor at the end
};
class TweenTurns : public ::testing::TestWithParam<TweenCase> {};

TEST_P(TweenTurns, FactorMovesFromWhereItStands) {
    const auto& c = GetParam();
    App app;
    auto& go = app.ActiveScene().Spawn("Panel");
    auto& t = go.Add<TweenPosition>();
    t.Duration = 0.4f;
    t.Easing = Ease::Linear;
    t.From = {0.f, -100.f, 0.f};
    t.To = {0.f, 100.f, 0.f};
    // A zero-length frame runs the scene once after the component is set up without using any
    // tween time.
    app.StepFrames(1, 0.f);
    t.PlayForward();
    app.StepSeconds(c.forwardFor, 0.01f);
    // Zero means the row never turns round, so the forward result is checked as it stands.
    if (c.backwardFor > 0.f) {
        t.PlayBackward();
        app.StepSeconds(c.backwardFor, 0.01f);
    }
    // One 0.01 s step moves the factor by 0.025, so 0.03 allows the stepping to be one frame out.
    // The 6 units below are the same slack over the 200-unit path.
    EXPECT_NEAR(t.Factor(), c.expected, 0.03f);
    EXPECT_NEAR(go.transform.LocalPosition.y, -100.f + 200.f * c.expected, 6.f);
}

INSTANTIATE_TEST_SUITE_P(Ui, TweenTurns,
                         ::testing::Values(TweenCase{"forward_halfway", 0.2f, 0.f, 0.5f},
                                           TweenCase{"forward_to_the_end", 1.f, 0.f, 1.f},
                                           TweenCase{"turned_back_halfway_in", 0.2f, 0.1f, 0.25f},
                                           TweenCase{"turned_back_all_the_way", 0.2f, 1.f, 0.f},
                                           TweenCase{"back_from_the_end", 1.f, 0.1f, 0.75f}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Tween, AlphaFadesThroughACanvasGroupAndRunsAtTimeScaleZero) {
    App app;
    auto& go = app.ActiveScene().Spawn("Popup");
    auto& fade = go.Add<TweenAlpha>();
    fade.Duration = 0.2f;
    int finished = 0;
    fade.Finished.Subscribe([&] { ++finished; });
    app.StepFrames(1, 0.f);
    app.GetClock().SetTimeScale(0.f);
    fade.PlayForward();
    // The test adds no CanvasGroup itself, so this also relies on the tween having provided one.
    EXPECT_FLOAT_EQ(go.Get<CanvasGroup>()->Alpha, 0.f) << "starts from where it stands";
    // 0.3 s of frames outlasts the 0.2 s fade, and the count below shows that finishing is
    // reported once.
    app.StepFrames(30, 0.01f);
    EXPECT_FLOAT_EQ(go.Get<CanvasGroup>()->Alpha, 1.f) << "UI tweens run on real time";
    EXPECT_EQ(finished, 1);
    fade.IgnoreTimeScale = false;
    fade.PlayBackward();
    app.StepFrames(30, 0.01f);
    EXPECT_FLOAT_EQ(go.Get<CanvasGroup>()->Alpha, 1.f) << "a game-time tween is frozen";
    app.GetClock().SetTimeScale(1.f);
}

TEST(Tween, ScaleOvershootsWithBackOutButEndsExactly) {
    App app;
    auto& go = app.ActiveScene().Spawn("Box");
    auto& grow = go.Add<TweenScale>();
    grow.From = {0.5f, 0.5f, 1.f};
    grow.Duration = 0.3f;
    grow.Easing = Ease::BackOut;
    app.StepFrames(1, 0.f);
    grow.PlayForward();
    // The peak must be sampled every frame, since the overshoot is gone by the time the tween
    // ends.
    float peak = 0.f;
    for (int i = 0; i < 40; ++i) {
        app.Step(0.01f);
        peak = std::max(peak, go.transform.LocalScale.x);
    }
    EXPECT_GT(peak, 1.f);
    // To is never set here, so this relies on its default being a scale of one.
    EXPECT_EQ(go.transform.LocalScale, Vec3::One());
}

TEST(Tween, AnInactiveObjectHoldsItsTween) {
    App app;
    auto& go = app.ActiveScene().Spawn("Box");
    auto& fade = go.Add<TweenAlpha>();
    fade.Duration = 0.2f;
    fade.Easing = Ease::Linear;
    app.StepFrames(1, 0.f);
    fade.PlayForward();
    app.StepSeconds(0.1, 0.01f);
    go.SetActive(false);
    // Long enough to finish the fade if it were still running, so staying near 0.5 proves the
    // hold.
    app.StepSeconds(0.5, 0.01f);
    EXPECT_NEAR(fade.Factor(), 0.5f, 0.06f);
    go.SetActive(true);
    // No second PlayForward: the remaining half needs 0.1 s and resumes by itself.
    app.StepSeconds(0.3, 0.01f);
    EXPECT_FLOAT_EQ(fade.Factor(), 1.f);
}

}  // namespace
