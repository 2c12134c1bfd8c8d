// The checkered backdrop: colours and alphas by cell, the field of 3w x 3h cells around the
// board, a second drawing replacing the first; the tile-map variant; the bottle per difficulty.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StaticLayer.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/view/Bottle.h"
#include "puzzle/view/GameBoardDrawer.h"
#include "puzzle/view/TileMap.h"
#include "puzzle/view/TiledBackground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using PuzzleView::GameBoardDrawer;

// Pins down how the backdrop behind the board is coloured and which bottle picture stands in front
// of it. The parameterised tests call the static CellColor functions with no scene at all, while
// the Drawer and TiledBackground tests build small scenes and check that those colours land on the
// right cells. In both variants the parity of column plus row picks the shade, and the distance
// from the board's middle column sets the alpha. The bottle tests set the mode and the room's
// stars first and then run one frame, in which the picture is chosen.
constexpr Engine::Color Base{0.4f, 0.6f, 0.8f, 0.3f};

// The name becomes the end of the test's name, so it must be unique within its suite and hold just
// letters, digits and underscores.
struct CellCase {
    const char* name;
    int j, i;
    float brightness;  // of the template's colour
    float alpha;
};

class BackdropCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(BackdropCell, ColourAndAlpha) {
    const CellCase& c = GetParam();
    const Engine::Color got = GameBoardDrawer::CellColor(Base, c.j, c.i, 10);
    EXPECT_FLOAT_EQ(got.r, Base.r * c.brightness);
    EXPECT_FLOAT_EQ(got.g, Base.g * c.brightness);
    EXPECT_FLOAT_EQ(got.b, Base.b * c.brightness);
    // The alpha comes from the column's distance alone; the 0.3 in Base plays no part in it.
    EXPECT_NEAR(got.a, c.alpha, 1e-3f);
}

// With width 10 the middle column is 5 and the alpha is a factor raised to the distance from it:
// 0.9 up to four columns away, 0.85 from five on. Column 1 gives 0.9^4 = 0.6561 and column 0 gives
// 0.85^5 = 0.4437. An odd sum of column and row halves the brightness. The negative cells matter
// because -27 % 2 is -1 in C++, so a parity test against 1 would miss them.
INSTANTIATE_TEST_SUITE_P(
    WidthTen, BackdropCell,
    ::testing::Values(CellCase{"origin_full_brightness", 0, 0, 1.f, 0.4437f},
                      CellCase{"next_column_half", 1, 0, 0.5f, 0.6561f},
                      CellCase{"next_row_half", 0, 1, 0.5f, 0.4437f},
                      CellCase{"middle_column_opaque", 5, 0, 0.5f, 1.f},
                      CellCase{"column_four", 4, 2, 1.f, 0.9f},
                      CellCase{"column_six", 6, 3, 0.5f, 0.9f},
                      CellCase{"four_away_still_point_nine", 9, 0, 0.5f, 0.6561f},
                      CellCase{"five_away_point_eight_five", 10, 0, 1.f, 0.4437f},
                      CellCase{"ten_away_left", -5, -22, 0.5f, 0.1969f},
                      CellCase{"ten_away_right", 15, 43, 1.f, 0.1969f},
                      CellCase{"negative_odd_sum", -1, 0, 0.5f, 0.3771f}),
    [](const auto& i) { return std::string(i.param.name); });

class Drawer : public ::testing::Test {
protected:
    Drawer() {
        auto& gridGo = app.ActiveScene().Spawn("LayoutGrid", {.position = {-4.2f, -9.f, 0.f}});
        grid = &gridGo.Add<Puzzle::LayoutGrid>();
        auto& back = app.ActiveScene().Spawn("Backdrop");
        layer = &back.Add<Engine::StaticLayer>();
        container = &back.CreateChild("VizContainer");
        drawer = &app.ActiveScene().Spawn("Drawer").Add<GameBoardDrawer>();
        drawer->VizContainer = container;
        // A name and a function that dresses a new object. The colour set here is the template
        // that the drawn cells' colours are worked out from.
        drawer->VizSprite = {"Cell", [](Engine::GameObject& go) {
                                 auto& sr = go.Add<Engine::SpriteRenderer>();
                                 sr.SetSprite("board_cell");
                                 sr.Color = Base;
                             }};
    }
    // Finds a cell by the order of drawing: rows from -h, each 3 * w cells long, with columns from
    // -w. For w = 10 and h = 22, cell (0, 0) is child 22 * 30 + 10 = 670. Valid only when w and h
    // are those of the last drawing.
    Engine::GameObject& CellAt(int j, int i, int w, int h) {
        return container->Child(static_cast<size_t>((i + h) * 3 * w + (j + w)));
    }
    Engine::App app;
    Puzzle::LayoutGrid* grid = nullptr;
    Engine::StaticLayer* layer = nullptr;
    Engine::GameObject* container = nullptr;
    GameBoardDrawer* drawer = nullptr;
};

TEST_F(Drawer, FillsThreeByThreeBoardsAroundTheBoard) {
    drawer->DrawBackground(*grid, 10, 22, 2);
    // 30 columns by 66 rows.
    ASSERT_EQ(container->ChildCount(), 1980u);
    // Rows from -h, columns from -w: the first cell is (-10, -22), the last (19, 43).
    EXPECT_EQ(container->Child(0).transform.Position(), grid->CellToWorld({-10, -22, 0}));
    EXPECT_EQ(container->Child(1979).transform.Position(), grid->CellToWorld({19, 43, 0}));
    auto& origin = CellAt(0, 0, 10, 22);
    EXPECT_EQ(origin.transform.Position(), grid->CellToWorld({0, 0, 0}));
    const Engine::Color c00 = origin.Get<Engine::SpriteRenderer>()->Color;
    EXPECT_FLOAT_EQ(c00.r, Base.r);
    const Engine::Color c10 = CellAt(1, 0, 10, 22).Get<Engine::SpriteRenderer>()->Color;
    EXPECT_FLOAT_EQ(c10.r, Base.r * 0.5f);
    EXPECT_FLOAT_EQ(CellAt(5, 7, 10, 22).Get<Engine::SpriteRenderer>()->Color.a, 1.f);
    // A layer still counted as baked could go on showing a picture without the new cells.
    EXPECT_FALSE(layer->IsBaked());
}

TEST_F(Drawer, SecondDrawingReplacesTheFirst) {
    drawer->DrawBackground(*grid, 4, 2, 0);
    EXPECT_EQ(container->ChildCount(), 72u);
    drawer->DrawBackground(*grid, 2, 2, 0);
    // Read before any frame has run, so the old 72 cells must leave the container during the
    // drawing itself and not at some later clean-up.
    EXPECT_EQ(container->ChildCount(), 36u);  // the old cells left at once
    const std::string cellName = container->Child(0).Name;
    // Counts cells at the top level of the scene, where a cell taken out of its container but
    // never destroyed would turn up.
    auto detached = [&] {
        int n = 0;
        for (const auto& r : app.ActiveScene().Roots()) n += r->Name == cellName;
        return n;
    };
    // Gives destruction that waits for the frame a chance to happen before the roots are counted.
    app.Step(1.f / 40.f);
    EXPECT_EQ(container->ChildCount(), 36u);
    EXPECT_EQ(detached(), 0);  // and are gone, not left at the scene's root
}

struct TiledCase {
    const char* name;
    int j, i;
    bool colorA;
    float alpha;
};

class TiledCell : public ::testing::TestWithParam<TiledCase> {};

TEST_P(TiledCell, ColourAndAlpha) {
    const TiledCase& c = GetParam();
    // Both colours have alpha 0, so any alpha in the result was worked out from the column.
    const Engine::Color a{0.1f, 0.2f, 0.3f, 0.f}, b{0.9f, 0.8f, 0.7f, 0.f};
    const Engine::Color got = PuzzleView::TiledBackground::CellColor(a, b, c.j, c.i, 5.f);
    EXPECT_FLOAT_EQ(got.r, c.colorA ? a.r : b.r);
    EXPECT_FLOAT_EQ(got.b, c.colorA ? a.b : b.b);
    EXPECT_NEAR(got.a, c.alpha, 1e-3f);
}

// Here e is the distance from the cell's centre to the middle at 5, |j + 0.5 - 5|, so columns 4
// and 5 are equally near. Column 0 gives 0.9^4.5 = 0.6224, and column 11 gives 0.85^6.5 = 0.3477.
// Even sums take colour b and odd ones colour a.
INSTANTIATE_TEST_SUITE_P(WidthTen, TiledCell,
                         ::testing::Values(TiledCase{"even_cell_colour_b", 0, 0, false, 0.6224f},  // e = 4.5
                                           TiledCase{"odd_cell_colour_a", 1, 0, true, 0.6916f},    // e = 3.5
                                           TiledCase{"middle_pair", 4, 0, false, 0.9487f},         // e = 0.5
                                           TiledCase{"right_of_middle", 5, 1, false, 0.9487f},
                                           TiledCase{"far_side_uses_085", 11, 0, true, 0.3477f}),  // e = 6.5
                         [](const auto& i) { return std::string(i.param.name); });

TEST(TiledBackgroundStart, PaintsTheBoardAndCentresIt) {
    Engine::App app;
    auto& go = app.ActiveScene().Spawn("Tiles", {.position = {3.f, 4.f, 7.f}});
    auto& map = go.Add<PuzzleView::TileMap>();
    auto& bg = go.Add<PuzzleView::TiledBackground>();
    // Must be set before the first step, which does the painting and the centring.
    bg.BoardDimensions = {10, 22, 0};
    app.Step(1.f / 40.f);
    EXPECT_EQ(map.TileCount(), 220u);
    EXPECT_FLOAT_EQ(bg.BoardMiddle().x, 5.f);
    // x and y become minus half the board whatever they were before; z keeps its 7.
    EXPECT_EQ(go.transform.Position(), (Engine::Vec3{-5.f, -11.f, 7.f}));
    EXPECT_NEAR(map.GetColor(4, 0).a, 0.9487f, 1e-3f);
    EXPECT_FLOAT_EQ(map.GetColor(1, 0).r, bg.ColorA.r);
}

struct BottleCase {
    const char* name;
    Puzzle::GameDifficult mode;
    int roomStars;  // what the room reports online; -1: no room source installed
    const char* sprite;
};

class BottlePicture : public ::testing::TestWithParam<BottleCase> {};

// The neck's stars: the difficulty in single play, the room's stakes online.
TEST_P(BottlePicture, ShowsTheStakes) {
    // The App comes first because the mode and the room source belong to the running App and go
    // away with it.
    Engine::App app;
    Puzzle::GameContext::GameMode() = GetParam().mode;
    // A case of -1 leaves the source unset, which differs from a source that reports 0. GetParam
    // is static, so the lambda needs no capture.
    if (GetParam().roomStars >= 0) Puzzle::GameManager::RoomStarsSource() = [] { return GetParam().roomStars; };
    auto& go = app.ActiveScene().Spawn("Bottle");
    auto& sr = go.Add<Engine::SpriteRenderer>();
    // The picture the scene would have set, so that a bottle left alone can be told from one that
    // was changed.
    sr.SetSprite("scene_bottle");
    go.Add<PuzzleView::Bottle>().BottleSprite = &sr;
    app.Step(1.f / 40.f);
    EXPECT_EQ(sr.SpriteName(), GetParam().sprite);
}

// Online, 1, 2 and 3 stars give the easy, normal and hard pictures; 0 stars or no source leave the
// sprite untouched. In single play the room's stars are not used.
INSTANTIATE_TEST_SUITE_P(
    Modes, BottlePicture,
    ::testing::Values(BottleCase{"easy", Puzzle::GameDifficult::Easy, -1, "bottle_easy"},
                      BottleCase{"normal", Puzzle::GameDifficult::Normal, -1, "bottle_normal"},
                      BottleCase{"hard", Puzzle::GameDifficult::Hard, -1, "bottle_hard"},
                      BottleCase{"single_play_ignores_a_room", Puzzle::GameDifficult::Easy, 3, "bottle_easy"},
                      BottleCase{"online_one_star_room", Puzzle::GameDifficult::Challenge, 1, "bottle_easy"},
                      BottleCase{"online_two_star_room", Puzzle::GameDifficult::Challenge, 2, "bottle_normal"},
                      BottleCase{"online_three_star_room", Puzzle::GameDifficult::Challenge, 3, "bottle_hard"},
                      BottleCase{"online_unknown_stakes_keep_scene_picture", Puzzle::GameDifficult::Challenge, 0,
                                 "scene_bottle"},
                      BottleCase{"online_without_room_keeps_scene_picture", Puzzle::GameDifficult::Challenge, -1,
                                 "scene_bottle"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
