// Exact screen sizes, per-object overrides and the time formats.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "screens/device/DeviceResolution.h"
#include "screens/device/DeviceUtils.h"
#include "screens/device/StringUtils.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;
using namespace Screens;

namespace {

struct ScreenCase {
    const char* name;
    int w, h;
    bool tallPhone, tablet;
};
class ScreenShape : public ::testing::TestWithParam<ScreenCase> {};

// Checks both forms of each question: with the size passed in, and without arguments, where the
// size comes from Screen. The two have to agree.
TEST_P(ScreenShape, OnlyTheListedPortraitSizesCount) {
    const auto& c = GetParam();
    EXPECT_EQ(DeviceUtils::IsIphoneX(c.w, c.h), c.tallPhone);
    EXPECT_EQ(DeviceUtils::IsIpad(c.w, c.h), c.tablet);
    Screen::SetOverride(c.w, c.h);
    EXPECT_EQ(DeviceUtils::IsIphoneX(), c.tallPhone);
    EXPECT_EQ(DeviceUtils::IsIpad(), c.tablet);
    // The override is global and this fixture has no TearDown, so leaving it set would give later
    // tests a false screen size.
    Screen::ClearOverride();
}

// Sizes match exactly and in portrait only: 2436x1125 and 1125x2435 both fail. No row has both
// flags set, and a screen of 0x0 matches neither list.
INSTANTIATE_TEST_SUITE_P(Device, ScreenShape,
                         ::testing::Values(ScreenCase{"x_1125x2436", 1125, 2436, true, false},
                                           ScreenCase{"xs_max_1242x2688", 1242, 2688, true, false},
                                           ScreenCase{"xr_828x1792", 828, 1792, true, false},
                                           ScreenCase{"x_in_landscape", 2436, 1125, false, false},
                                           ScreenCase{"ipad_1536x2048", 1536, 2048, false, true},
                                           ScreenCase{"ipad_pro_2048x2732", 2048, 2732, false, true},
                                           ScreenCase{"ipad_air_1668x2224", 1668, 2224, false, true},
                                           ScreenCase{"ipad_768x1024", 768, 1024, false, true},
                                           ScreenCase{"ipad_in_landscape", 2048, 1536, false, false},
                                           ScreenCase{"one_pixel_off", 1125, 2435, false, false},
                                           ScreenCase{"default_window", 540, 960, false, false},
                                           ScreenCase{"no_screen", 0, 0, false, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// No override is set here, so the answer comes from the open renderer. It follows Resize() without
// a frame being drawn, and after Close() the old 768x1024 no longer counts.
TEST(Device, TheEmulatedWindowSizeIsTheScreenSize) {
    Renderer r;
    RendererOptions o;
    o.Headless = true;
    o.Width = 1125;
    o.Height = 2436;
    ASSERT_TRUE(r.Open(o));
    EXPECT_TRUE(DeviceUtils::IsIphoneX());
    EXPECT_FALSE(DeviceUtils::IsIpad());
    r.Resize(768, 1024);
    EXPECT_TRUE(DeviceUtils::IsIpad());
    r.Close();
    EXPECT_FALSE(DeviceUtils::IsIpad()) << "no screen at all";
}

class Overrides : public ::testing::Test {
protected:
    // Runs even when a check has failed, so a forced screen size does not reach the next test.
    void TearDown() override { Screen::ClearOverride(); }
    // Starts at (1, 2, 3) rather than the origin, so that an untouched position can be told from
    // one overwritten with zeros.
    GameObject& Obj(const char* name) {
        auto& go = app.ActiveScene().Spawn(name, {.position = {1.f, 2.f, 3.f}});
        return go;
    }
    App app;
};

TEST_F(Overrides, TallPhoneAppliesItsListInOrderWhenCreated) {
    Screen::SetOverride(1125, 2436);
    GameObject& title = Obj("Title");
    GameObject& logo = Obj("Logo");
    {
        App::BuildScope scope(app);  // as a scene set-up: the list is filled before the component wakes
        auto& fix = app.ActiveScene().Spawn("Layout").Add<IPhoneXResolution>();
        // A zero position leaves the position alone, and a scale of zero or less leaves the scale
        // alone. Title is listed twice on purpose: if the last entry wrote its empty position, the
        // 500 set by the first would be lost.
        fix.XPosList = {{&title, {0.f, 500.f, 0.f}, 0.f},  // move only
                        {&logo, {}, 1.2f},                 // rescale only
                        {&title, {}, -1.f}};               // keeps both
    }
    // Checked only after the scope has closed, since that is when the component wakes and applies
    // its list.
    EXPECT_EQ(title.transform.LocalPosition, (Vec3{0.f, 500.f, 0.f}));
    EXPECT_EQ(title.transform.LocalScale, Vec3::One());
    EXPECT_EQ(logo.transform.LocalPosition, (Vec3{1.f, 2.f, 3.f}));
    EXPECT_EQ(logo.transform.LocalScale, (Vec3{1.2f, 1.2f, 1.2f}));
    // Moves the object away by hand and then runs a frame. A component that kept enforcing its
    // list would move it back.
    title.transform.LocalPosition = {};
    Screen::SetOverride(540, 960);
    app.Step(0.01f);
    EXPECT_EQ(title.transform.LocalPosition, Vec3{}) << "applied once, not followed";
}

TEST_F(Overrides, OtherScreensAndMissingObjectsChangeNothing) {
    Screen::SetOverride(1125, 2436);  // a tall phone is not a tablet
    GameObject& title = Obj("Title");
    {
        App::BuildScope scope(app);
        auto& tablet = app.ActiveScene().Spawn("TabletLayout").Add<IPadResolution>();
        tablet.XPosList = {{&title, {9.f, 9.f, 0.f}, 2.f}};
    }
    EXPECT_EQ(title.transform.LocalPosition, (Vec3{1.f, 2.f, 3.f}));
    EXPECT_EQ(title.transform.LocalScale, Vec3::One());

    Screen::SetOverride(768, 1024);
    GameObject& gone = Obj("Gone");
    {
        App::BuildScope scope(app);
        auto& tablet = app.ActiveScene().Spawn("TabletLayout2").Add<IPadResolution>();
        tablet.XPosList = {{&gone, {5.f, 5.f, 0.f}, 0.f}, {&title, {}, 2.f}};
        // Destroyed after the list is filled but before the component wakes, so the list holds an
        // object that is gone. Its entry comes first, so stopping there would leave Title
        // unscaled.
        app.DestroyImmediate(&gone);
    }
    EXPECT_EQ(title.transform.LocalScale, (Vec3{2.f, 2.f, 2.f})) << "a destroyed entry is skipped, not fatal";
}

TEST(NonMobileDisabler, SwitchesOnDirectChildrenOnly) {
    App app;
    auto& root = app.ActiveScene().Spawn("DesktopOnly");
    auto& a = root.CreateChild("A");
    auto& b = root.CreateChild("B");
    auto& deep = a.CreateChild("Deep");
    a.SetActive(false);
    b.SetActive(false);
    // Each object carries its own active flag, and ActiveSelf() reads just that. Deep is switched
    // off separately so that reaching past the direct children would show.
    deep.SetActive(false);
    root.Add<Screens::NonMobileDisabler>();
    app.Step(0.01f);
    EXPECT_TRUE(a.ActiveSelf());
    EXPECT_TRUE(b.ActiveSelf());
    EXPECT_FALSE(deep.ActiveSelf());
}

// The same number of seconds in both formats: hms with hours, ms with minutes and seconds only.
struct TimerCase {
    const char* name;
    int seconds;
    const char* hms;
    const char* ms;
};
class Timers : public ::testing::TestWithParam<TimerCase> {};

TEST_P(Timers, FormatTheDurationsParts) {
    EXPECT_EQ(StringUtils::ConvertSecondToTimer(GetParam().seconds), GetParam().hms);
    EXPECT_EQ(StringUtils::ConvertSecondToTimer1(GetParam().seconds), GetParam().ms);
}

// 3725 is 3600 + 2 * 60 + 5. 90000 is a day plus an hour, and the day is dropped, leaving 01. The
// short form drops hours without adding them to the minutes. For -5 the sign stands before two
// padded digits, -05, where printf's %02d would give -5.
INSTANTIATE_TEST_SUITE_P(Device, Timers,
                         ::testing::Values(TimerCase{"zero", 0, "00:00:00", "00:00"},
                                           TimerCase{"hour_minutes_seconds", 3725, "01:02:05", "02:05"},
                                           TimerCase{"last_second_of_a_day", 86399, "23:59:59", "59:59"},
                                           TimerCase{"whole_days_dropped", 90000, "01:00:00", "00:00"},
                                           TimerCase{"hours_dropped_by_the_short_form", 7265, "02:01:05", "01:05"},
                                           TimerCase{"negative_keeps_its_sign", -5, "00:00:-05", "00:-05"}),
                         [](const auto& i) { return std::string(i.param.name); });

struct DoubleCase {
    const char* name;
    double seconds;
    const char* expected;
};
class DoubleTimers : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleTimers, FormatWithUnits) {
    EXPECT_EQ(StringUtils::ConvertSecondToTimerDouble(GetParam().seconds), GetParam().expected);
}

// Seconds are rounded to the millisecond first and cut to whole seconds after that. So 59.4 stays
// 59, while 59.9996 becomes 60.000 and carries into the minute. Not-a-number has to read as zero,
// since converting it to an integer is undefined in C++.
INSTANTIATE_TEST_SUITE_P(Device, DoubleTimers,
                         ::testing::Values(DoubleCase{"under_a_minute", 59.0, "00h:00m:59s"},
                                           DoubleCase{"fraction_dropped", 59.4, "00h:00m:59s"},
                                           DoubleCase{"rounded_to_the_millisecond", 59.9996, "00h:01m:00s"},
                                           DoubleCase{"hours", 3725.0, "01h:02m:05s"},
                                           DoubleCase{"a_day_and_an_hour", 90000.0, "01h:00m:00s"},
                                           DoubleCase{"not_a_number_reads_zero", std::nan(""), "00h:00m:00s"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(StringUtils, DocumentsPathSitsBesideTheAppFolder) {
    // The last two parts of the path, Game.app and Data, give way to Documents. With a single
    // folder before Data, as in the last case, that folder is kept.
    EXPECT_EQ(StringUtils::GetiPhoneDocumentsPath("/var/mobile/Containers/Data/Application/ABCD/Game.app/Data"),
              "/var/mobile/Containers/Data/Application/ABCD/Documents");
    EXPECT_EQ(StringUtils::GetiPhoneDocumentsPath("Data"), "/Documents") << "too short to cut";
    EXPECT_EQ(StringUtils::GetiPhoneDocumentsPath("folder/Data"), "folder/Documents") << "cut leaves no slash";
}

}  // namespace
