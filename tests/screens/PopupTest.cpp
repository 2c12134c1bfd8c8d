// The shared popup animation's timing and the message box's stored actions, driven by clicks.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Drawable.h"
#include "engine/render/SpriteCollection.h"
#include "engine/ui/Controls.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiTest.h"
#include "screens/popup/PopupBase.h"
#include "screens/popup/PopupUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Engine;
using Screens::PopupBase;
using Screens::PopupUI;

namespace {

// The waits in these tests are whole numbers of these frames. The checks at 0.28 s and 0.32 s
// after a Hide fall two frames either side of the 0.3 s close.
constexpr float Dt = 0.01f;

// Gives each test its own app with a canvas and one message box. Click sounds and the actions made
// in StoredActions write to the same list, order, so their sequence can be compared.
class PopupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever sprite is asked for becomes a plain grey square of the wanted size, so the
        // tests depend on no image.
        SpriteCollection::SetProvider([](std::string_view, int px) { return Bitmap(px, px, {200, 200, 200, 255}); });
        // The UI system is reached through static calls and so outlives a single test; it is reset
        // before this app is attached to it.
        UISystem::Reset();
        UISystem::Attach(app);
        canvas = &app.ActiveScene().Spawn("Canvas");
        canvas->Add<Canvas>();
        box = &PopupUI::Create(*canvas);
        // The handler is shared by all boxes and captures this fixture, so it has to be set again
        // for each test.
        PopupUI::ClickSound() = [this] { order.push_back("click"); };
        app.Step(Dt);
    }
    // TearDown runs before the fixture's members are destroyed, so the UI system is reset while
    // app still exists.
    void TearDown() override { UISystem::Reset(); }
    void Wait(double seconds) { app.StepSeconds(seconds, Dt); }
    App app;
    GameObject* canvas = nullptr;
    PopupUI* box = nullptr;
    std::vector<std::string> order;
};

// Times in seconds from the Show; negative means "not done".
struct TimingCase {
    const char* name;
    double hideAt;
    double reshowAt;  // < 0: no second Show
    double checkAt;
    // Expected state at checkAt, for both the popup and the active flag of its panel.
    bool open;
};
// The parameter comes in through WithParamInterface because PopupFixture already derives from
// Test.
class PopupTiming : public PopupFixture, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(PopupTiming, ClosesThreeTenthsAfterHide) {
    const auto& c = GetParam();
    PopupBase& base = *box->PopupBase;
    EXPECT_FALSE(base.IsOpen());
    box->Show("Title", "Text");
    EXPECT_TRUE(base.IsOpen());
    double now = 0.0;
    // Turns times counted from the Show into waits counted from now. With 0.5, 0.65 and 0.82 it
    // waits 0.5, 0.15 and 0.17 s; a time already past waits for nothing and leaves now as it is.
    auto until = [&](double t) {
        if (t > now) Wait(t - now);
        now = std::max(now, t);
    };
    until(c.hideAt);
    base.Hide();
    if (c.reshowAt >= 0.0) {
        until(c.reshowAt);
        base.Show();
    }
    until(c.checkAt);
    EXPECT_EQ(base.IsOpen(), c.open);
    EXPECT_EQ(UiTest::Find(app, "PopupUI/Dim/Box")->ActiveSelf(), c.open) << "the panel goes with it";
}

INSTANTIATE_TEST_SUITE_P(
    Popup, PopupTiming,
    ::testing::Values(TimingCase{"still_open_just_before", 0.5, -1, 0.5 + 0.28, true},
                      TimingCase{"closed_after_the_timer", 0.5, -1, 0.5 + 0.32, false},
                      TimingCase{"closed_while_still_opening", 0.1, -1, 0.1 + 0.32, false},
                      TimingCase{"reshow_inside_the_window_still_ends_closed", 0.5, 0.65, 0.5 + 0.32, false},
                      TimingCase{"reshow_after_the_window_stays_open", 0.5, 0.9, 1.5, true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PopupFixture, ClosingWhileOpeningTurnsTheFadeBack) {
    auto* fade = box->PopupBase->TweenAlpha.Get();
    box->Show("", "Text");
    Wait(0.1);
    const float opened = fade->Factor();
    // The fade must be well away from both ends here, or the comparisons after the Hide would say
    // nothing about its direction.
    ASSERT_GT(opened, 0.2f);
    ASSERT_LT(opened, 0.8f);
    box->Hide();
    Wait(0.05);
    EXPECT_LT(fade->Factor(), opened) << "backward from where it stood, no jump to the end";
    EXPECT_GT(fade->Factor(), 0.f);
}

TEST_F(PopupFixture, APopupWithOnlyAFadeStillOpensAndCloses) {
    auto& root = canvas->CreateChild("Plain");
    auto& base = root.Add<PopupBase>();
    auto& shade = root.CreateChild("Shade");
    // TweenScale is left unset, so opening and closing have to work with the fade alone.
    base.TweenAlpha = &shade.Add<TweenAlpha>();
    shade.SetActive(false);
    app.Step(Dt);
    base.Show();
    EXPECT_TRUE(base.IsOpen());
    Wait(0.4);
    EXPECT_FLOAT_EQ(shade.Get<CanvasGroup>()->Alpha, 1.f);
    base.Hide();
    Wait(0.35);
    EXPECT_FALSE(base.IsOpen());
}

TEST_F(PopupFixture, AnObjectDestroyedBeforeTheTimerIsSkippedAndTheOtherStillCloses) {
    auto& root = canvas->CreateChild("Split");
    auto& base = root.Add<PopupBase>();
    auto& shade = root.CreateChild("Shade");
    base.TweenAlpha = &shade.Add<TweenAlpha>();
    auto& panel = root.CreateChild("Panel");
    base.TweenScale = &panel.Add<TweenScale>();
    app.Step(Dt);
    base.Show();
    Wait(0.4);
    base.Hide();
    // Destroyed after the Hide but before its 0.3 s are up, so the close finds the object of
    // TweenAlpha gone and must still reach the panel held through TweenScale.
    app.Destroy(&shade);
    Wait(0.35);
    EXPECT_EQ(UiTest::Find(app, "Split/Shade"), nullptr);
    EXPECT_FALSE(panel.ActiveSelf());
    EXPECT_FALSE(base.IsOpen());
}

enum class Press { Yes, No, Exit };
struct ActionCase {
    const char* name;
    bool firstYes, firstNo;    // actions given to the first Show
    bool secondShow;           // Show again, with a yes action only when secondYes
    bool secondYes;
    Press press;
    // Each action adds its name and a space, so one that ran twice would show as "yesA yesA ".
    const char* expected;      // actions run, in order
};
class StoredActions : public PopupFixture, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(StoredActions, RunTheRightActionOnce) {
    const auto& c = GetParam();
    std::string ran;
    // ran tells which action ran, while order tells when it ran relative to the click sound.
    auto act = [&](const char* what) -> PopupUI::Action {
        return [&ran, this, what] {
            ran += what;
            order.push_back("action");
        };
    };
    PopupUI::Action yesA = act("yesA "), noA = act("noA "), yesB = act("yesB ");
    box->Show("Reset Game", "Are you sure reset game?", c.firstYes ? yesA : nullptr, c.firstNo ? noA : nullptr);
    // Comes with no wait after the first Show. Without a yes action it leaves yesA stored; with
    // one, yesB takes its place.
    if (c.secondShow) box->Show("Again", "Text", c.secondYes ? yesB : nullptr, nullptr);
    Wait(0.4);
    const char* path = c.press == Press::Yes ? "PopupUI/Dim/Box/Buttons/Yes"
                       : c.press == Press::No ? "PopupUI/Dim/Box/Buttons/No"
                                              : "PopupUI/Dim/Box/Exit";
    ASSERT_TRUE(UiTest::Click(app, path));
    EXPECT_EQ(ran, c.expected);
    // Both actions are dropped whichever button was pressed, so one that was not chosen cannot run
    // at a later press.
    EXPECT_FALSE(box->YesCallback);
    EXPECT_FALSE(box->NoCallback);
    Wait(0.35);
    EXPECT_FALSE(box->PopupBase->IsOpen());
    const std::vector<std::string> heard =
        std::string(c.expected).empty() ? std::vector<std::string>{"click"} : std::vector<std::string>{"click", "action"};
    EXPECT_EQ(order, heard) << "the click sound comes first";
}

INSTANTIATE_TEST_SUITE_P(
    Popup, StoredActions,
    ::testing::Values(ActionCase{"yes_runs_yes", true, true, false, false, Press::Yes, "yesA "},
                      ActionCase{"no_runs_no", true, true, false, false, Press::No, "noA "},
                      ActionCase{"no_without_an_action_only_closes", true, false, false, false, Press::No, ""},
                      ActionCase{"empty_second_show_keeps_the_first", true, false, true, false, Press::Yes, "yesA "},
                      ActionCase{"second_show_replaces", true, false, true, true, Press::Yes, "yesB "},
                      ActionCase{"exit_runs_neither", true, true, false, false, Press::Exit, ""}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PopupFixture, AnActionThatShowsTheBoxAgainHasItClosedAtOnce) {
    std::string ran;
    // The inner Show runs while the press on Yes is still being handled. It sets the new text and
    // stores the second action, then the Hide belonging to that press drops the action and closes
    // the box. So the label reads "Second" while ran holds just "first ".
    box->Show("One", "First", [&] {
        ran += "first ";
        box->Show("Two", "Second", [&] { ran += "second "; });
    });
    Wait(0.4);
    ASSERT_TRUE(UiTest::Click(app, "PopupUI/Dim/Box/Buttons/Yes"));
    EXPECT_EQ(ran, "first ");
    EXPECT_FALSE(box->YesCallback) << "the closing Hide follows the action";
    EXPECT_EQ(UiTest::LabelText(app, "PopupUI/Dim/Box/Message"), "Second");
    Wait(0.35);
    EXPECT_FALSE(box->PopupBase->IsOpen());
}

TEST_F(PopupFixture, HideNoLeavesOneCentredButtonAndShowBringsBothBack) {
    box->Show("Info", "Room is full").HideNo();
    Wait(0.4);
    // This pointer is used again after the close and the second Show, which works because closing
    // deactivates the box and keeps its objects.
    GameObject* yes = UiTest::Find(app, "PopupUI/Dim/Box/Buttons/Yes");
    EXPECT_FALSE(UiTest::Find(app, "PopupUI/Dim/Box/Buttons/No")->ActiveSelf());
    EXPECT_FLOAT_EQ(yes->transform.LocalPosition.x, 0.f);
    EXPECT_EQ(UiTest::LabelText(app, "PopupUI/Dim/Box/Title"), "Info");
    ASSERT_TRUE(UiTest::Click(app, "PopupUI/Dim/Box/Buttons/Yes"));
    Wait(0.35);
    // No HideNo follows this time: hiding the button lasts for one showing, and Yes moves left of
    // the centre again to make room for No.
    box->Show("Again", "Both");
    EXPECT_TRUE(UiTest::Find(app, "PopupUI/Dim/Box/Buttons/No")->ActiveSelf());
    EXPECT_LT(yes->transform.LocalPosition.x, 0.f);
}

TEST_F(PopupFixture, TheDimLayerKeepsPressesOffWhatIsBelow) {
    auto& below = canvas->CreateChild("Below");
    below.transform.LocalPosition = {0.f, -450.f, 0.f};
    below.Add<UiImage>().Size = {200.f, 80.f};
    int clicks = 0;
    below.Add<Button>().OnClick.Subscribe([&] { ++clicks; });
    // Below was added to the canvas after the popup, so the popup has to be moved behind it in
    // sibling order to lie on top.
    UiTest::Find(app, "PopupUI")->SetAsLastSibling();
    app.Step(Dt);
    box->Show("", "Text");
    Wait(0.4);
    EXPECT_FALSE(UiTest::Click(app, "Below"));
    // Click has already refused the covered button; a raw press and release at its position checks
    // that the pointer does not get through either.
    UiTest::PointerDown(app, {0.f, -450.f});
    UiTest::PointerUp(app, {0.f, -450.f});
    EXPECT_EQ(clicks, 0);
    box->Hide();
    Wait(0.35);
    EXPECT_TRUE(UiTest::Click(app, "Below"));
    // Exactly one click in total shows that the earlier presses were not counted late.
    EXPECT_EQ(clicks, 1);
}

}  // namespace

// A full-screen advert over a popup takes the back key: the popup beneath stays, and once the
// layer is gone the key reaches the popup again. The topmost popup is the one shown last.
TEST_F(PopupFixture, ALayerOverThePopupTakesTheBackKeyFirst) {
    box->Show("Title", "Message");
    Wait(0.5);
    ASSERT_EQ(PopupBase::Topmost(app), box->PopupBase.Get());

    GameObject& layer = app.ActiveScene().Spawn("AdInterstitial");
    int backs = 0;
    layer.Add<Screens::BackCatcher>().OnBack = [&] { ++backs; };
    EXPECT_TRUE(PopupBase::BackOnTopmost(app));
    // Longer than the 0.3 s close, so a popup that the back key had wrongly hidden would be gone
    // by the check.
    Wait(0.5);
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(box->PopupBase->IsShown()) << "the popup under the advert stays";

    layer.SetActive(false);
    // Returns true as before, but now for the popup: the inactive layer is passed over and backs
    // stays at 1.
    EXPECT_TRUE(PopupBase::BackOnTopmost(app));
    Wait(0.5);
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(box->PopupBase->IsOpen()) << "with the layer gone the back key closes the popup";
    EXPECT_EQ(PopupBase::Topmost(app), nullptr);
    // With no popup or layer left to take it, the back key is reported as unhandled.
    EXPECT_FALSE(PopupBase::BackOnTopmost(app));
}
