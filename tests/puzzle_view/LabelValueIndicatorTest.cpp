// The counting label: jumps, counts by its step per frame, stops exactly on the target, and
// shows 0 at once whatever the step.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "puzzle/view/QzLabelValueIndicator.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using PuzzleView::QzLabelValueIndicator;

class Counter : public ::testing::Test {
protected:
    // The labels are wired before the first step so that the counter starts with them in place.
    // That step is spent here, which means every frame a test counts afterwards is a counting
    // frame.
    Counter() {
        auto& go = app.ActiveScene().Spawn("Counter");
        caption = &go.CreateChild("Caption").Add<Engine::Label>();
        value = &go.CreateChild("Value").Add<Engine::Label>();
        counter = &go.Add<QzLabelValueIndicator>();
        counter->LabelText = caption;
        counter->ValueText = value;
        app.Step(Frame);
    }
    // What the number shows after each of `frames` frames.
    std::vector<std::string> Frames(int frames) {
        std::vector<std::string> out;
        for (int i = 0; i < frames; ++i) {
            app.Step(Frame);
            out.push_back(value->GetText());
        }
        return out;
    }
    static constexpr float Frame = 1.f / 60.f;
    Engine::App app;
    Engine::Label* caption = nullptr;
    Engine::Label* value = nullptr;
    QzLabelValueIndicator* counter = nullptr;
};

// The list of shown texts also sets how many frames the test runs. Repeating the last text proves
// that the number stays on its target.
struct CountCase {
    const char* name;
    int32_t step, from, to;
    std::vector<std::string> shown;  // after each frame
};

class Counting : public Counter, public ::testing::WithParamInterface<CountCase> {};

TEST_P(Counting, StepsTowardTheTarget) {
    const CountCase& c = GetParam();
    // The step is set first and the start value is placed with the immediate flag, so the count
    // begins from a known number. Setting the target must leave the label alone until a frame
    // passes.
    counter->IntIncrement = c.step;
    counter->SetValue(c.from, true);
    EXPECT_EQ(value->GetText(), std::to_string(c.from));
    counter->SetValue(c.to, false);
    EXPECT_EQ(value->GetText(), std::to_string(c.from)) << "nothing moves before the next frame";
    EXPECT_EQ(Frames(static_cast<int>(c.shown.size())), c.shown);
    EXPECT_EQ(counter->CurrentValue(), c.to);
}

// The last step is cut short: from 9, a step of 3 would give 12, so 10 is shown. A step that
// points away from the target jumps there on the first frame. Near the limits, INT_MAX - 500 plus
// 1000 does not fit in 32 bits, so the counter has to compare without overflowing.
INSTANTIATE_TEST_SUITE_P(
    Table, Counting,
    ::testing::Values(CountCase{"up_by_three_stops_on_target", 3, 0, 10, {"3", "6", "9", "10", "10"}},
                      CountCase{"down_by_two", -2, 10, 5, {"8", "6", "5", "5"}},
                      CountCase{"virus_count_down_by_one", -1, 13, 10, {"12", "11", "10", "10"}},
                      CountCase{"step_pointing_away_arrives_at_once", 1, 10, 5, {"5", "5"}},
                      CountCase{"negative_step_pointing_away", -4, 1, 9, {"9"}},
                      CountCase{"no_wrap_at_the_top", 1000, INT_MAX - 1500, INT_MAX,
                                {std::to_string(INT_MAX - 500), std::to_string(INT_MAX)}},
                      CountCase{"no_wrap_at_the_bottom", -1000, INT_MIN + 1500, INT_MIN,
                                {std::to_string(INT_MIN + 500), std::to_string(INT_MIN)}}),
    [](const auto& i) { return std::string(i.param.name); });

// Zero appears inside the call itself, while the targets in the table wait for a frame. The later
// frame shows that no leftover count moves it again.
TEST_F(Counter, ZeroShowsAtOnceEvenWithAStep) {
    counter->IntIncrement = 5;
    counter->SetValue(40, true);
    counter->SetValue(0, false);
    EXPECT_EQ(value->GetText(), "0");
    EXPECT_EQ(counter->CurrentValue(), 0);
    EXPECT_EQ(Frames(1), std::vector<std::string>{"0"});
}

TEST_F(Counter, WithoutAStepOrWhenImmediateValuesJump) {
    counter->SetValue(25, false);  // step 0
    EXPECT_EQ(value->GetText(), "25");
    counter->IntIncrement = 1;
    counter->SetValue(90, true);
    EXPECT_EQ(value->GetText(), "90");
    // A step taken away mid-count does not leave the number stuck.
    counter->SetValue(100, false);
    // The count is pending at 90 with a target of 100 when the step becomes 0. The next frame must
    // finish it in one jump, since adding 0 would never arrive.
    counter->IntIncrement = 0;
    EXPECT_EQ(Frames(1), std::vector<std::string>{"100"});
}

TEST_F(Counter, CaptionAndTextOnlyWhereThereAreLabels) {
    counter->SetLabelDisplay("VIRUS");
    // The string_view picks the overload that shows text as it is, which is how "12/130" can
    // appear on a counter.
    counter->SetValue(std::string_view("12/130"));
    EXPECT_EQ(caption->GetText(), "VIRUS");
    EXPECT_EQ(value->GetText(), "12/130");
    counter->LabelText = nullptr;
    counter->ValueText = nullptr;
    counter->SetLabelDisplay("LEVEL");
    counter->SetValue(7, true);  // nothing to show it on; no crash
    // The old caption keeps its text because the counter no longer points to it. The value is
    // still tracked with no label attached.
    EXPECT_EQ(caption->GetText(), "VIRUS");
    EXPECT_EQ(counter->CurrentValue(), 7);
}

}  // namespace
