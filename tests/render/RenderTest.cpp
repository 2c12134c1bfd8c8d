// Headless frames: what ends up in which pixels. Regions are checked, not golden images.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StaticLayer.h"
#include "engine/render/Text.h"
#include "engine/render/UiSnapshot.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Engine;

namespace {

// Runs the renderer end to end: a test puts sprites or UI into the App's active scene, steps the
// App, and reads the drawn frame back as a bitmap. HeadlessFrame opens the Renderer, sets its
// camera and attaches it to the App before each test, and closes it afterwards. The parsing and
// text tests need no frame and call static functions, while the two Window tests open a window and
// skip if that fails. SpriteCollection and TextCache are reached through static calls and outlive
// a test, so cache checks compare sizes before and after instead of expecting a fixed number.
struct SizeCase {
    const char* name;
    const char* text;
    std::optional<WindowSize> expected;
};
class ParseWindowSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ParseWindowSize, ReadsWidthByHeight) {
    EXPECT_EQ(Renderer::ParseWindowSize(GetParam().text), GetParam().expected);
}

// The separator may be x, X or *. Both numbers must be above zero and within a limit, and the
// whole text must be used up: in 540x960px the leftover px turns a good size into nullopt.
INSTANTIATE_TEST_SUITE_P(Renderer, ParseWindowSize,
                         ::testing::Values(SizeCase{"phone", "540x960", WindowSize{540, 960}},
                                           SizeCase{"tall_phone_capital_x", "1125X2436", WindowSize{1125, 2436}},
                                           SizeCase{"star", "768*1024", WindowSize{768, 1024}},
                                           SizeCase{"missing_height", "540x", std::nullopt},
                                           SizeCase{"zero", "0x960", std::nullopt},
                                           SizeCase{"negative", "-5x960", std::nullopt},
                                           SizeCase{"trailing_junk", "540x960px", std::nullopt},
                                           SizeCase{"huge", "99999x960", std::nullopt},
                                           SizeCase{"no_separator", "540960", std::nullopt}),
                         [](const auto& i) { return std::string(i.param.name); });

Bitmap Solid(int w, int h, Rgba8 c) { return Bitmap(w, h, c); }

// Average colour of a pixel rectangle.
struct Avg {
    double r = 0, g = 0, b = 0;
};
// The rectangle must lie inside the bitmap and must not be empty, since the sums are divided by w
// * h. Alpha is left out, so translucency shows only through the blended colour.
Avg Average(const Bitmap& f, int x0, int y0, int w, int h) {
    Avg a;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const Rgba8 p = f.At(x, y);
            a.r += p.r;
            a.g += p.g;
            a.b += p.b;
        }
    const double n = static_cast<double>(w) * h;
    return {a.r / n, a.g / n, a.b / n};
}

class HeadlessFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // Pixel size and the last argument match in all three, 64 over 64 or 8 over 8, so each
        // sprite is one world unit wide and tall at scale 1.
        SpriteCollection::Register("test_red", Solid(64, 64, {255, 0, 0, 255}), {0.5f, 0.5f}, 64.f);
        SpriteCollection::Register("test_blue", Solid(64, 64, {0, 0, 255, 255}), {0.5f, 0.5f}, 64.f);
        SpriteCollection::Register("test_white", Solid(8, 8, {255, 255, 255, 255}), {0.5f, 0.5f}, 8.f);
        RendererOptions o;
        o.Headless = true;
        o.Width = 540;
        o.Height = 960;
        // A fatal failure in SetUp keeps the test body from running against a renderer that did
        // not open.
        ASSERT_TRUE(renderer.Open(o));
        renderer.ClearColor = {0.f, 0.f, 0.f, 1.f};
        // 10 is half the visible height: 20 units over 960 px give 48 px per unit.
        renderer.Camera = {{0.f, 0.f}, 10.f};  // 64 UI units per world unit, 48 px at 540x960
        renderer.Attach(app);
    }
    void TearDown() override {
        renderer.Close();
    }
    // Returns the component so that a test can still change colour or transform before it calls
    // Frame.
    SpriteRenderer& Sprite(const char* name, const char* sprite, Vec3 at, int order = 0) {
        auto& go = app.ActiveScene().Spawn(name, {.position = at});
        auto& sr = go.Add<SpriteRenderer>();
        sr.SetSprite(sprite);
        sr.SortingOrder = order;
        return sr;
    }
    // The Step draws and the capture reads that result, so a change to the scene shows only in the
    // next call. Each call also moves time on by 1/60 s.
    Bitmap Frame() {
        app.Step(1.f / 60.f);
        return renderer.CaptureFrame();
    }
    App app;
    // Declared after app, so it is destroyed first, while the App it was attached to still exists.
    Renderer renderer;
};

TEST_F(HeadlessFrame, SpritesLandWhereTheCameraPutsThem) {
    Sprite("Red", "test_red", {0.f, 0.f, 0.f});
    Sprite("Blue", "test_blue", {3.f, 5.f, 0.f});
    const Bitmap f = Frame();
    ASSERT_EQ(f.Width, 540);
    ASSERT_EQ(f.Height, 960);
    // World (0,0) is the centre; one unit is 48 px; y goes up.
    const Avg centre = Average(f, 270 - 20, 480 - 20, 40, 40);
    EXPECT_GT(centre.r, 250);
    EXPECT_LT(centre.b, 5);
    // 3 units right is 144 px and 5 units up is 240 px, so the sprite is centred on pixel (414,
    // 240). The 40 px sample stays inside its 48 px square.
    const Avg blue = Average(f, 270 + 144 - 20, 480 - 240 - 20, 40, 40);
    EXPECT_GT(blue.b, 250);
    // Red ends at x 294 and blue starts at x 390; this sample covers 330 to 350.
    const Avg gap = Average(f, 270 + 60, 480 - 10, 20, 20);
    EXPECT_LT(gap.r + gap.g + gap.b, 5) << "nothing drawn between them";
}

TEST_F(HeadlessFrame, HigherSortingOrderDrawsOnTopWhateverTheHierarchy) {
    // Spawned first on purpose: drawing in spawn order would put it underneath, so only the
    // sorting order can bring it on top.
    Sprite("Top", "test_blue", {0.f, 0.f, 0.f}, 5);
    Sprite("Bottom", "test_red", {0.f, 0.f, 0.f}, 1);
    const Avg c = Average(Frame(), 260, 470, 20, 20);
    EXPECT_GT(c.b, 250);
    EXPECT_LT(c.r, 5);
}

TEST_F(HeadlessFrame, TintAndAlphaBlendOverWhatIsBelow) {
    Sprite("Under", "test_red", {0.f, 0.f, 0.f}, 0);
    auto& over = Sprite("Over", "test_white", {0.f, 0.f, 0.f}, 1);
    over.Color = {0.f, 0.f, 1.f, 0.5f};
    const Bitmap f = Frame();
    const Avg c = Average(f, 260, 470, 20, 20);
    // Half of red 255 stays and half of blue 255 is added, about 127.5 each; the tolerance allows
    // for rounding.
    EXPECT_NEAR(c.r, 127, 4);
    EXPECT_NEAR(c.b, 128, 4);
    EXPECT_EQ(f.At(270, 480).a, 255) << "the frame stays opaque under translucent sprites";
}

TEST_F(HeadlessFrame, RotationAndScaleComeFromTheTransform) {
    auto& sr = Sprite("Wide", "test_red", {0.f, 0.f, 0.f});
    sr.GetTransform().LocalScale = {4.f, 1.f, 1.f};  // 192 x 48 px, lying flat
    Bitmap f = Frame();
    // The flat sprite covers x 174 to 366 and y 456 to 504, so this sample at x 340 is inside and
    // the next one at y 400 is above it. After the turn the two swap.
    EXPECT_GT(Average(f, 270 + 70, 475, 10, 10).r, 250);
    EXPECT_LT(Average(f, 265, 480 - 80, 10, 10).r, 5);
    sr.GetTransform().LocalEulerAngles.z = 90.f;  // now standing up
    f = Frame();
    EXPECT_LT(Average(f, 270 + 70, 475, 10, 10).r, 5);
    EXPECT_GT(Average(f, 265, 480 - 80, 10, 10).r, 250);
}

TEST_F(HeadlessFrame, UiDrawsOverTheWorldAndFillsPartWay) {
    // 8 units are 384 px, so red lies behind the whole bar and shows wherever the bar is not
    // filled.
    Sprite("World", "test_red", {0.f, 0.f, 0.f}).GetTransform().LocalScale = {8.f, 8.f, 1.f};
    auto& canvas = app.ActiveScene().Spawn("Canvas");
    canvas.Add<Canvas>();
    auto& bar = canvas.CreateChild("Bar");
    auto& img = bar.Add<UiImage>();
    img.SetSprite("test_white");
    img.Size = {400.f, 100.f};  // 300 x 75 px around the centre
    img.Color = {0.f, 1.f, 0.f, 1.f};
    img.Fill = FillMethod::Horizontal;
    img.FillAmount = 0.5f;
    const Bitmap f = Frame();
    // The bar spans x 120 to 420 and half of it ends at 270, so 130 is in the filled part and 300
    // in the empty one.
    EXPECT_GT(Average(f, 130, 470, 20, 20).g, 250) << "left half filled";
    EXPECT_GT(Average(f, 300, 470, 20, 20).r, 250) << "right half shows the world sprite";
    EXPECT_LT(Average(f, 300, 470, 20, 20).g, 5);
}

TEST_F(HeadlessFrame, RadialFillCoversItsShareOfTheCircle) {
    auto& canvas = app.ActiveScene().Spawn("Canvas");
    canvas.Add<Canvas>();
    auto& img = canvas.CreateChild("Timer").Add<UiImage>();
    // No sprite is set, so the fill is drawn in the plain colour over a 300 px square.
    img.Size = {400.f, 400.f};
    img.Color = {1.f, 1.f, 1.f, 1.f};
    img.Fill = FillMethod::Radial360;
    img.FillAmount = 0.25f;  // clockwise from the top: the top-right quarter
    const Bitmap f = Frame();
    // Pixel rows grow downwards, so 480 - 100 is above the centre. The three samples are top
    // right, top left and bottom right, and only the first may be lit.
    EXPECT_GT(Average(f, 270 + 40, 480 - 100, 20, 20).r, 250);
    EXPECT_LT(Average(f, 270 - 60, 480 - 100, 20, 20).r, 5);
    EXPECT_LT(Average(f, 270 + 40, 480 + 80, 20, 20).r, 5);
}

TEST_F(HeadlessFrame, VietnameseLabelRendersAndIsCached) {
    ASSERT_FALSE(Fonts::DefaultFontPath().empty()) << "fonts-dejavu-core is needed";
    auto& canvas = app.ActiveScene().Spawn("Canvas");
    canvas.Add<Canvas>();
    auto& label = canvas.CreateChild("Text").Add<Label>();
    label.Size = {700.f, 100.f};
    label.FontSize = 48.f;
    label.SetText("Hoàn thành 10 cấp độ");
    const Bitmap f = Frame();
    // The text's row holds light pixels; the rows well above and below do not.
    auto lit = [&](int y0, int y1) {
        // Counts pixels brighter than half in rows y0 up to but not including y1, over the full
        // width.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 540; ++x) n += f.At(x, y).r > 128;
        return n;
    };
    EXPECT_GT(lit(450, 510), 500);
    EXPECT_EQ(lit(380, 420), 0);
    EXPECT_EQ(lit(540, 580), 0);
    // Same text and style, same texture; a second frame adds nothing to the cache.
    const size_t cached = TextCache::Size();
    Frame();
    EXPECT_EQ(TextCache::Size(), cached);
    // Growing in with its popup: the same glyphs stretched, not new ones per frame.
    for (float s : {0.6f, 0.7f, 0.8f, 0.9f}) {
        // Scales the label's transform and leaves FontSize alone. Rasterising at each passing size
        // would add an entry per step.
        label.GetTransform().LocalScale = {s, s, 1.f};
        Frame();
    }
    EXPECT_EQ(TextCache::Size(), cached);
    TextStyle style;
    // 48 UI units at 0.75 px each: the size the label was drawn at.
    style.PixelSize = 36;
    EXPECT_GT(TextCache::Measure("Hoàn thành", style).Width, TextCache::Measure("Hoàn", style).Width);
}

TEST_F(HeadlessFrame, ScreenshotIsAPngOfTheFrame) {
    Sprite("Red", "test_red", {0.f, 0.f, 0.f});
    Frame();
    // The process id keeps tests that run in parallel from overwriting each other's file.
    const auto path = std::filesystem::temp_directory_path() / ("capsa_shot_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(renderer.SaveScreenshot(path.string()));
    SDL_Surface* s = IMG_Load(path.string().c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 540);
    EXPECT_EQ(s->h, 960);
    // RGBA32 fixes the byte order to red, green, blue, alpha on any platform, so px[0] is red and
    // px[2] is blue.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    // The centre pixel: row 480, column 270. Rows are stepped by pitch because SDL may pad them
    // beyond width * 4 bytes.
    const auto* px = static_cast<const uint8_t*>(rgba->pixels) + 480 * rgba->pitch + 270 * 4;
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(s);
    std::filesystem::remove(path);
    // Must exist before the failing call, as it counts the errors logged from here on.
    Log::Capture capture;
    EXPECT_FALSE(renderer.SaveScreenshot("/nonexistent-dir/shot.png"));
    EXPECT_GE(capture.Count(LogLevel::Error), 1);
}

TEST_F(HeadlessFrame, StaticLayerBakesOnceAndMatchesDrawingEachSprite) {
    auto& layerObj = app.ActiveScene().Spawn("Backdrop");
    auto& layer = layerObj.Add<StaticLayer>();
    // The same black as the clear colour, so the cached and the direct drawing start from equal
    // ground.
    layer.Background = {0.f, 0.f, 0.f, 1.f};
    for (int i = -5; i <= 5; ++i)
        for (int j = -3; j <= 3; ++j) {
            auto& cell = layerObj.CreateChild("Cell");
            cell.transform.LocalPosition = {static_cast<float>(j), static_cast<float>(i), 0.f};
            auto& sr = cell.Add<SpriteRenderer>();
            sr.SetSprite("test_white");
            // The remainder can be -1 for negative sums. Any non-zero value picks the darker
            // shade, so the chequered pattern holds across zero.
            const float shade = (i + j) % 2 ? 0.5f : 1.f;
            // Slightly translucent, so a layer that blended its cells twice would differ from the
            // direct drawing.
            sr.Color = {shade, shade, shade, 0.9f};
        }
    const Bitmap cached = Frame();
    Frame();
    Frame();
    // Three frames have been drawn by now, and only the first one baked.
    EXPECT_EQ(layer.BakeCount(), 1);
    EXPECT_LE(renderer.LastFrameStats().DrawCalls, 2) << "one copy of the baked layer";
    // From here the cells are drawn one by one, which gives the reference picture for the baked
    // one.
    layer.Cache = false;
    const Bitmap direct = Frame();
    int differing = 0;
    for (int y = 0; y < 960; y += 3)
        for (int x = 0; x < 540; x += 3) {
            const Rgba8 a = cached.At(x, y), b = direct.At(x, y);
            // Up to 2 steps per channel are allowed for rounding in the extra copy. Every third
            // pixel both ways still gives 57,600 samples.
            differing += std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2;
        }
    EXPECT_EQ(differing, 0);
    // A change of its cells bakes again.
    layer.Cache = true;
    // The new child alone must make the layer stale; nothing tells it to bake again.
    layerObj.CreateChild("Extra").Add<SpriteRenderer>().SetSprite("test_red");
    Frame();
    EXPECT_EQ(layer.BakeCount(), 2);
}

TEST_F(HeadlessFrame, TallScreenCentresTheLayoutAndDrawsPastItWithoutBars) {
    renderer.Resize(1125, 2436);
    renderer.ClearColor = {0.f, 1.f, 0.f, 1.f};
    const Viewport vp = renderer.GetViewport();
    EXPECT_EQ(vp.W, 1125);
    // The width decides: 1125 / 720 = 1.5625, and 1280 * 1.5625 = 2000. The 436 px left over are
    // split evenly, which puts the layout's top at 218.
    EXPECT_EQ(vp.H, 2000);
    EXPECT_EQ(vp.Y, 218);
    // A backdrop that covers the window, and a panel of the layout's own size.
    auto& canvas = app.ActiveScene().Spawn("Canvas");
    canvas.Add<Canvas>();
    auto& backdrop = canvas.CreateChild("Backdrop").Add<UiImage>();
    backdrop.SetSprite("test_blue");
    backdrop.Size = {720.f, 1280.f};
    // Its size equals the layout, so only this flag can carry it into the 218 px above and below.
    backdrop.CoverScreen = true;
    Bitmap f = Frame();
    ASSERT_EQ(f.Height, 2436);
    EXPECT_GT(Average(f, 500, 10, 50, 50).b, 250) << "backdrop above the layout";
    EXPECT_GT(Average(f, 500, 2400, 50, 30).b, 250) << "backdrop below the layout";
    backdrop.CoverScreen = false;
    f = Frame();
    // Row 10 lies above the layout's top at 218, so with the flag off nothing covers the clear
    // colour there.
    EXPECT_GT(Average(f, 500, 10, 50, 50).g, 250) << "the clear colour, not a black bar, past the layout";
    EXPECT_GT(Average(f, 500, 1200, 50, 50).b, 250) << "the layout";
    EXPECT_EQ(renderer.ScreenSize(), (WindowSize{1125, 2436}));
    const Rect screen = renderer.ScreenUiRect();
    EXPECT_NEAR(screen.w, 720.f, 0.01f);
    // The width stays 720 units and the height grows with the window's shape, to about 1559
    // instead of 1280.
    EXPECT_NEAR(screen.h, 720.f * 2436.f / 1125.f, 0.01f);
    // Pointer positions map to the same UI units, inside the layout and past it.
    const Vec2 topRight = renderer.UiToPixel({360.f, 640.f});
    EXPECT_NEAR(topRight.x, 1125.f, 0.01f);
    EXPECT_NEAR(topRight.y, 218.f, 0.01f);
    // y 700 is past the layout's edge at 640, so the round trip also covers the band outside it
    // and must not clamp.
    const Vec2 back = renderer.PixelToUi(renderer.UiToPixel({-100.f, 700.f}));
    EXPECT_NEAR(back.x, -100.f, 1e-3f);
    EXPECT_NEAR(back.y, 700.f, 1e-3f);
}

}  // namespace

namespace {

TEST_F(HeadlessFrame, ScreenshotWhenWaitsForItsFrameThenQuits) {
    Sprite("Red", "test_red", {0.f, 0.f, 0.f});
    const auto path = std::filesystem::temp_directory_path() / ("capsa_when_" + std::to_string(::getpid()) + ".png");
    renderer.ScreenshotWhen(path.string(), 10, 0.0);
    RunOptions run;
    run.FixedDeltaTime = 1.f / 60.f;
    // An upper bound, so the run still ends if the screenshot never stops it; the frame count
    // below tells the two apart.
    run.MaxFrames = 100;
    app.Run(run);
    EXPECT_EQ(app.GetClock().Now().Frame, 10u) << "the run ends with the shot";
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

TEST_F(HeadlessFrame, TheGamesOwnArtIsThereWhenBuiltIn) {
    // Drops the sprites SetUp registered, so whatever is found afterwards comes from the art
    // library.
    SpriteCollection::Clear();
    if (!SpriteCollection::UseArtLibrary()) GTEST_SKIP() << "built without the art library";
    for (const char* name : {"red_circle", "pill_blue_left", "pill_blue_left_3", "board_cell", "bottle_hard", "btn_2",
                             "btn_3", "Flags/default", "e_1"})
        EXPECT_TRUE(SpriteCollection::Has(name)) << name;
    const SpriteClip* virus = SpriteCollection::FindClip("yellow_enemy");
    ASSERT_NE(virus, nullptr);
    // It takes more than one frame and a positive rate for the clip to move at all.
    EXPECT_GT(virus->Frames.size(), 1u);
    EXPECT_GT(virus->Fps, 0.f);
    // Drawn in a frame: the tile's middle is not the black background.
    Sprite("Tile", "pill_red_left", {0.f, 0.f, 0.f}).GetTransform().LocalScale = {3.f, 3.f, 1.f};
    const Avg c = Average(Frame(), 260, 470, 20, 20);
    // The black background would give 0 here, so the sum shows that something was drawn whatever
    // the art's exact shade.
    EXPECT_GT(c.r + c.g + c.b, 100);
}

}  // namespace

namespace {

TEST(Window, OnTheDummyDriverAWindowFallsBackToSoftwareAndDraws) {
    // Headless is not set, so Open tries a real window.
    Renderer r;
    RendererOptions o;
    o.Width = 360;
    o.Height = 640;
    Log::Capture capture;
    if (!r.Open(o)) GTEST_SKIP() << "no video driver here";
    EXPECT_FALSE(r.IsHeadless());
    EXPECT_EQ(r.ScreenSize(), (WindowSize{360, 640}));
    // 360 / 720 and 640 / 1280 are both 0.5, so the layout fills this window exactly.
    EXPECT_FLOAT_EQ(r.GetViewport().Scale, 0.5f);
    App app;
    r.Attach(app);
    r.ClearColor = {1.f, 0.f, 0.f, 1.f};
    app.Step(1.f / 60.f);  // pumps the window's events and presents
    // Closed by hand because app was declared later and is destroyed before r. Close also clears
    // Renderer::Current.
    r.Close();
    EXPECT_EQ(Renderer::Current(), nullptr);
}

}  // namespace

namespace {

TEST_F(HeadlessFrame, CanvasGroupsFadeAndClipsCutTheirChildren) {
    auto& canvas = app.ActiveScene().Spawn("Canvas");
    canvas.Add<Canvas>();
    auto& faded = canvas.CreateChild("Faded");
    faded.transform.LocalPosition = {-200.f, 0.f, 0.f};
    // Alpha sits on the parent, while the panel below it keeps its own white, so the grey can only
    // come from the group.
    faded.Add<CanvasGroup>().Alpha = 0.5f;
    auto& inner = faded.CreateChild("Panel").Add<Panel>();
    inner.Size = {100.f, 100.f};
    auto& view = canvas.CreateChild("View");
    view.transform.LocalPosition = {200.f, 0.f, 0.f};
    view.Add<RectClip>().Size = {100.f, 100.f};
    auto& big = view.CreateChild("Content").Add<Panel>();
    // Larger than the clip on purpose: the content would cover x 307 to 532 and y 367 to 592, the
    // clip leaves x 382 to 457 and y 442 to 517. The last two samples lie between those bounds.
    big.Size = {300.f, 300.f};
    const Bitmap f = Frame();
    // 540 px wide: 0.75 px per UI unit; x -200 is pixel 120, x +200 is pixel 420.
    EXPECT_NEAR(Average(f, 115, 475, 10, 10).r, 128, 3) << "half of white over black";
    EXPECT_GT(Average(f, 415, 475, 10, 10).r, 250) << "inside the clip";
    EXPECT_LT(Average(f, 415, 400, 10, 10).r, 5) << "the content above the clip is cut";
    EXPECT_LT(Average(f, 480, 475, 10, 10).r, 5) << "and beside it";
}

}  // namespace

namespace {

// A growing popup: the subtree is drawn once into a picture and only that picture is scaled,
// so text is not rendered again for every passing size, and what shows matches the live subtree.
TEST_F(HeadlessFrame, ScaledUiSubtreeDrawsFromOnePictureThatMatchesTheLiveDrawing) {
    auto& canvas = app.ActiveScene().Spawn("Canvas");
    canvas.Add<Canvas>();
    auto& box = canvas.CreateChild("Box");
    box.transform.LocalPosition = {100.f, 0.f, 0.f};
    auto& panel = box.Add<UiImage>();
    panel.SetSprite("test_white");
    panel.Size = {400.f, 300.f};
    panel.Color = {0.f, 0.f, 1.f, 1.f};
    auto& corner = box.CreateChild("Corner");
    corner.transform.LocalPosition = {150.f, 100.f, 0.f};
    auto& mark = corner.Add<UiImage>();
    mark.SetSprite("test_red");
    mark.Size = {80.f, 80.f};
    auto& caption = box.CreateChild("Caption").Add<Label>();
    caption.SetText("Grows in");
    caption.Size = {300.f, 60.f};
    caption.FontSize = 40.f;

    box.transform.LocalScale = {0.7f, 0.7f, 1.f};
    const Bitmap live = Frame();  // no snapshot yet: the subtree draws itself at this size
    auto& snapshot = box.Add<UiSnapshot>();
    // Must enclose the whole subtree. The panel reaches 200 by 150 units from the centre and the
    // corner mark 190 by 140, so 260 by 200 leaves a margin on each side.
    snapshot.Size = {520.f, 400.f};
    const Bitmap fromPicture = Frame();
    // The corner mark sits at (100 + 0.7*150, 0.7*100) UI units: same place, same colour.
    const Vec2 markPx = renderer.UiToPixel({100.f + 0.7f * 150.f, 70.f});
    // Moves back by 5 so the 10 px sample is centred on the mark, which is 42 px wide at this
    // scale.
    const int mx = static_cast<int>(markPx.x) - 5, my = static_cast<int>(markPx.y) - 5;
    EXPECT_GT(Average(live, mx, my, 10, 10).r, 240);
    EXPECT_GT(Average(fromPicture, mx, my, 10, 10).r, 240);
    // A point just inside the panel's lower left corner, 180 of 200 and 130 of 150 units out, so a
    // shifted or wrongly scaled picture would miss it.
    const Vec2 panelPx = renderer.UiToPixel({100.f - 0.7f * 180.f, -0.7f * 130.f});
    EXPECT_GT(Average(fromPicture, static_cast<int>(panelPx.x), static_cast<int>(panelPx.y), 6, 6).b, 240);
    // 230 units out is past the panel but still within the picture's 260, so the picture's empty
    // margin must stay transparent.
    const Vec2 outsidePx = renderer.UiToPixel({100.f - 0.7f * 230.f, 0.f});  // past the scaled panel's edge
    EXPECT_LT(Average(fromPicture, static_cast<int>(outsidePx.x), static_cast<int>(outsidePx.y), 4, 4).b, 5);
    EXPECT_EQ(snapshot.BakeCount(), 1);

    // Taken after both drawings, so the label's text is already cached and any growth comes from
    // the loop.
    const size_t texts = TextCache::Size();
    // Stays below full size, where the picture would be given up.
    for (float s = 0.72f; s < 1.f; s += 0.02f) {  // the frames of a tween
        box.transform.LocalScale = {s, s, 1.f};
        Frame();
    }
    EXPECT_EQ(snapshot.BakeCount(), 1);
    EXPECT_EQ(TextCache::Size(), texts) << "no text rendered for a passing size";
    // The picture is dropped only when a frame is drawn at this scale, so the Frame call has to
    // come before the check.
    box.transform.LocalScale = Vec3::One();
    Frame();
    EXPECT_FALSE(snapshot.HoldsPicture()) << "at full size the subtree draws itself again";
}

}  // namespace

// Text in other scripts: every letter comes from some face, glyph by glyph, and none is a box.
struct ScriptCase {
    const char* Name;
    const char* Text;
};

class TextScripts : public ::testing::TestWithParam<ScriptCase> {};

// Each script goes through both weights, since bold text may have to find its glyphs in other
// faces.
TEST_P(TextScripts, EveryCharacterHasAFaceInPlainAndBoldText) {
    ASSERT_FALSE(Fonts::DefaultFontPath().empty()) << "fonts-dejavu-core is needed";
    for (bool bold : {false, true}) {
        TextStyle style;
        style.PixelSize = 32;
        style.Bold = bold;
        EXPECT_EQ(TextCache::MissingGlyphs(GetParam().Text, style), 0) << (bold ? "bold" : "plain");
        const Bitmap b = TextCache::RenderBitmap(GetParam().Text, style);
        EXPECT_TRUE(b.Valid());
        // Layout uses Measure and drawing uses the bitmap, so the two must agree on the width.
        EXPECT_EQ(TextCache::Measure(GetParam().Text, style).Width, b.Width);
    }
}

// The emoji row includes a thumb followed by a skin tone, which is two code points. The mixed row
// puts left-to-right, right-to-left and emoji runs in one line.
INSTANTIATE_TEST_SUITE_P(Scripts, TextScripts,
                         ::testing::Values(ScriptCase{"Han", "Hana東京"}, ScriptCase{"Kana", "さくらカタカナ"},
                                           ScriptCase{"Hangul", "서울 플레이어"},
                                           ScriptCase{"Emoji", "gg 😀🎉👍🏽"},
                                           ScriptCase{"Vietnamese", "Hoàn thành 10 cấp độ"},
                                           ScriptCase{"Cyrillic", "Привет, игрок"},
                                           ScriptCase{"Greek", "Γειά σου κόσμε"},
                                           ScriptCase{"Arabic", "مرحبا بالعالم"}, ScriptCase{"Hebrew", "שלום עולם"},
                                           ScriptCase{"Mixed", "Ana 東京 שלום 😀 ok"}),
                         [](const auto& c) { return std::string(c.param.Name); });

TEST(TextFallback, ACharacterNoFaceHasIsCountedAsMissing) {
    TextStyle style;
    // The two letters and the space have glyphs, so the count is exactly 1.
    EXPECT_EQ(TextCache::MissingGlyphs("ok \xf3\xbf\xbf\xbd", style), 1);  // a private-use character
}

namespace {
// The x offset where `glyph` best matches `line` by ink (alpha) overlap.
int BestOffset(const Bitmap& line, const Bitmap& glyph) {
    // Stays -1 when the glyph is wider than the line, because the loop then never runs.
    int best = -1;
    long bestScore = -1;
    // Slides the glyph across the line with both tops aligned, so the two bitmaps should come from
    // the same style.
    for (int dx = 0; dx + glyph.Width <= line.Width; ++dx) {
        long score = 0;
        for (int y = 0; y < std::min(line.Height, glyph.Height); ++y)
            for (int x = 0; x < glyph.Width; ++x) score += long(line.At(dx + x, y).a) * glyph.At(x, y).a;
        // Strictly greater, so of several equal matches the leftmost one wins.
        if (score > bestScore) bestScore = score, best = dx;
    }
    return best;
}
// Counts pixels that are more than half opaque.
int Ink(const Bitmap& b) {
    int n = 0;
    for (int y = 0; y < b.Height; ++y)
        for (int x = 0; x < b.Width; ++x) n += b.At(x, y).a > 128;
    return n;
}
}  // namespace

TEST(TextFallback, HanCharactersAreDistinctGlyphsNotBoxes) {
    TextStyle style;
    style.PixelSize = 40;
    const Bitmap east = TextCache::RenderBitmap("東", style), capital = TextCache::RenderBitmap("京", style);
    ASSERT_TRUE(east.Valid() && capital.Valid());
    // Rules out blank pictures, which the comparison below could not tell apart from real glyphs
    // if their sizes differed.
    EXPECT_GT(Ink(east), 40);
    EXPECT_NE(east.Rgba, capital.Rgba) << "two Han characters drew the same picture (empty boxes)";
}

TEST(TextFallback, EmojiAreDrawnAtTheLinesHeightAndInColourWithTheColourFace) {
    TextStyle style;
    style.PixelSize = 32;
    const Bitmap line = TextCache::RenderBitmap("a😀", style);
    // The letter alone gives the height to keep and the column where the emoji begins.
    const Bitmap plain = TextCache::RenderBitmap("a", style);
    ASSERT_TRUE(line.Valid());
    EXPECT_EQ(line.Height, plain.Height) << "the emoji keeps the line's height";
    // The emoji must add more than half the font size, 16 px here, so a dropped or sliver-thin one
    // fails.
    EXPECT_GT(line.Width, plain.Width + style.PixelSize / 2);
    const bool colourFace = std::ranges::any_of(Fonts::FallbackFontPaths(), [](const std::string& p) {
        return p.find("NotoColorEmoji") != std::string::npos;
    });
    // The size checks above hold with any face; colour can only be expected from a colour face.
    if (!colourFace) GTEST_SKIP() << "no colour emoji face installed";
    int coloured = 0;
    for (int y = 0; y < line.Height; ++y)
        for (int x = plain.Width; x < line.Width; ++x) {
            const auto c = line.At(x, y);
            // White, black and grey pixels have equal channels, so a gap of more than 60 between
            // red and blue marks real colour.
            coloured += c.a > 200 && std::abs(int(c.r) - int(c.b)) > 60;
        }
    EXPECT_GT(coloured, 20) << "the emoji lost its colours";
}

TEST(TextFallback, RightToLeftRunsReadRightToLeft) {
    TextStyle style;
    style.PixelSize = 40;
    // Hebrew alef then bet: alef is read first, so it stands to the right of bet.
    const Bitmap word = TextCache::RenderBitmap("\xd7\x90\xd7\x91", style);
    const Bitmap alef = TextCache::RenderBitmap("\xd7\x90", style), bet = TextCache::RenderBitmap("\xd7\x91", style);
    ASSERT_TRUE(word.Valid() && alef.Valid() && bet.Valid());
    // The string holds alef first. Left in storage order, alef would get the smaller offset.
    EXPECT_GT(BestOffset(word, alef), BestOffset(word, bet));
    // Inside a left-to-right line the Hebrew word keeps its own order.
    const Bitmap mixed = TextCache::RenderBitmap("ok \xd7\x90\xd7\x91", style);
    // Measured with its trailing space, so the cut falls right where the Hebrew starts.
    const int okWidth = TextCache::Measure("ok ", style).Width;
    // Only the part after the Latin letters, so their ink cannot draw the match away.
    Bitmap tail(mixed.Width - okWidth, mixed.Height);
    for (int y = 0; y < mixed.Height; ++y)
        for (int x = 0; x < tail.Width; ++x) tail.Set(x, y, mixed.At(okWidth + x, y));
    EXPECT_GT(BestOffset(tail, alef), BestOffset(tail, bet));
}

TEST(TextFallback, WrappedMixedTextStaysInsideItsWidth) {
    TextStyle style;
    style.PixelSize = 28;
    style.WrapWidth = 200;
    // The twelve Han characters have no space between them, and at about 28 px each they need some
    // 336 px, so the line must also break inside the run.
    const std::string text = "Player 東京東京東京東京東京東京 says 😀😀😀 and Привет";
    const Bitmap b = TextCache::RenderBitmap(text, style);
    ASSERT_TRUE(b.Valid());
    EXPECT_LE(b.Width, 200);
    TextStyle one = style;
    // 0 turns wrapping off, which gives the height of a single line to compare with.
    one.WrapWidth = 0;
    EXPECT_GE(b.Height, 3 * TextCache::Measure("Player", one).Height);
    EXPECT_EQ(TextCache::Measure(text, style).Height, b.Height);
}

namespace {
void PressF11(App& app) {
    // The release is sent too, so that a second press starts from a key that is up.
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = SDLK_F11;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        // SDL copies the event into its queue, so the local one may go out of scope.
        SDL_PushEvent(&e);
    }
    // The queued events are handled during this step; the toggle has not happened before it.
    app.Step(1.f / 60.f);
}
}  // namespace

// F11 takes the window to the whole screen and back; the layout follows the window's size.
TEST(Window, F11TogglesFullscreenAndTheViewportFollows) {
    Renderer r;
    RendererOptions o;
    o.Width = 360;
    o.Height = 640;
    if (!r.Open(o)) GTEST_SKIP() << "no video driver here";
    App app;
    r.Attach(app);
    app.Step(1.f / 60.f);
    PressF11(app);
    EXPECT_TRUE(r.IsFullscreen());
    // The full size depends on the display, so the expected layout is worked out from it and not
    // from fixed numbers.
    const WindowSize full = r.ScreenSize();
    const Viewport v = r.GetViewport();
    // The 9:16 layout, whole and centred in the output, as at any size.
    EXPECT_NEAR(v.Scale, std::min(full.Width / 720.f, full.Height / 1280.f), 1e-3f);
    // Two equal margins plus the layout make up the output; 1.5 px allows for rounding to whole
    // pixels.
    EXPECT_NEAR(v.X * 2 + v.W, full.Width, 1.5f);
    EXPECT_NEAR(v.Y * 2 + v.H, full.Height, 1.5f);
    PressF11(app);
    EXPECT_FALSE(r.IsFullscreen());
    EXPECT_EQ(r.ScreenSize(), (WindowSize{360, 640}));
    EXPECT_FLOAT_EQ(r.GetViewport().Scale, 0.5f);
    r.Close();
}

namespace {
// A line typed past its box shows its end inside the box and nothing outside it.
TEST_F(HeadlessFrame, AKeepTailLabelShowsTheEndOfALongLineInsideItsBox) {
    auto& canvas = app.ActiveScene().Spawn("Canvas");
    canvas.Add<Canvas>();
    auto& label = canvas.CreateChild("Text").Add<Label>();
    label.Size = {300.f, 60.f};  // 225 px wide at 540x960: x 157..382
    label.FontSize = 36.f;
    label.Align = TextAlign::Left;
    label.KeepTail = true;
    // Far wider than the box, with a different ending, so something must be cut and it has to be
    // the start.
    label.SetText(std::string(60, 'm') + " END");
    const Bitmap f = Frame();
    auto lit = [&](int x0, int x1) {
        int n = 0;
        for (int y = 440; y < 520; ++y)
            for (int x = x0; x < x1; ++x) n += f.At(x, y).r > 128;
        return n;
    };
    // The box runs from about x 157 to 382; the limits leave 2 px on each side for soft edges.
    EXPECT_EQ(lit(0, 155), 0) << "drawn left of the box";
    EXPECT_EQ(lit(385, 540), 0) << "drawn right of the box";
    EXPECT_GT(lit(300, 382), 100) << "the line's end is not shown";
    // The box is 225 px wide, plus one for rounding.
    EXPECT_LE(label.DrawnSize().Width, 226);
    // 36 units at 0.75 px each make 27 px, the size the label is drawn at.
    const int full = TextCache::Measure(label.GetText(), TextStyle{.PixelSize = 27}).Width;
    EXPECT_GT(full, 600) << "the text is really wider than its box, at its own size";
    // A short line is drawn whole, as any label.
    label.SetText("hi");
    Frame();
    // The label fits now, so the width must be that of the text and not of the box or of the
    // previous line.
    EXPECT_EQ(label.DrawnSize().Width, TextCache::Measure("hi", TextStyle{.PixelSize = 27}).Width);
}
}  // namespace
