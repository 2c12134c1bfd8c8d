/*
 * Checks how injected keys, pad buttons, pointer events and text turn into the state a game reads
 * in a frame. Each test queues events with the Inject calls, crosses a boundary with Frame(), then
 * queries Input. The queries change only at that boundary, so the order inject, Frame, expect
 * matters throughout. Two parameterized suites walk the default bindings, and the remaining tests
 * cover taps, shared buttons, key repeat, rebinding and pointers.
 */
#include "engine/core/App.h"
#include "engine/input/Input.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;

namespace {

// GoogleTest builds a new fixture, and so a new App, for every test and every parameter. That lets
// one test clear the bindings or leave a key held without upsetting the next.
class InputFixture : public ::testing::Test {
protected:
    App app;  // the run whose input this is: default bindings, nothing held
    // One frame boundary, as the app's hook makes it.
    static void Frame() { Input::BeginFrame(); }
};

// The name becomes the test's suffix, so it must be unique in its suite and use only letters,
// digits and underscores. The button is a view and must refer to text that outlives the run.
struct KeyCase {
    const char* name;
    std::string_view button;
    Key key;
};
class KeyBinding : public InputFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyBinding, DownHeldUpOnTheRightFrames) {
    const auto& c = GetParam();
    Input::InjectKey(c.key, true);
    EXPECT_FALSE(Input::GetButton(c.button)) << "nothing changes before the frame boundary";
    Frame();
    EXPECT_TRUE(Input::GetButtonDown(c.button));
    EXPECT_TRUE(Input::GetButton(c.button));
    // With no new event, this boundary ends the Down edge while the button stays held.
    Frame();
    EXPECT_FALSE(Input::GetButtonDown(c.button));
    EXPECT_TRUE(Input::GetButton(c.button));
    Input::InjectKey(c.key, false);
    Frame();
    EXPECT_TRUE(Input::GetButtonUp(c.button));
    EXPECT_FALSE(Input::GetButton(c.button));
    Frame();
    EXPECT_FALSE(Input::GetButtonUp(c.button));
}

// RotateRight and Cancel each appear twice, so the tests are named after the key; the button's
// name would collide.
INSTANTIATE_TEST_SUITE_P(Input, KeyBinding,
                         ::testing::Values(KeyCase{"left_arrow", Input::MoveLeft, Key::Left},
                                           KeyCase{"right_arrow", Input::MoveRight, Key::Right},
                                           KeyCase{"down_arrow", Input::MoveDown, Key::Down},
                                           KeyCase{"z", Input::RotateLeft, Key::Z},
                                           KeyCase{"x", Input::RotateRight, Key::X},
                                           KeyCase{"up_arrow", Input::RotateRight, Key::Up},
                                           KeyCase{"escape", Input::Cancel, Key::Escape},
                                           KeyCase{"phone_back", Input::Cancel, Key::AppBack}),
                         [](const auto& i) { return std::string(i.param.name); });

struct PadCase {
    const char* name;
    std::string_view button;
    PadButton pad;
};
class PadBinding : public InputFixture, public ::testing::WithParamInterface<PadCase> {};

TEST_P(PadBinding, PressesItsButtonOnly) {
    const auto& c = GetParam();
    Input::InjectPad(c.pad, true);
    Frame();
    // Walking all the names also catches a pad button bound to too much: for dpad_left, MoveLeft
    // must read true and every other name false.
    for (const auto& name : Input::ButtonNames())
        EXPECT_EQ(Input::GetButtonDown(name), name == c.button) << name;
    Input::InjectPad(c.pad, false);
    Frame();
    EXPECT_TRUE(Input::GetButtonUp(c.button));
}

INSTANTIATE_TEST_SUITE_P(Input, PadBinding,
                         ::testing::Values(PadCase{"dpad_left", Input::MoveLeft, PadButton::DPadLeft},
                                           PadCase{"dpad_right", Input::MoveRight, PadButton::DPadRight},
                                           PadCase{"dpad_down", Input::MoveDown, PadButton::DPadDown},
                                           PadCase{"face_a", Input::RotateLeft, PadButton::A},
                                           PadCase{"face_b", Input::RotateRight, PadButton::B},
                                           PadCase{"back", Input::Cancel, PadButton::Back}),
                         [](const auto& i) { return std::string(i.param.name); });

// Comparing only the state at the two boundaries would give up and up, and lose the tap. Both
// edges must therefore come from the events themselves.
TEST_F(InputFixture, TapWithinOneFrameIsSeenAsDownAndUp) {
    Input::InjectKey(Key::Left, true);
    Input::InjectKey(Key::Left, false);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown(Input::MoveLeft));
    EXPECT_TRUE(Input::GetButtonUp(Input::MoveLeft));
    EXPECT_TRUE(Input::GetButton(Input::MoveLeft)) << "a tap is held for the frame it happened in";
    Frame();
    EXPECT_FALSE(Input::GetButton(Input::MoveLeft));
    EXPECT_FALSE(Input::GetButtonDown(Input::MoveLeft));
}

// The button is held while at least one source is. Sources held go 1, 2, 1, 0 over the four
// frames, and only the first and last steps make an edge.
TEST_F(InputFixture, TwoSourcesOfOneButtonActAsOne) {
    Input::InjectKey(Key::X, true);
    Frame();
    Input::InjectPad(PadButton::B, true);
    Frame();
    EXPECT_FALSE(Input::GetButtonDown(Input::RotateRight)) << "already held by the key";
    Input::InjectKey(Key::X, false);
    Frame();
    EXPECT_FALSE(Input::GetButtonUp(Input::RotateRight)) << "still held by the pad";
    EXPECT_TRUE(Input::GetButton(Input::RotateRight));
    Input::InjectPad(PadButton::B, false);
    Frame();
    EXPECT_TRUE(Input::GetButtonUp(Input::RotateRight));
}

TEST_F(InputFixture, KeyRepeatDoesNotPressAgainButReachesTextFields) {
    Input::InjectKey(Key::Backspace, true);
    Frame();
    Input::InjectKey(Key::Backspace, true);  // the platform's auto-repeat
    Frame();
    EXPECT_FALSE(Input::GetKeyDown(Key::Backspace));
    // One entry, not two: the first frame's press is gone and only the repeat is listed. The
    // assert also guards the index below.
    ASSERT_EQ(Input::KeysDownThisFrame().size(), 1u);
    EXPECT_EQ(Input::KeysDownThisFrame()[0], Key::Backspace);
}

TEST_F(InputFixture, RebindingAndUnknownNames) {
    EXPECT_FALSE(Input::GetButton("NoSuchButton"));
    Input::BindKey(Input::MoveLeft, Key::A);
    Input::InjectKey(Key::A, true);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown(Input::MoveLeft));
    // No Frame() follows, so the change of bindings shows at once, even though A is still held.
    Input::ClearBindings();
    EXPECT_FALSE(Input::GetButton(Input::MoveLeft));
    Input::ResetDefaultBindings();
    EXPECT_FALSE(Input::GetButton(Input::MoveLeft)) << "A is no longer bound";
}

TEST_F(InputFixture, PointerEventsLastOneFrameInOrder) {
    Input::InjectPointer({PointerPhase::Down, 1, {10.f, 20.f}, true, {}});
    Input::InjectPointer({PointerPhase::Move, 1, {15.f, 25.f}, true, {}});
    Input::InjectText("ă");
    Frame();
    ASSERT_EQ(Input::PointerEvents().size(), 2u);
    EXPECT_EQ(Input::PointerEvents()[1].Phase, PointerPhase::Move);
    // The position is that of the last event, the move to 15,25, not where the pointer went down.
    EXPECT_EQ(Input::PointerPosition(), (Vec2{15.f, 25.f}));
    EXPECT_TRUE(Input::PointerHeld());
    EXPECT_EQ(Input::TextThisFrame(), "ă");
    // Events and text belong to one frame, but the held state lasts, as no Up was injected.
    Frame();
    EXPECT_TRUE(Input::PointerEvents().empty());
    EXPECT_TRUE(Input::TextThisFrame().empty());
    EXPECT_TRUE(Input::PointerHeld()) << "the finger is still down";
}

}  // namespace
