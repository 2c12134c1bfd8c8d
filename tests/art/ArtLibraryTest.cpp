/*
 * Checks the art library by rendering sprites and measuring their pixels rather than comparing
 * them with stored pictures. Helpers reduce an image to a share of opaque or visible pixels, or a
 * pair to a mean difference, and the tests hold these against thresholds. Pixels are read as rows
 * of four bytes with alpha last.
 */
#include "engine/art/ArtLibrary.h"
#include "engine/art/ArtLayout.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>
#include <vector>

using Engine::ArtLibrary;
using Engine::Image;

namespace {

// Share of pixels that are mostly opaque.
double Coverage(const Image& img) {
    size_t opaque = 0;
    for (size_t i = 3; i < img.Rgba.size(); i += 4) opaque += img.Rgba[i] > 128;
    return static_cast<double>(opaque) / (img.Width * img.Height);
}

// Mean absolute difference per channel (0..255) over the pixels either image covers.
double Difference(const Image& a, const Image& b) {
    // The most a channel can differ by, so images of unequal size pass the checks below for being
    // different.
    if (a.Width != b.Width || a.Height != b.Height) return 255;
    double sum = 0;
    size_t covered = 0;
    for (size_t i = 0; i < a.Rgba.size(); i += 4) {
        // Pixels nearly clear in both images are left out, or wide empty margins would pull the
        // mean toward 0.
        if (a.Rgba[i + 3] < 8 && b.Rgba[i + 3] < 8) continue;
        ++covered;
        for (size_t c = 0; c < 4; ++c) sum += std::abs(int(a.Rgba[i + c]) - int(b.Rgba[i + c]));
    }
    // Two images with nothing covered count as equal, which also avoids dividing by zero. If the
    // one covered pixel differs by 40 in red alone, the result is 40 / 4 = 10.
    return covered ? sum / (covered * 4) : 0.0;
}

// Skin 0 has no suffix, so red left gives "pill_red_left" and then "pill_red_left_1" to
// "pill_red_left_4". The colours yield 3 x (1 + 4 x 5) = 63 names, the fixed list 25 and the "e_"
// loop 16, 104 in all.
std::vector<std::string> GameSpriteNames() {
    std::vector<std::string> names;
    for (const char* c : {"red", "blue", "yellow"}) {
        names.push_back(std::string(c) + "_circle");
        for (const char* side : {"left", "right", "top", "bottom"})
            for (int skin = 0; skin <= 4; ++skin)
                names.push_back("pill_" + std::string(c) + "_" + side + (skin ? "_" + std::to_string(skin) : ""));
    }
    for (const char* n : {"bottle_easy", "bottle_normal", "bottle_hard", "board_cell", "btn_2", "btn_3",
                          "Flags/default", "Flags/us", "Flags/vn", "Flags/gb", "Flags/jp", "avatar_default", "logo",
                          "panel_popup", "btn_green", "btn_left", "btn_right", "btn_down", "btn_rotate",
                          "icon_pause", "icon_coin", "icon_lock", "icon_tick", "skin_0", "skin_4"})
        names.push_back(n);
    for (int i = 1; i <= 16; ++i) names.push_back("e_" + std::to_string(i));
    return names;
}

// Share of pixels that show at all (effects fade out toward their last frame).
double Visible(const Image& img) {
    size_t shown = 0;
    for (size_t i = 3; i < img.Rgba.size(); i += 4) shown += img.Rgba[i] > 8;
    return static_cast<double>(shown) / (img.Width * img.Height);
}

}  // namespace

class GameSprite : public ::testing::TestWithParam<std::string> {};

// Every name the game asks for draws something solid at a small and a large size.
TEST_P(GameSprite, RendersSolidAtSmallAndLargeSizes) {
    ASSERT_TRUE(ArtLibrary::Has(GetParam()));
    for (int h : {24, 160}) {
        auto img = ArtLibrary::Render(GetParam(), h);
        ASSERT_TRUE(img) << h;
        EXPECT_EQ(img->Height, h);
        EXPECT_GT(img->Width, 0);
        EXPECT_EQ(img->Rgba.size(), size_t(img->Width) * img->Height * 4);
        EXPECT_GT(Coverage(*img), 0.05) << "at " << h << " px";
    }
}

// GoogleTest accepts only letters, digits and underscores in a test name, so "Flags/us" becomes
// "Flags_us". Two sprites must not map to the same result, as names in a suite have to be unique.
INSTANTIATE_TEST_SUITE_P(Art, GameSprite, ::testing::ValuesIn(GameSpriteNames()), [](const auto& i) {
    std::string n = i.param;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(ArtSkins, EverySkinLooksDifferentForEverySide) {
    for (const char* c : {"red", "blue", "yellow"})
        for (const char* side : {"left", "right", "top", "bottom"}) {
            std::vector<Image> skins;
            for (int s = 0; s <= 4; ++s)
                skins.push_back(*ArtLibrary::Render("pill_" + std::string(c) + "_" + side + (s ? "_" + std::to_string(s) : ""), 64));
            // b starts after a, so each pair is compared once: 10 pairs per side and colour.
            for (int a = 0; a < 5; ++a)
                for (int b = a + 1; b < 5; ++b)
                    EXPECT_GT(Difference(skins[a], skins[b]), 20.0) << c << " " << side << " skins " << a << "/" << b;
        }
}

TEST(ArtSkins, SidesAreDistinctShapes) {
    auto left = *ArtLibrary::Render("pill_blue_left", 64), right = *ArtLibrary::Render("pill_blue_right", 64);
    auto top = *ArtLibrary::Render("pill_blue_top", 64);
    EXPECT_GT(Difference(left, right), 8.0);
    EXPECT_GT(Difference(left, top), 8.0);
    // The flat side of a left half touches the cell's right edge, its round end leaves room.
    const auto alphaAt = [&](const Image& img, int x, int y) { return img.Rgba[(size_t(y) * img.Width + x) * 4 + 3]; };
    EXPECT_GT(alphaAt(left, 63, 32), 200);
    EXPECT_LT(alphaAt(left, 0, 32), 30);
}

TEST(ArtSkins, ShopSkinsLeaveRoomForTheirScaleUp) {
    // Shown 1.41 x 1.31 times bigger, a shop skin must still fit one cell: its solid part is
    // about 1 / 1.41 of its width.
    auto img = *ArtLibrary::Render("pill_red_left_2", 131);
    // Start values that the first solid pixel replaces. With none found the share comes out as (-1
    // - Width + 1) / Width = -1, which fails the check below.
    int minX = img.Width, maxX = -1;
    for (int x = 0; x < img.Width; ++x)
        if (img.Rgba[(size_t(65) * img.Width + x) * 4 + 3] > 128) minX = std::min(minX, x), maxX = std::max(maxX, x);
    const double share = double(maxX - minX + 1) / img.Width;
    // With a scale of 1.41 this accepts a solid share from 0.87 / 1.41, about 0.62, to 1.03 /
    // 1.41, about 0.73.
    EXPECT_NEAR(share * Engine::ArtLayout::SkinScaleX, 0.95, 0.08);
}

struct ClipCase {
    const char* name;
    int minFrames;
};
// GoogleTest finds this by its name and prints the clip in messages instead of raw bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }
class ArtClip : public ::testing::TestWithParam<ClipCase> {};

// Animations have several frames that really move.
TEST_P(ArtClip, HasSeveralDistinctFrames) {
    auto frames = ArtLibrary::ClipFrames(GetParam().name);
    ASSERT_GE(int(frames.size()), GetParam().minFrames);
    EXPECT_GT(ArtLibrary::ClipFps(GetParam().name), 0.f);
    std::vector<Image> imgs;
    for (auto& f : frames) {
        auto img = ArtLibrary::Render(f, 64);
        ASSERT_TRUE(img) << f;
        EXPECT_GT(Visible(*img), 0.02) << f;
        imgs.push_back(*img);
    }
    // imgs and frames share their indexes because the loop above ends the test at the first frame
    // that fails to render. Only neighbours are compared, so a clip may return to an earlier pose.
    for (size_t i = 1; i < imgs.size(); ++i) EXPECT_GT(Difference(imgs[i - 1], imgs[i]), 2.0) << frames[i];
}

INSTANTIATE_TEST_SUITE_P(Art, ArtClip,
                         ::testing::Values(ClipCase{"red_enemy", 4}, ClipCase{"blue_enemy", 4},
                                           ClipCase{"yellow_enemy", 4}, ClipCase{"VirusExplosion", 4},
                                           ClipCase{"VirusExplosion_1", 4}, ClipCase{"VirusExplosion_2", 4},
                                           ClipCase{"pill_character", 4}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ArtClip, VirusColoursDiffer) {
    auto red = *ArtLibrary::Render(ArtLibrary::ClipFrames("red_enemy")[0], 64);
    auto blue = *ArtLibrary::Render(ArtLibrary::ClipFrames("blue_enemy")[0], 64);
    EXPECT_GT(Difference(red, blue), 15.0);
}

// Failures come back as empty results: no image, no frames, 0 frames per second.
TEST(ArtLibraryLookup, RefusesUnknownNamesBadSizesAndPathsOutside) {
    EXPECT_FALSE(ArtLibrary::Render("no_such_sprite", 32));
    EXPECT_FALSE(ArtLibrary::Has("no_such_sprite"));
    EXPECT_FALSE(ArtLibrary::Render("board_cell", 0));
    EXPECT_FALSE(ArtLibrary::Render("board_cell", -5));
    EXPECT_FALSE(ArtLibrary::Render("board_cell", 100000));
    EXPECT_FALSE(ArtLibrary::Has("../art/logo"));
    EXPECT_FALSE(ArtLibrary::Has("/etc/passwd"));
    EXPECT_TRUE(ArtLibrary::ClipFrames("no_clip").empty());
    EXPECT_EQ(ArtLibrary::ClipFps("no_clip"), 0.f);
}

TEST(ArtLibraryLookup, NamesListHoldsEveryClipFrameAndSvgArt) {
    auto names = ArtLibrary::SpriteNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    auto has = [&](const std::string& n) { return std::binary_search(names.begin(), names.end(), n); };
    EXPECT_TRUE(has("logo"));
    for (auto& f : ArtLibrary::ClipFrames("blue_enemy")) EXPECT_TRUE(has(f)) << f;
}

TEST(ArtImage, WidthFollowsTheSpritesProportions) {
    auto bottle = *ArtLibrary::Render("bottle_normal", 500);
    EXPECT_EQ(bottle.Width, 240);  // 12 x 25 cells
    auto flag = *ArtLibrary::Render("Flags/fr", 40);
    EXPECT_EQ(flag.Width, 60);
}

TEST(ArtImage, AlphaIsStraightNotPremultiplied) {
    // A light sprite's soft edge keeps its light colour; premultiplied data would darken it.
    auto img = *ArtLibrary::Render("board_cell", 40);
    int checked = 0;
    for (size_t i = 0; i < img.Rgba.size(); i += 4) {
        const int a = img.Rgba[i + 3];
        // Nearly clear pixels hold too little colour to judge and nearly opaque ones look alike in
        // both forms. At alpha 100 premultiplied data could not exceed 100, well under the 170
        // asked for.
        if (a > 10 && a < 200) {
            EXPECT_GT(img.Rgba[i], 170) << "alpha " << a;
            ++checked;
        }
    }
    // Without this the test would pass on an image with no soft edge.
    EXPECT_GT(checked, 0);
}

TEST(ArtImage, BottleInsideIsSeeThroughAndWallsAreNot) {
    // The board shows through the glass: the middle of the bottle is nearly clear.
    auto img = *ArtLibrary::Render("bottle_easy", 250);
    const auto alphaAt = [&](double cx, double cy) {
        const int x = int(cx / Engine::ArtLayout::BottleWidthCells * img.Width);
        // Cells count up from the bottom but rows run down from the top, hence the subtraction
        // from 1. With 12 x 25 cells on a 120 x 250 image, cell (6, 10) is pixel (60, 150).
        const int y = int((1 - cy / Engine::ArtLayout::BottleHeightCells) * img.Height);
        return int(img.Rgba[(size_t(y) * img.Width + x) * 4 + 3]);
    };
    EXPECT_LT(alphaAt(6, 10), 90);
    EXPECT_GT(alphaAt(0.6, 10), 120);  // left wall
}
