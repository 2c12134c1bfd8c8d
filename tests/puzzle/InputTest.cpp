// Gameplay input: named buttons with one shared repeat delay, the on-screen handlers with
// their own repeats, and a named button clicking an on-screen control.
#include "PuzzleFixture.h"
#include "engine/input/Input.h"
#include "puzzle/ButtonInput.h"
#include "puzzle/ButtonKeypressListener.h"
#include "puzzle/MainPlayInputHandler.h"

namespace PuzzleTest {
namespace {

using Puzzle::ButtonInput;
using Puzzle::PuzzleSound;

// Records each steering call with the game time it came at.
class RecordingMover : public Engine::Component, public Puzzle::IGameTileMover {
public:
    struct Call {
        char What;  // 'L' 'R' 'D' 'c' (clockwise) 'a' (counterclockwise)
        double At;
    };
    std::vector<Call> Calls;
    bool Accept = true;
    bool RotateTile(int d) override { return add(d > 0 ? 'c' : 'a'); }
    bool MoveTileLeftRight(int d) override { return add(d < 0 ? 'L' : 'R'); }
    bool MoveTileUpDown(int d) override { return d == -1 && add('D'); }
    int Count(char c) const {
        int n = 0;
        for (auto& x : Calls) n += x.What == c;
        return n;
    }
    std::vector<double> Times(char c) const {
        std::vector<double> out;
        for (auto& x : Calls)
            if (x.What == c) out.push_back(x.At);
        return out;
    }

private:
    bool add(char c) {
        Calls.push_back({c, Engine::Time::GameTime()});
        return Accept;
    }
};

class Input : public PuzzleTestBase {
protected:
    Input() {
        auto& go = app.ActiveScene().Spawn("Pill");
        mover = &go.Add<RecordingMover>();
        handler = &go.Add<Puzzle::MainPlayInputHandler>();
        ButtonInput::Current().AttachTo(app);
        app.Step(Frame);  // Start: takes the mover on its object
    }
    static void ExpectTimes(const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << i;
    }
    double Now() const { return app.GetClock().Now().GameTime; }
    RecordingMover* mover = nullptr;
    Puzzle::MainPlayInputHandler* handler = nullptr;
};

TEST_F(Input, HeldButtonActsAtOnceThenEveryQuarterSecond) {
    const double t0 = Now();
    ButtonInput::Current().Press("MoveLeft");
    app.StepSeconds(1.0, Frame);
    ExpectTimes(mover->Times('L'), {t0 + 0.025, t0 + 0.275, t0 + 0.525, t0 + 0.775});
}

TEST_F(Input, HeldButtonRepeatsEveryQuarterSecondAtAnyFrameRate) {
    for (const float fps : {30.f, 40.f, 60.f, 144.f}) {
        SCOPED_TRACE(fps);
        mover->Calls.clear();
        ButtonInput::Current().Press("MoveLeft");
        app.StepSeconds(10.0, 1.f / fps);
        ButtonInput::Current().Release("MoveLeft");
        app.Step(1.f / fps);
        const auto times = mover->Times('L');
        ASSERT_GE(times.size(), 40u);
        // The mean repeat, and no repeat ever sooner than a frame before the delay.
        EXPECT_NEAR((times.back() - times.front()) / double(times.size() - 1), 0.25, 0.002);
        for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i] - times[i - 1], 0.25 - 1.0 / fps) << i;
    }
}

TEST_F(Input, ResetClearsHeldButtonsForTheRestOfTheFrameOnly) {
    auto& in = ButtonInput::Current();
    in.Press("MoveDown");
    in.ResetInputAxes();
    EXPECT_FALSE(in.GetButton("MoveDown"));
    EXPECT_FALSE(in.GetButtonDown("MoveDown"));
    app.Step(Frame);  // the frame of the reset: the handler sees nothing
    EXPECT_EQ(mover->Count('D'), 0);
    EXPECT_TRUE(in.GetButton("MoveDown"));  // still held on the next frame
    app.Step(Frame);
    EXPECT_EQ(mover->Count('D'), 1);
}

TEST_F(Input, LeftWinsOverRightAndRotateLeftOverRight) {
    ButtonInput::Current().Press("MoveLeft");
    ButtonInput::Current().Press("MoveRight");
    ButtonInput::Current().Press("RotateLeft");
    ButtonInput::Current().Press("RotateRight");
    app.StepSeconds(0.5, Frame);
    EXPECT_EQ(mover->Count('L'), 2);
    EXPECT_EQ(mover->Count('R'), 0);
    EXPECT_EQ(mover->Count('a'), 2);
    EXPECT_EQ(mover->Count('c'), 0);
}

TEST_F(Input, HeldMoveAndRotateActOnSameFrames) {
    ButtonInput::Current().Press("MoveLeft");
    ButtonInput::Current().Press("RotateRight");
    app.StepSeconds(0.6, Frame);
    EXPECT_EQ(mover->Times('L'), mover->Times('c'));
    EXPECT_EQ(mover->Count('L'), 3);
}

TEST_F(Input, ReleaseLetsStillHeldButtonActAtOnce) {
    ButtonInput::Current().Press("MoveDown");
    ButtonInput::Current().Press("RotateRight");
    app.Step(Frame);
    ASSERT_EQ(mover->Count('D'), 1);
    app.StepFrames(3, Frame);  // well inside the delay
    EXPECT_EQ(mover->Count('D'), 1);
    ButtonInput::Current().Release("RotateRight");
    const double releasedIn = Now() + Frame;
    app.Step(Frame);
    ASSERT_EQ(mover->Count('D'), 2);
    EXPECT_NEAR(mover->Times('D')[1], releasedIn, 1e-4);
    EXPECT_EQ(mover->Count('c'), 1);
}

TEST_F(Input, NoButtonsNoCalls) {
    app.StepSeconds(1.0, Frame);
    EXPECT_TRUE(mover->Calls.empty());
}

TEST_F(Input, PressesAreEventsEvenWhenReleasedBeforeTheFrame) {
    auto& in = ButtonInput::Current();
    // Three taps, each down and up between two frames, move three columns.
    for (int i = 0; i < 3; ++i) {
        in.Press("MoveLeft");
        in.Release("MoveLeft");
        app.Step(Frame);
    }
    EXPECT_EQ(mover->Count('L'), 3);
    // A new press acts at once inside another button's repeat delay; the held one waits.
    in.Press("MoveDown");
    app.Step(Frame);
    ASSERT_EQ(mover->Count('D'), 1);
    in.Press("RotateRight");
    in.Release("RotateRight");
    app.Step(Frame);
    EXPECT_EQ(mover->Count('c'), 1);
    EXPECT_EQ(mover->Count('D'), 2);  // the release let the held drop act too
    app.Step(Frame);
    EXPECT_EQ(mover->Count('D'), 2);
    in.Release("MoveDown");
}

TEST_F(Input, KeyDownHoldEndsWhenItsCapsuleLocks) {
    auto& in = ButtonInput::Current();
    in.Press("MoveDown");
    app.Step(Frame);
    ASSERT_EQ(mover->Count('D'), 1);
    in.Suppress("MoveDown");  // what the lock does
    app.StepSeconds(1.0, Frame);
    EXPECT_EQ(mover->Count('D'), 1);
    in.Release("MoveDown");
    in.Press("MoveDown");
    app.Step(Frame);
    EXPECT_EQ(mover->Count('D'), 2);
    in.Release("MoveDown");
}

TEST_F(Input, OnScreenDownHoldEndsWhenTheDropIsRefused) {
    handler->OnMoveDown();
    mover->Accept = false;  // the capsule locks on the first repeat
    app.StepSeconds(0.15, Frame);
    ASSERT_EQ(mover->Count('D'), 2);
    mover->Accept = true;  // the next capsule: the finger is still down but the hold is over
    app.StepSeconds(0.5, Frame);
    EXPECT_EQ(mover->Count('D'), 2);
    handler->OnMoveDownUp();
    handler->OnMoveDown();  // a new press starts a new hold
    app.StepSeconds(0.15, Frame);
    EXPECT_EQ(mover->Count('D'), 4);
    handler->OnMoveDownUp();
}

TEST_F(Input, KeysAndPadMapToButtons) {
    auto& in = ButtonInput::Current();
    in.KeyDown("Left");
    in.KeyDown("Pad dpleft");
    EXPECT_TRUE(in.GetButton("MoveLeft"));
    EXPECT_TRUE(in.GetButtonDown("MoveLeft"));
    in.KeyUp("Left");
    EXPECT_TRUE(in.GetButton("MoveLeft"));  // the pad still holds it
    in.KeyUp("Pad dpleft");
    EXPECT_FALSE(in.GetButton("MoveLeft"));
    EXPECT_TRUE(in.GetButtonUp("MoveLeft"));
    for (const auto& [key, button] : std::vector<std::pair<const char*, const char*>>{
             {"Right", "MoveRight"}, {"Down", "MoveDown"}, {"Z", "RotateLeft"}, {"X", "RotateRight"},
             {"Pad dpright", "MoveRight"}, {"Pad dpdown", "MoveDown"}, {"Pad a", "RotateLeft"}, {"Pad b", "RotateRight"}}) {
        in.KeyDown(key);
        EXPECT_TRUE(in.GetButton(button)) << key;
        in.KeyUp(key);
        EXPECT_FALSE(in.GetButton(button)) << key;
    }
    in.EndFrame();
    EXPECT_FALSE(in.GetButtonUp("MoveLeft"));
}

TEST_F(Input, OnScreenDownRepeatsEveryTenth) {
    const double t0 = Now();
    handler->OnMoveDown();
    app.StepSeconds(0.35, Frame);
    handler->OnMoveDownUp();
    app.StepSeconds(0.5, Frame);
    ExpectTimes(mover->Times('D'), {t0, t0 + 0.1, t0 + 0.2, t0 + 0.3});
    EXPECT_EQ(CountSounds(PuzzleSound::MovePill), 4);
}

TEST_F(Input, OnScreenSideRepeatsEveryFifthAndSecondPressStartsNoSecondRepeat) {
    const double t0 = Now();
    handler->OnMoveLeft();
    handler->OnMoveLeft();  // one more move, same repeat
    app.StepSeconds(0.45, Frame);
    handler->OnMoveLeftUp();
    app.StepSeconds(0.5, Frame);
    ExpectTimes(mover->Times('L'), {t0, t0, t0 + 0.2, t0 + 0.4});
    handler->OnMoveRight();
    handler->OnMoveRightUp();
    app.StepSeconds(0.5, Frame);
    EXPECT_EQ(mover->Count('R'), 1);
}

TEST_F(Input, OnScreenRotateIsAlwaysClockwiseWithSound) {
    handler->OnMoveRotate();
    handler->OnMoveRotate();
    app.StepSeconds(0.5, Frame);
    EXPECT_EQ(mover->Count('c'), 2);
    EXPECT_EQ(mover->Count('a'), 0);
    EXPECT_EQ(CountSounds(PuzzleSound::RotatePill), 2);
}

TEST_F(Input, RefusedMoveStillPlaysMoveSound) {
    mover->Accept = false;
    handler->OnMoveRight();
    EXPECT_EQ(CountSounds(PuzzleSound::MovePill), 1);
    app.StepSeconds(0.2, Frame);
    EXPECT_EQ(CountSounds(PuzzleSound::MovePill), 2);
    handler->OnMoveRightUp();
}

TEST_F(Input, NamedButtonsPlayNoSound) {
    ButtonInput::Current().Press("MoveRight");
    app.StepSeconds(0.5, Frame);
    EXPECT_GT(mover->Count('R'), 0);
    EXPECT_TRUE(Sounds.empty());
}

class Clicks : public Engine::Component, public Puzzle::IClickable {
public:
    int Count = 0;
    void Click() override { ++Count; }
};

TEST_F(Input, KeypressListenerClicksAndUsesUpThePress) {
    // The listener reads before the handler; once it used the press the handler sees nothing.
    auto& go = app.ActiveScene().Spawn("PauseButton");
    auto& clicks = go.Add<Clicks>();
    auto& listener = go.Add<Puzzle::ButtonKeypressListener>();
    listener.AxisName = "RotateRight";
    auto& handlerObject = app.ActiveScene().Spawn("Pill2");
    auto& mover2 = handlerObject.Add<RecordingMover>();
    handlerObject.Add<Puzzle::MainPlayInputHandler>();
    app.Step(Frame);
    ButtonInput::Current().Press("RotateRight");
    app.Step(Frame);
    EXPECT_EQ(clicks.Count, 1);
    EXPECT_EQ(mover2.Count('c'), 0);
    app.StepSeconds(0.5, Frame);
    EXPECT_EQ(clicks.Count, 1);  // pressed once
}

}  // namespace
}  // namespace PuzzleTest

TEST(InputBridge, KeysAndPadButtonsFromTheWindowReachTheGameplayButtons) {
    Engine::App app;
    Engine::Input::Attach(app);  // the window's input first, as in the game
    Puzzle::ButtonInput::Current().AttachTo(app);
    Engine::Input::InjectKey(Engine::Key::Left, true);
    Engine::Input::InjectPad(Engine::PadButton::B, true);
    app.Step(1.f / 40.f);
    EXPECT_TRUE(Puzzle::ButtonInput::Current().GetButton("MoveLeft"));
    EXPECT_TRUE(Puzzle::ButtonInput::Current().GetButton("RotateRight"));
    EXPECT_FALSE(Puzzle::ButtonInput::Current().GetButton("MoveRight"));
    Engine::Input::InjectKey(Engine::Key::Left, false);
    app.Step(1.f / 40.f);
    EXPECT_FALSE(Puzzle::ButtonInput::Current().GetButton("MoveLeft"));
    EXPECT_TRUE(Puzzle::ButtonInput::Current().GetButton("RotateRight"));
}

TEST(InputBridge, TapsShorterThanAFrameEachMoveTheCapsule) {
    Engine::App app;
    Engine::Input::Attach(app);
    Puzzle::ButtonInput::Current().AttachTo(app);
    auto& go = app.ActiveScene().Spawn("Pill");
    auto& mover = go.Add<PuzzleTest::RecordingMover>();
    go.Add<Puzzle::MainPlayInputHandler>();
    app.Step(1.f / 40.f);
    for (int i = 0; i < 3; ++i) {  // three taps inside one frame
        Engine::Input::InjectKey(Engine::Key::Left, true);
        Engine::Input::InjectKey(Engine::Key::Left, false);
    }
    app.Step(1.f / 40.f);
    EXPECT_EQ(mover.Count('L'), 3);
    EXPECT_FALSE(Puzzle::ButtonInput::Current().GetButton("MoveLeft"));
    app.StepSeconds(0.5, 1.f / 40.f);
    EXPECT_EQ(mover.Count('L'), 3);
}
