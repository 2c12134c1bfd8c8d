// Controls driven through injected pointer, touch, key and text events, as a player would.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiTest.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;

namespace {

// Gives a test its own App with one Canvas under which the controls are put. Canvas and pointer
// positions share one system: the origin is in the middle and y grows upwards, so a press at an
// element's position hits its centre.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UISystem::Reset();
        UISystem::Attach(app);
        canvas = &app.ActiveScene().Spawn("Canvas");
        canvas->Add<Canvas>();
    }
    void TearDown() override {
        // While the fixture's members live: controls report to them as they go away.
        app.DestroyImmediate(canvas);
        // Comes after the canvas is destroyed, so the controls go away while the UI system is
        // still attached to the app.
        UISystem::Reset();
    }
    // Places the element relative to its parent and gives it a sized image. That image is enough
    // to take a press: the Covered case below uses a bare one to keep the button from hearing
    // anything.
    GameObject& Element(GameObject& parent, const char* name, Vec3 at, Vec2 size) {
        auto& go = parent.CreateChild(name);
        go.transform.LocalPosition = at;
        go.Add<UiImage>().Size = size;
        return go;
    }
    // The subscribers append to one log, so a single string comparison checks which events came,
    // how often and in what order.
    Button& MakeButton(const char* name, Vec3 at = {}) {
        auto& b = Element(*canvas, name, at, {200.f, 80.f}).Add<Button>();
        b.OnPress.Subscribe([this] { log += "press "; });
        b.OnRelease.Subscribe([this] { log += "release "; });
        b.OnClick.Subscribe([this] { log += "click "; });
        return b;
    }
    std::string log;
    App app;
    GameObject* canvas = nullptr;
};

// Tap lets go on the button and PressAndLeave lets go away from it. Disabled and Covered are taps
// that must not reach the button.
enum class Gesture { Tap, PressAndLeave, Disabled, Covered };
struct ButtonCase {
    // Becomes part of the test's name through the generator below, so it may hold only letters,
    // digits and underscores, and must differ between cases.
    const char* name;
    bool touch;
    Gesture gesture;
    // The whole log after the gesture, with the space that follows each word; empty when the
    // button must hear nothing.
    const char* expected;
};
class ButtonPress : public UiFixture, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonPress, ReportsPressReleaseAndClick) {
    const auto& c = GetParam();
    Button& b = MakeButton("Play", {0.f, 100.f, 0.f});
    app.Step(UiTest::FrameTime);
    if (c.gesture == Gesture::Disabled) b.SetInteractable(false);
    // Made after the button under the same parent, so it lies on top; 300 by 300 on the same
    // centre hides the whole 200 by 80 button.
    if (c.gesture == Gesture::Covered) Element(*canvas, "Cover", {0.f, 100.f, 0.f}, {300.f, 300.f});
    // The button spans y 60 to 140, so `off` is far below its lower edge.
    const Vec2 on{0.f, 100.f}, off{0.f, -300.f};
    UiTest::PointerDown(app, on, c.touch);
    EXPECT_EQ(b.IsPressed(), c.gesture == Gesture::Tap || c.gesture == Gesture::PressAndLeave);
    // Letting go elsewhere still reports the release, but no click.
    UiTest::PointerUp(app, c.gesture == Gesture::PressAndLeave ? off : on, c.touch);
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(b.IsPressed());
}

INSTANTIATE_TEST_SUITE_P(
    Ui, ButtonPress,
    ::testing::Values(ButtonCase{"pointer_tap_clicks", false, Gesture::Tap, "press release click "},
                      ButtonCase{"touch_tap_clicks", true, Gesture::Tap, "press release click "},
                      ButtonCase{"pointer_released_elsewhere", false, Gesture::PressAndLeave, "press release "},
                      ButtonCase{"touch_released_elsewhere", true, Gesture::PressAndLeave, "press release "},
                      ButtonCase{"pointer_on_disabled", false, Gesture::Disabled, ""},
                      ButtonCase{"touch_on_disabled", true, Gesture::Disabled, ""},
                      ButtonCase{"covered_by_a_later_sibling", false, Gesture::Covered, ""}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(UiFixture, DisabledButtonShowsItsColourAndHiddenButtonsDoNotClick) {
    Button& b = MakeButton("Play");
    app.Step(UiTest::FrameTime);
    b.SetInteractable(false);
    // Read with no frame in between: the colour has to change within SetInteractable itself.
    EXPECT_EQ(b.GetComponent<UiImage>()->Color, b.DisabledColor);
    b.SetInteractable(true);
    EXPECT_TRUE(UiTest::Click(app, "Canvas/Play"));
    b.GetGameObject().SetActive(false);
    EXPECT_FALSE(UiTest::Click(app, "Canvas/Play"));
    // One click's worth of events: neither disabling, enabling nor the refused click on the hidden
    // button added any.
    EXPECT_EQ(log, "press release click ");
}

TEST_F(UiFixture, TwoFingersPressTwoButtonsAtOnce) {
    // The buttons are 200 wide, so they span x -300 to -100 and 100 to 300, and neither finger can
    // touch both.
    Button& left = MakeButton("Left", {-200.f, 0.f, 0.f});
    Button& right = MakeButton("Right", {200.f, 0.f, 0.f});
    app.Step(UiTest::FrameTime);
    Input::InjectPointer({PointerPhase::Down, 1, {-200.f, 0.f}, true, {}});
    // Both presses are queued before a single step, so one frame has to handle two pointers, told
    // apart by their ids 1 and 2.
    Input::InjectPointer({PointerPhase::Down, 2, {200.f, 0.f}, true, {}});
    app.Step(UiTest::FrameTime);
    EXPECT_TRUE(left.IsPressed());
    EXPECT_TRUE(right.IsPressed());
    Input::InjectPointer({PointerPhase::Up, 2, {200.f, 0.f}, true, {}});
    app.Step(UiTest::FrameTime);
    EXPECT_TRUE(left.IsPressed()) << "the other finger still holds it";
    EXPECT_FALSE(right.IsPressed());
}

TEST_F(UiFixture, ToggleFlipsAndShowsItsCheckmark) {
    auto& go = Element(*canvas, "Music", {}, {120.f, 60.f});
    auto& t = go.Add<Toggle>();
    auto& tick = go.CreateChild("Tick");
    t.Checkmark = &tick;
    std::string seen;
    t.OnValueChanged.Subscribe([&](bool on) { seen += on ? "on " : "off "; });
    app.Step(UiTest::FrameTime);
    // The toggle starts off, and its checkmark is hidden by the end of the first frame.
    EXPECT_FALSE(tick.ActiveSelf());
    ASSERT_TRUE(UiTest::Click(app, "Music"));
    EXPECT_TRUE(t.IsOn());
    EXPECT_TRUE(tick.ActiveSelf());
    ASSERT_TRUE(UiTest::Click(app, "Music", true));
    EXPECT_EQ(seen, "on off ");
    // The value does change here, from off to on, so a set that notified would have added a third
    // word.
    t.SetIsOn(true, false);
    EXPECT_EQ(seen, "on off ") << "a quiet set does not notify";
}

// A field with its text and placeholder labels wired up, and a button well below it whose press
// takes the focus away. Finished edits are collected in a list, so a test can check that an edit
// is reported once.
class TextField : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        auto& go = Element(*canvas, "Name", {0.f, 200.f, 0.f}, {400.f, 80.f});
        field = &go.Add<InputField>();
        auto& text = go.CreateChild("Text").Add<Label>();
        field->TextLabel = &text;
        auto& hint = go.CreateChild("Placeholder").Add<Label>();
        hint.SetText("Your name");
        field->PlaceholderLabel = &hint;
        field->OnEndEdit.Subscribe([this](const std::string& s) { ended.push_back(s); });
        MakeButton("Elsewhere", {0.f, -200.f, 0.f});
        app.Step(UiTest::FrameTime);
    }
    std::vector<std::string> ended;
    InputField* field = nullptr;
};

TEST_F(TextField, TypedUtf8ShowsAndBackspaceTakesWholeLetters) {
    ASSERT_TRUE(UiTest::Type(app, "Name", "Nguyễn Văn"));
    EXPECT_TRUE(field->IsFocused());
    EXPECT_EQ(field->GetText(), "Nguyễn Văn");
    EXPECT_EQ(UiTest::LabelText(app, "Name/Text"), "Nguyễn Văn");
    EXPECT_FALSE(UiTest::Find(app, "Name/Placeholder")->ActiveSelf());
    EXPECT_TRUE(UiTest::Find(app, "Name/Text")->Get<Label>()->KeepTail) << "a long line would run out of the field";
    // Takes n, ă, V and the space. Counted in bytes, four steps would stop one short and leave the
    // space behind, since ă takes two.
    for (int i = 0; i < 4; ++i) UiTest::PressKey(app, Key::Backspace);
    EXPECT_EQ(field->GetText(), "Nguyễn") << "ă is one letter of two bytes";
    UiTest::PressKey(app, Key::Return);
    EXPECT_FALSE(field->IsFocused());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], "Nguyễn");
}

TEST_F(TextField, LimitCountsLettersAndAPressElsewhereEndsTheEdit) {
    field->CharacterLimit = 6;
    ASSERT_TRUE(UiTest::Type(app, "Name", "Trần Thị"));
    // Six letters, the space included. ầ takes three bytes, so a limit counted in bytes would have
    // stopped at "Trần".
    EXPECT_EQ(field->GetText(), "Trần T");
    ASSERT_TRUE(UiTest::Click(app, "Elsewhere"));
    EXPECT_FALSE(field->IsFocused());
    EXPECT_FALSE(Input::TextInputActive());
    // Losing the focus reports the edit just as Return does, and only once.
    EXPECT_EQ(ended.size(), 1u);
    Input::InjectText("ignored");
    app.Step(UiTest::FrameTime);
    EXPECT_EQ(field->GetText(), "Trần T") << "an unfocused field takes no text";
}

TEST_F(UiFixture, GridLaysOutOnlyItsVisibleChildren) {
    auto& row = canvas->CreateChild("Buttons");
    auto& grid = row.Add<GridLayout>();
    grid.CellSize = {200.f, 80.f};
    grid.Spacing = {40.f, 0.f};
    GameObject& yes = Element(row, "Yes", {}, {200.f, 80.f});
    GameObject& no = Element(row, "No", {}, {200.f, 80.f});
    app.Step(UiTest::FrameTime);
    // Cells 200 wide with a gap of 40 put the centres 240 apart, so two of them centred on the row
    // sit at -120 and 120.
    EXPECT_FLOAT_EQ(yes.transform.LocalPosition.x, -120.f);
    EXPECT_FLOAT_EQ(no.transform.LocalPosition.x, 120.f);
    no.SetActive(false);
    app.Step(UiTest::FrameTime);
    EXPECT_FLOAT_EQ(yes.transform.LocalPosition.x, 0.f) << "one button is centred";
    // Three visible children in two columns make two rows. With cells 80 high and no vertical gap,
    // the rows lie at y 40 and -40.
    grid.Columns = 2;
    no.SetActive(true);
    Element(row, "Third", {}, {200.f, 80.f});
    app.Step(UiTest::FrameTime);
    EXPECT_FLOAT_EQ(UiTest::Find(app, "Buttons/Third")->transform.LocalPosition.x, 0.f) << "short last row centred";
    EXPECT_FLOAT_EQ(UiTest::Find(app, "Buttons/Third")->transform.LocalPosition.y, -40.f);
    EXPECT_FLOAT_EQ(yes.transform.LocalPosition.y, 40.f);
}

// A list 1000 high in a view 400 high. The 600 left over let the content's y run from -300,
// showing the top, to 300, showing the bottom; the normalized y runs the other way, from 1 to 0.
class Scrolling : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        auto& view = Element(*canvas, "List", {}, {400.f, 400.f});
        view.Add<RectClip>().Size = {400.f, 400.f};
        scroll = &view.Add<ScrollView>();
        content = &view.CreateChild("Content");
        content->Add<UIElement>().Size = {400.f, 1000.f};
        scroll->Content = content;
        scroll->SetNormalizedPosition({0.f, 1.f});
        for (int i = 0; i < 10; ++i) {
            // Row0 is centred at 450 in the content, and the others follow 100 apart. At 90 high
            // they leave gaps of 10.
            auto& row = Element(*content, ("Row" + std::to_string(i)).c_str(), {0.f, 450.f - i * 100.f, 0.f}, {380.f, 90.f});
            row.Add<Button>().OnClick.Subscribe([this, i] { clicked.push_back(i); });
        }
        app.Step(UiTest::FrameTime);
    }
    ScrollView* scroll = nullptr;
    GameObject* content = nullptr;
    std::vector<int> clicked;
};

TEST_F(Scrolling, StartsAtTheTopAndRowsOutsideTheViewCannotBeClicked) {
    EXPECT_FLOAT_EQ(content->transform.LocalPosition.y, -300.f);
    EXPECT_TRUE(UiTest::Click(app, "Row0"));
    // Row8 is at -350 in the content, which is itself at -300, so it lies at -650 while the view
    // ends at -200.
    EXPECT_FALSE(UiTest::Click(app, "Row8")) << "clipped away below the view";
    EXPECT_EQ(clicked, std::vector<int>{0});
}

TEST_F(Scrolling, ADragThatStartsOnARowScrollsInsteadOfClicking) {
    // With the content at -300 this lands on the centre of Row3, a button that would take the
    // press as a click if the finger stayed put.
    UiTest::PointerDown(app, {0.f, -150.f}, true);
    UiTest::PointerMove(app, {0.f, -100.f}, true);
    UiTest::PointerMove(app, {0.f, 250.f}, true);
    UiTest::PointerUp(app, {0.f, 250.f}, true);
    EXPECT_TRUE(clicked.empty());
    // The finger rose 400 in two moves, 50 and then 350, and the content went from -300 to 100:
    // the first move counts in full, and so does the stretch beyond the view's edge at 200.
    EXPECT_FLOAT_EQ(content->transform.LocalPosition.y, 100.f);
    // With the content at 100 this falls in the gap between Row5 and Row6, so a drag can also
    // start where there is no row.
    UiTest::PointerDown(app, {0.f, 0.f});
    UiTest::PointerMove(app, {0.f, 5000.f});
    UiTest::PointerUp(app, {0.f, 5000.f});
    EXPECT_FLOAT_EQ(content->transform.LocalPosition.y, 300.f) << "clamped at the bottom";
    EXPECT_NEAR(scroll->NormalizedPosition().y, 0.f, 1e-5f);
    Input::InjectPointer({PointerPhase::Wheel, 0, {0.f, 0.f}, false, {0.f, -1.f}});
    app.Step(UiTest::FrameTime);
    EXPECT_FLOAT_EQ(content->transform.LocalPosition.y, 300.f) << "wheel down at the bottom stays";
    Input::InjectPointer({PointerPhase::Wheel, 0, {0.f, 0.f}, false, {0.f, 1.f}});
    app.Step(UiTest::FrameTime);
    // A wheel turn up goes back towards the top, which lowers the content's y by one step.
    EXPECT_FLOAT_EQ(content->transform.LocalPosition.y, 300.f - scroll->WheelStep);
}

}  // namespace
