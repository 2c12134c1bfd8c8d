/*
 * Checks the ray, line and rotation helpers against small scenes whose distances can be worked out
 * by hand. The fan cases test the arithmetic of ray origins alone, without an App. The cast tests
 * then place colliders on chosen layers and compare hit points, and the rotation test steps the
 * clock. Debug lines are shared static state, so the test that counts them clears them first.
 */
#include "engine/core/App.h"
#include "services/framework/RayCasts.h"
#include "services/framework/Rotate.h"

#include <gtest/gtest.h>

using namespace Engine;
using Tavri::LineCastHelper;
using Tavri::RayDirection;
using Tavri::TavriRayCast;

namespace {

struct FanCase {
    const char* name;
    RayDirection dir;
    int index, rays;
    float space;
    Vec2 origin, direction;
};
class RayFan : public ::testing::TestWithParam<FanCase> {};

// Box from (0,0) to (4,2).
TEST_P(RayFan, OriginsRunAlongTheFace) {
    const auto& c = GetParam();
    Bounds2D b{{0, 0}, {4, 2}};
    Vec2 o, d;
    // The origin and the direction come back through the last two arguments.
    TavriRayCast::RayOrigin(b, c.index, c.rays, c.dir, c.space, o, d);
    EXPECT_NEAR(o.x, c.origin.x, 1e-5);
    EXPECT_NEAR(o.y, c.origin.y, 1e-5);
    EXPECT_EQ(d, c.direction);
}

// Origins are spread evenly from one end of the face to the other, after the space is taken off
// both ends. For down_quarter, index 1 of 5 rays over a width of 4 gives 4 * 1 / 4 = 1. For
// right_middle_with_space, the face runs from y 0.5 to 1.5 and the middle ray lies at 1. Index 9
// of 3 rays is treated as the last one, at x = 4.
INSTANTIATE_TEST_SUITE_P(
    Framework, RayFan,
    ::testing::Values(FanCase{"left_first_of_two_at_top", RayDirection::Left, 0, 2, 0, {0, 2}, {-1, 0}},
                      FanCase{"left_last_of_two_at_bottom", RayDirection::Left, 1, 2, 0, {0, 0}, {-1, 0}},
                      FanCase{"right_middle_with_space", RayDirection::Right, 1, 3, 0.5f, {4, 1}, {1, 0}},
                      FanCase{"up_first_inset", RayDirection::Up, 0, 5, 0.5f, {0.5f, 2}, {0, 1}},
                      FanCase{"down_quarter", RayDirection::Down, 1, 5, 0, {1, 0}, {0, -1}},
                      FanCase{"index_past_end_clamped", RayDirection::Up, 9, 3, 0, {4, 2}, {0, 1}},
                      FanCase{"single_ray_uses_start", RayDirection::Up, 0, 1, 0, {0, 2}, {0, 1}},
                      FanCase{"unknown_direction_is_still", static_cast<RayDirection>(7), 0, 2, 0, {0, 0}, {0, 0}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(RayCast, HitsTheNearestColliderOnTheMaskedLayers) {
    App app;
    auto& probe = app.ActiveScene().Spawn("Probe", {.position = {0, 0, 0}});
    auto& box = probe.Add<BoxCollider2D>();
    box.Size = {1, 1};
    // The masks below leave out layer 1, so a ray cannot report the box it starts from.
    probe.Layer = 1;
    auto& nearWall = app.ActiveScene().Spawn("Near", {.position = {3, 0, 0}});
    nearWall.Add<BoxCollider2D>();
    nearWall.Layer = 2;
    auto& farWall = app.ActiveScene().Spawn("Far", {.position = {6, 0, 0}});
    farWall.Add<BoxCollider2D>();
    farWall.Layer = 3;

    // A mask holds one bit per layer number. The ray leaves the right face at x = 0.5 and meets
    // the near wall's left face at 3 - 0.5 = 2.5, a distance of 2.
    auto hit = TavriRayCast::RayCast(box, 0, 2, RayDirection::Right, 10.f, 1 << 2 | 1 << 3, 0.25f, Color::Red(), false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit.Collider->GetGameObject(), &nearWall);
    EXPECT_NEAR(hit.Point.x, 2.5f, 1e-4);
    EXPECT_NEAR(hit.Distance, 2.0f, 1e-4);

    Collider2D* seen = nullptr;
    bool called = false;
    // With layer 3 alone in the mask, the ray passes through the near wall and finds the far one.
    TavriRayCast::RayCastCollider(box, 0, 2, RayDirection::Right, 10.f, 1 << 3, Color::Red(),
                                  [&](Collider2D* c) { called = true; seen = c; }, false);
    EXPECT_TRUE(called);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(&seen->GetGameObject(), &farWall);

    // Too short, or moved away: the callback hears "nothing".
    farWall.transform.LocalPosition = {0, 50, 0};
    // Here seen still holds the far wall, so it can only become null if the callback runs with
    // null.
    TavriRayCast::RayCastCollider(box, 0, 2, RayDirection::Right, 10.f, 1 << 3, Color::Red(),
                                  [&](Collider2D* c) { seen = c; }, false);
    EXPECT_EQ(seen, nullptr);
}

// The step is width / (number + 1), here 4 / (3 + 1) = 1, and the first line stands on the left
// edge itself.
TEST(LineCast, LinesAreSpacedByOwnWidthOverNumberPlusOne) {
    // 3 lines over a box 4 units wide: left + 0, left + 1, left + 2
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(LineCastHelper::LineX(-2.f, 4.f, i, 3), -2.f + i);

    App app;
    auto& go = app.ActiveScene().Spawn("Box", {.position = {10, 0, 0}});
    // The scaled bounds run from x = 6 to 14 around the centre at 10. The lines start at that left
    // edge but are spaced by the unscaled width, so they fall at 6, 7 and 8; spacing by the bounds
    // would give 6, 8 and 10.
    go.transform.LocalScale = {2, 1, 1};  // bounds 8 wide, own width still 4
    auto& box = go.Add<BoxCollider2D>();
    box.Size = {4, 1};
    auto& floor = app.ActiveScene().Spawn("Floor", {.position = {10, -5, 0}});
    // The floor spans x from -40 to 60, so it lies under all three lines.
    floor.Add<BoxCollider2D>().Size = {100, 1};
    // Drops lines drawn earlier, so the count below belongs to this call.
    Debug::ClearLines();
    std::vector<float> hitsX;
    LineCastHelper::CreateLines(box, 3, -1.f, -10.f, Physics2D::AllLayers,
                                [&](const RaycastHit2D& h) { if (h) hitsX.push_back(h.Point.x); }, true);
    ASSERT_EQ(hitsX.size(), 3u);
    EXPECT_NEAR(hitsX[0], 6.f, 1e-4);  // left edge of the 8-wide bounds
    EXPECT_NEAR(hitsX[1], 7.f, 1e-4);
    EXPECT_NEAR(hitsX[2], 8.f, 1e-4);
    ASSERT_EQ(Debug::Lines().size(), 3u);
    EXPECT_EQ(Debug::Lines()[0].Tint, Color::Blue());

    int calls = 0;
    // Zero lines must mean no callback at all, not one with an empty hit.
    LineCastHelper::CreateLines(box, 0, -1.f, -10.f, Physics2D::AllLayers, [&](const RaycastHit2D&) { ++calls; }, false);
    EXPECT_EQ(calls, 0);
}

TEST(Rotate, TurnsClockwiseBySpeedEverySixtiethOfASecond) {
    App app;
    auto& go = app.ActiveScene().Spawn("Spinner");
    go.transform.LocalEulerAngles = {10, 20, 30};
    auto& r = go.Add<Tavri::Rotate>();
    r.speed = 2.f;
    app.StepFrames(60, 1.f / 60.f);
    EXPECT_FLOAT_EQ(go.transform.LocalEulerAngles.x, 10.f);
    // The first of the 60 frames only starts the component, which leaves 59 turns of 2 degrees: 30
    // - 118 = -88. The tolerance allows one turn more or less.
    EXPECT_FLOAT_EQ(go.transform.LocalEulerAngles.y, 20.f);
    // one step per 1/60 s frame after the start frame
    EXPECT_NEAR(go.transform.LocalEulerAngles.z, 30.f - 2.f * 59, 2.f + 1e-3);
    const float z = go.transform.LocalEulerAngles.z;
    // With time scaled to zero, frames still run but the angle must not move.
    app.GetClock().SetTimeScale(0.f);
    app.StepFrames(10, 1.f / 60.f);
    EXPECT_FLOAT_EQ(go.transform.LocalEulerAngles.z, z);
}

}  // namespace
