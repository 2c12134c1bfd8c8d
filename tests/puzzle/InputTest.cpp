// Gameplay input: named buttons with one shared repeat delay, the on-screen handlers with
// their own repeats, held buttons going on to the next capsule, and a named button clicking an
// on-screen control.
#include "PuzzleFixture.h"
#include "engine/input/Input.h"
#include "puzzle/ButtonInput.h"
#include "puzzle/ButtonKeypressListener.h"
#include "puzzle/GameLogic.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/MainPlayInputHandler.h"
#include "puzzle/PillManager.h"

#include <cmath>
#include <map>
#include <ostream>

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

struct FrameRateCase {
    float fps;
    int framesPerRepeat;  // the first frame at or past the delay: what a frame overshoots is not carried
};
class HeldRepeat : public Input, public ::testing::WithParamInterface<FrameRateCase> {};

TEST_P(HeldRepeat, WaitsWholeFramesForTheDelay) {
    const float dt = 1.f / GetParam().fps;
    ButtonInput::Current().Press("MoveLeft");
    app.StepSeconds(3.0, dt);
    const auto times = mover->Times('L');
    ASSERT_GE(times.size(), 10u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], GetParam().framesPerRepeat * double(dt), 1e-4) << i;
}

INSTANTIATE_TEST_SUITE_P(Input, HeldRepeat,
                         ::testing::Values(FrameRateCase{40.f, 10}, FrameRateCase{30.f, 8}, FrameRateCase{60.f, 15},
                                           FrameRateCase{144.f, 36}),
                         [](const auto& i) { return std::to_string(int(i.param.fps)) + "fps"; });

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

// What the player does before a frame, and the moves each frame makes ("D", "L c", ...).
struct Deed {
    int beforeFrame;
    char op;  // 'p' press and hold, 'r' release, 't' a tap: pressed and let go before the frame
    const char* button;
};
struct TimingCase {
    const char* name;
    std::vector<Deed> deeds;
    int frames;
    std::map<int, std::string> moves;  // frame -> the calls of that frame, in order
    friend void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }
};
class NamedButtonTiming : public Input, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(NamedButtonTiming, ActOnTheSharedDelayAndKeepEveryTap) {
    auto& in = ButtonInput::Current();
    const double t0 = Now();
    for (int frame = 1; frame <= GetParam().frames; ++frame) {
        for (const Deed& d : GetParam().deeds) {
            if (d.beforeFrame != frame) continue;
            if (d.op != 'r') in.Press(d.button);
            if (d.op != 'p') in.Release(d.button);
        }
        app.Step(Frame);
    }
    std::map<int, std::string> moves;
    for (const auto& call : mover->Calls) {
        std::string& at = moves[int(std::lround((call.At - t0) / Frame))];
        at += (at.empty() ? "" : " ") + std::string(1, call.What);
    }
    EXPECT_EQ(moves, GetParam().moves);
}

INSTANTIATE_TEST_SUITE_P(
    Input, NamedButtonTiming,
    ::testing::Values(
        TimingCase{"held_down_acts_at_once_then_every_quarter_second", {{1, 'p', "MoveDown"}}, 25,
                   {{1, "D"}, {11, "D"}, {21, "D"}}},
        // A second button pressed inside the delay waits for it, and the held one's repeat is
        // not pushed back.
        TimingCase{"a_press_inside_the_delay_waits_for_it",
                   {{1, 'p', "MoveLeft"}, {4, 'p', "MoveDown"}},
                   25,
                   {{1, "L"}, {11, "L D"}, {21, "L D"}}},
        TimingCase{"a_second_press_after_a_release_waits_for_nothing",
                   {{1, 'p', "MoveLeft"}, {3, 'r', "MoveLeft"}, {5, 'p', "MoveLeft"}},
                   16,
                   {{1, "L"}, {5, "L"}, {15, "L"}}},
        // Pressed and let go between two frames: it counts as held for one step, so it moves
        // once and is not lost.
        TimingCase{"a_sub_frame_tap_moves_once", {{5, 't', "MoveLeft"}}, 30, {{5, "L"}}},
        TimingCase{"a_sub_frame_tap_inside_the_delay_moves_once_and_lets_the_held_button_act",
                   {{1, 'p', "MoveDown"}, {4, 't', "RotateRight"}},
                   20,
                   {{1, "D"}, {4, "c D"}, {14, "D"}}},
        TimingCase{"sub_frame_taps_of_one_frame_each_move_in_the_order_made",
                   {{3, 't', "MoveRight"}, {3, 't', "RotateLeft"}, {3, 't', "MoveRight"}},
                   15,
                   {{3, "R a R"}}},
        TimingCase{"a_tap_then_a_hold_of_the_same_button_in_one_frame_is_two_moves",
                   {{2, 't', "MoveLeft"}, {2, 'p', "MoveLeft"}},
                   13,
                   {{2, "L L"}, {12, "L"}}}),
    [](const auto& i) { return std::string(i.param.name); });

// The held Down goes on to the next capsule: it is the player's hand, not the capsule's.
class HeldDownOnABoard : public PuzzleTestBase, public ::testing::WithParamInterface<bool> {
protected:
    HeldDownOnABoard() {
        Puzzle::GameManager::GameState() = Puzzle::GameState::PLAY;
        Puzzle::GameContext::GameMode() = Puzzle::GameDifficult::Easy;  // falls a row a second
        auto& gridObject = app.ActiveScene().Spawn("Grid");
        auto* grid = &gridObject.Add<Puzzle::LayoutGrid>();
        auto& pillObject = app.ActiveScene().Spawn("Pill");
        pill = &pillObject.Add<Puzzle::PillManager>();
        pill->pillTemplate = Engine::Template("Half", [](Engine::GameObject& go) { go.Add<RecordingDisplay>(); });
        handler = &pillObject.Add<Puzzle::MainPlayInputHandler>();
        logic = &app.ActiveScene().Spawn("Logic").Add<Puzzle::GameLogic>();
        logic->pillManager = pill;
        logic->layoutGrid = grid;
        ButtonInput::Current().AttachTo(app);
        pill->OnPillEvent.Subscribe([this](Puzzle::PILL_EVENT e, Puzzle::GameboardTile*, Puzzle::GameboardTile*) {
            if (e == Puzzle::PILL_EVENT::SET) Locks.push_back(app.GetClock().Now().GameTime);
        });
        app.Step(Frame);
        Put(*logic->Board(), 9, 0, 'b', true);  // a virus out of the way: the level goes on
    }
    void HoldDown() {
        if (GetParam()) handler->OnMoveDown();
        else ButtonInput::Current().Press("MoveDown");
    }
    void LetGo() {
        if (GetParam()) handler->OnMoveDownUp();
        else ButtonInput::Current().Release("MoveDown");
    }
    double Repeat() const { return GetParam() ? Puzzle::MainPlayInputHandler::DownRepeat : handler->InputDelay; }

    Puzzle::PillManager* pill = nullptr;
    Puzzle::MainPlayInputHandler* handler = nullptr;
    Puzzle::GameLogic* logic = nullptr;
    std::vector<double> Locks;
};

TEST_P(HeldDownOnABoard, DropsTwoCapsulesInARowUntilReleased) {
    ASSERT_TRUE(pill->DropNextPill());
    HoldDown();
    // 21 steps for the first capsule (20 rows and the lock), 20 for the second on top of it.
    app.StepSeconds(41 * Repeat() + 0.1, Frame);
    ASSERT_EQ(Locks.size(), 2u);
    EXPECT_NEAR(Locks[1] - Locks[0], 20 * Repeat(), 0.03) << "the hold went on with the next capsule";
    app.StepSeconds(Repeat(), Frame);
    ASSERT_NE(pill->HeadTile(), nullptr);
    EXPECT_LT(pill->HeadTile()->GridXY.y, 20) << "and goes on with the third";
    LetGo();
    const int row = pill->HeadTile()->GridXY.y;
    app.StepSeconds(0.7, Frame);  // less than a row's fall after the last drop: only gravity moves it now
    EXPECT_EQ(pill->HeadTile()->GridXY.y, row);
}

TEST_P(HeldDownOnABoard, ARefusedFirstDropStillStartsTheHold) {
    // The capsule rests on a tile: the press locks it, the next one is released and the hold
    // carries it down.
    Put(*logic->Board(), 4, 10, 'y');
    ASSERT_TRUE(pill->DropNextPill());
    while (pill->HeadTile()->GridXY.y > 11) ASSERT_TRUE(pill->MoveTileUpDown(-1));
    HoldDown();
    app.Step(Frame);
    ASSERT_EQ(Locks.size(), 1u);
    ASSERT_NE(pill->HeadTile(), nullptr);
    app.StepSeconds(3 * Repeat() + 0.01, Frame);
    EXPECT_LE(pill->HeadTile()->GridXY.y, 18);
    LetGo();
}

INSTANTIATE_TEST_SUITE_P(Input, HeldDownOnABoard, ::testing::Bool(),
                         [](const auto& i) { return std::string(i.param ? "on_screen_button" : "down_key"); });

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

TEST_F(Input, OnScreenDownRepeatsThroughRefusedDropsUntilReleased) {
    mover->Accept = false;  // every drop refused: the capsule locks, no next one yet
    handler->OnMoveDown();
    app.StepSeconds(0.35, Frame);
    EXPECT_EQ(mover->Count('D'), 4);
    mover->Accept = true;
    app.StepSeconds(0.2, Frame);
    EXPECT_EQ(mover->Count('D'), 6);
    handler->OnMoveDownUp();
    app.StepSeconds(0.5, Frame);
    EXPECT_EQ(mover->Count('D'), 6);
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
