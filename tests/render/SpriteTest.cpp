// The sprite collection, its providers, sprite animations and resampling.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/SpriteAnimator.h"
#include "engine/render/SpriteCollection.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Engine;

namespace {

// googletest builds a new fixture for every test, so each TEST_F below works on the sprites of its
// own App.
class Sprites : public ::testing::Test {
protected:
    App app;  // the run whose sprites these are: none registered, no provider yet
};

TEST_F(Sprites, ProviderMakesSpritesOnFirstUseAtTheHintedSize) {
    std::vector<std::pair<std::string, int>> asked;
    // The lambda holds asked by reference and asked dies with the test body, before app does, so
    // nothing may look up a new name through this provider after the body ends.
    SpriteCollection::SetProvider([&](std::string_view name, int px) -> std::optional<Bitmap> {
        asked.emplace_back(std::string(name), px);
        if (name == "nothing") return std::nullopt;
        // Half as wide as high, 256 by 512 for the first hint, so that a mix-up of width and
        // height would show in the checks.
        return Bitmap(px / 2, px, {1, 2, 3, 255});
    });
    // The hint asks for 512 px to stand 16 world units tall, which is 32 px per unit, with the
    // pivot's y at 0.
    SpriteCollection::SetHint("bottle_easy", {512, 16.f, {0.5f, 0.f}});
    Sprite* bottle = SpriteCollection::Find("bottle_easy");
    ASSERT_NE(bottle, nullptr);
    EXPECT_EQ(bottle->Pixels.Height, 512);
    EXPECT_FLOAT_EQ(bottle->WorldSize().y, 16.f);
    EXPECT_FLOAT_EQ(bottle->Pivot.y, 0.f);
    // No hint was set for this name, and the provider answers every name but "nothing".
    Sprite* cell = SpriteCollection::Find("board_cell");
    ASSERT_NE(cell, nullptr);
    EXPECT_FLOAT_EQ(cell->WorldSize().y, 1.f) << "default hint: one unit tall";
    EXPECT_EQ(SpriteCollection::Find("bottle_easy"), bottle) << "made once";
    SpriteCollection::SetHint("bottle_easy", {512, 16.f, {0.5f, 0.f}});
    EXPECT_EQ(SpriteCollection::Find("bottle_easy"), bottle) << "the same hint again changes nothing";
    // A changed hint makes the old sprite stale. The bottle pointer is not used from here on; the
    // name is looked up again instead.
    SpriteCollection::SetHint("bottle_easy", {256, 8.f, {0.5f, 0.f}});
    Sprite* smaller = SpriteCollection::Find("bottle_easy");
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(smaller->Pixels.Height, 256) << "a new hint makes it again";
    // Emptied so that the size checked at the end counts only the requests for "nothing".
    asked.clear();

    // The capture has to stand before the first lookup, since that is the one that warns. The
    // second lookup must answer null from the remembered miss, leaving one warning and one
    // request.
    Log::Capture capture;
    EXPECT_EQ(SpriteCollection::Find("nothing"), nullptr);
    EXPECT_EQ(SpriteCollection::Find("nothing"), nullptr);
    EXPECT_EQ(capture.Count(LogLevel::Warning), 1) << "a missing name warns once";
    EXPECT_EQ(asked.size(), 1u) << "and is not asked for again";
}

TEST_F(Sprites, ReRegisteringANameRefreshesRenderersThatUseIt) {
    SpriteCollection::Register("face", Bitmap(4, 4, {255, 0, 0, 255}));
    auto& sr = app.ActiveScene().Spawn("Face").Add<SpriteRenderer>();
    sr.SetSprite("face");
    ASSERT_NE(sr.GetSprite(), nullptr);
    // The renderer was given only a name, so the new bitmap has to reach it without another
    // SetSprite. The test calls GetSprite again rather than keeping the pointer from before, and
    // expects the width to go from 4 to 8.
    SpriteCollection::Register("face", Bitmap(8, 8, {0, 255, 0, 255}));
    ASSERT_NE(sr.GetSprite(), nullptr);
    EXPECT_EQ(sr.GetSprite()->Pixels.Width, 8);
}

// One playback run: how long the clip plays and what must show at the end. The name becomes part
// of the test's name, so it must be unique and hold only letters, digits and underscores.
struct ClipCase {
    const char* name;
    bool loop;
    float seconds;
    int expectedFrame;
    bool stillPlaying;
};
class ClipPlayback : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipPlayback, FrameFollowsGameTime) {
    const auto& c = GetParam();
    App app;
    for (const char* n : {"v0", "v1", "v2"}) SpriteCollection::Register(n, Bitmap(2, 2, {9, 9, 9, 255}));
    // Three frames at 10 per second last 0.1 s each, 0.3 s for a round. After 0.35 s a looping
    // clip is in its fourth slot, which is frame 0 again; after 0.55 s one that does not loop
    // still holds frame 2.
    SpriteCollection::RegisterClip({"wobble", {"v0", "v1", "v2"}, 10.f, c.loop});
    auto& go = app.ActiveScene().Spawn("Virus");
    auto& sr = go.Add<SpriteRenderer>();
    auto& anim = go.Add<SpriteAnimator>();
    // Play shows the first frame at once, before the app has taken a step.
    ASSERT_TRUE(anim.Play("wobble"));
    EXPECT_EQ(sr.SpriteName(), "v0");
    int finished = 0;
    // Subscribed before time moves, so that no finish can be missed.
    anim.Finished.Subscribe([&] { ++finished; });
    // A step of zero length uses up none of the clip's time, so the seconds below count in full.
    app.StepFrames(1, 0.f);  // the component starts
    app.StepSeconds(c.seconds, 0.01f);
    EXPECT_EQ(anim.CurrentFrame(), c.expectedFrame);
    EXPECT_EQ(sr.SpriteName(), "v" + std::to_string(c.expectedFrame));
    EXPECT_EQ(anim.IsPlaying(), c.stillPlaying);
    // A clip that ends reports it exactly once, even when time runs on past its end; a looping one
    // does not report at all.
    EXPECT_EQ(finished, c.stillPlaying ? 0 : 1);
}

// Each time lies in the middle of a frame, 0.05 s from the nearest switch, so the rounding of many
// 0.01 s steps cannot tip a case into the next frame.
INSTANTIATE_TEST_SUITE_P(Sprites, ClipPlayback,
                         ::testing::Values(ClipCase{"first_frame", true, 0.05f, 0, true},
                                           ClipCase{"second_frame", true, 0.15f, 1, true},
                                           ClipCase{"loops_round", true, 0.35f, 0, true},
                                           ClipCase{"holds_last_frame", false, 0.55f, 2, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Sprites, PlayingTheSameClipGoesOnAndUnknownClipsAreRefused) {
    SpriteCollection::Register("a", Bitmap(2, 2));
    SpriteCollection::Register("b", Bitmap(2, 2));
    SpriteCollection::RegisterClip({"ab", {"a", "b"}, 10.f, true});
    auto& go = app.ActiveScene().Spawn("Virus");
    go.Add<SpriteRenderer>();
    auto& anim = go.Add<SpriteAnimator>();
    anim.Play("ab");
    app.StepFrames(1, 0.f);
    app.StepSeconds(0.15, 0.01f);
    // At 0.15 s the clip is in frame 1. A restart would put it back to frame 0, which is what the
    // next check would catch.
    anim.Play("ab");
    EXPECT_EQ(anim.CurrentFrame(), 1) << "not restarted";
    Log::Capture capture;
    EXPECT_FALSE(anim.Play("no_such_clip"));
    EXPECT_TRUE(capture.Contains("no_such_clip", LogLevel::Warning));
}

TEST(Resample, ShrinkingKeepsTransparentEdgesFromDarkening) {
    // A red disc on fully transparent black: averaging without premultiplying turns the rim brown.
    Bitmap src(64, 64);
    // The disc's radius of 28 around (32, 32) leaves a transparent margin on every side, so its
    // whole rim lies inside the bitmap.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x - 32) * (x - 32) + (y - 32) * (y - 32) < 28 * 28) src.Set(x, y, {255, 0, 0, 255});
    const Bitmap small = ResampleBitmap(src, 16, 16);
    ASSERT_EQ(small.Width, 16);
    int rim = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Rgba8 p = small.At(x, y);
            // Only pixels the rim cuts through have partial alpha. For one half covered, a plain
            // average gives a red of about 127; weighting by alpha and dividing it out again gives
            // 255.
            if (p.a > 0 && p.a < 255) {
                ++rim;
                EXPECT_GE(p.r, 250) << x << "," << y;
            }
        }
    // Without this the test would pass on a result that has no half-covered pixels, having checked
    // none.
    EXPECT_GT(rim, 0);
    const Bitmap big = ResampleBitmap(src, 128, 128);
    // (64, 64) in the enlarged bitmap is the disc's centre, far from the rim, so it must stay pure
    // opaque red.
    EXPECT_EQ(big.At(64, 64), (Rgba8{255, 0, 0, 255}));
    EXPECT_FALSE(ResampleBitmap(src, 0, 5).Valid());
}

}  // namespace

namespace {

TEST_F(Sprites, EnlargedVectorArtIsDrawnAgainOncePerStep) {
    std::vector<int> heights;
    SpriteCollection::SetProvider([&](std::string_view, int px) -> std::optional<Bitmap> {
        heights.push_back(px);
        return Bitmap(px, px, {0, 200, 0, 255});
    });
    Renderer r;
    RendererOptions o;
    o.Headless = true;
    o.Width = 720;
    o.Height = 1280;
    ASSERT_TRUE(r.Open(o));
    Sprite* s = SpriteCollection::Find("panel");
    ASSERT_NE(s, nullptr);
    // Find alone makes the base picture, at 128 px because no hint was set. It is the first entry
    // in the list checked below.
    ASSERT_EQ(heights, std::vector<int>{128});
    // A panel growing from 300 to 600 px, as a popup opens.
    for (int h = 300; h <= 600; h += 10) r.DrawSprite(*s, {10.f, 10.f, static_cast<float>(h), static_cast<float>(h)}, Color::White());
    // The loop draws 31 sizes. 300 rounds up to 384, the next multiple of 128, and 512 follows as
    // the panel grows; the sizes above 512 are expected to add no further entry.
    EXPECT_EQ(heights, (std::vector<int>{128, 384, 512})) << "one drawing per 128 px step, not one per size";
    EXPECT_EQ(s->WorldSize().y, 1.f) << "the world size stays that of the base";
}

}  // namespace
