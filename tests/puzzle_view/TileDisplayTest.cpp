// Tile visuals: the sprite and scale for every shape and skin, the pop-in of a half that lost
// its partner, a virus that only changes its clip, and explosions going back to their pool.
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Pool.h"
#include "engine/render/SpriteAnimator.h"
#include "engine/render/SpriteCollection.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/store/PlayerPrefs.h"
#include "playerdata/CacheUtils.h"
#include "puzzle/GameboardTile.h"
#include "puzzle/PuzzleEvents.h"
#include "puzzle/view/GameTileDisplay.h"
#include "puzzle/view/PresentedGameScene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Puzzle::TILE_DISPLAY_TYPE;
using PuzzleView::GameTileDisplay;

// Builds tiles from the pill and virus templates inside an App, drives them through UpdateDisplay
// or the GameboardTile on the same object, and reads back sprite name, scale and clip. The skin
// reaches a tile through a static SkinSource callback, so a test sets it before the refresh that
// should use it. Timed effects move only when the App is stepped, here in frames of 1/40 s (25
// ms). The explosion tests fill a pool in the same App and count what is still spawned as time
// passes.
constexpr float Frame = 1.f / 40.f;

class TileView : public ::testing::Test {
protected:
    TileView() { PuzzleView::RegisterSpriteHints(); }

    void UseSkin(int skin) {
        // The lambda reads currentSkin when it is called, so a test can later write currentSkin
        // alone and the next refresh sees it.
        GameTileDisplay::SkinSource() = [this] { return currentSkin; };
        currentSkin = skin;
    }
    GameTileDisplay& MakePill() { return *app.Instantiate(PuzzleView::PillTemplate()).Get<GameTileDisplay>(); }
    // Needs a GameboardTile on the display's own object, as the pill template has; the result is
    // dereferenced at once.
    Puzzle::GameboardTile& TileOf(GameTileDisplay& d) { return *d.GetGameObject().Get<Puzzle::GameboardTile>(); }
    // The sprite has its own transform: shape and skin set the scale here, while the pop-in scales
    // the display's object.
    static Engine::SpriteRenderer& SpriteOf(GameTileDisplay& d) { return *d.SpriteGame; }

    Engine::App app;
    int currentSkin = 0;
};

// The name field becomes the test's suffix, so it must be unique and made of letters, digits and
// underscores.
struct SpriteCase {
    const char* name;
    TILE_DISPLAY_TYPE type;
    const char* colour;
    int skin;
    const char* sprite;
    Engine::Vec3 scale;
};

class TileSprite : public TileView, public ::testing::WithParamInterface<SpriteCase> {};

TEST_P(TileSprite, ShowsTheNamedSpriteAtItsScale) {
    const SpriteCase& c = GetParam();
    UseSkin(c.skin);
    GameTileDisplay& d = MakePill();
    d.UpdateDisplay(c.type, c.colour);
    EXPECT_EQ(SpriteOf(d).SpriteName(), c.sprite);
    EXPECT_EQ(SpriteOf(d).GetTransform().LocalScale, c.scale);
    // Every name the table asks for is drawn by the game's art.
    EXPECT_TRUE(Engine::SpriteCollection::Has(c.sprite)) << c.sprite;
}

// Halves take Default in skin 0 and Skinned in skins 1 to 4; a single half takes Ball in any skin.
constexpr Engine::Vec3 Default{0.95f, 1.f, 1.f}, Skinned{1.41f, 1.31f, 1.f}, Ball{0.82f, 0.82f, 0.82f};

// Each of the four half shapes appears once with skin 0 and once with another skin, which covers
// both the name suffix and the scale: blue LEFT in skin 3 gives pill_blue_left_3 at 1.41 by 1.31.
INSTANTIATE_TEST_SUITE_P(
    Table, TileSprite,
    ::testing::Values(SpriteCase{"blue_left_skin0", TILE_DISPLAY_TYPE::LEFT, "blue", 0, "pill_blue_left", Default},
                      SpriteCase{"blue_left_skin3", TILE_DISPLAY_TYPE::LEFT, "blue", 3, "pill_blue_left_3", Skinned},
                      SpriteCase{"red_right_skin0", TILE_DISPLAY_TYPE::RIGHT, "red", 0, "pill_red_right", Default},
                      SpriteCase{"red_right_skin1", TILE_DISPLAY_TYPE::RIGHT, "red", 1, "pill_red_right_1", Skinned},
                      SpriteCase{"yellow_top_skin2", TILE_DISPLAY_TYPE::ABOVE, "yellow", 2, "pill_yellow_top_2", Skinned},
                      SpriteCase{"yellow_top_skin0", TILE_DISPLAY_TYPE::ABOVE, "yellow", 0, "pill_yellow_top", Default},
                      SpriteCase{"red_bottom_skin4", TILE_DISPLAY_TYPE::BELOW, "red", 4, "pill_red_bottom_4", Skinned},
                      SpriteCase{"blue_bottom_skin0", TILE_DISPLAY_TYPE::BELOW, "blue", 0, "pill_blue_bottom", Default},
                      // A single half is a ball without skin suffix, in every skin.
                      SpriteCase{"red_ball_skin0", TILE_DISPLAY_TYPE::NONE, "red", 0, "red_circle", Ball},
                      SpriteCase{"yellow_ball_skin4", TILE_DISPLAY_TYPE::NONE, "yellow", 4, "yellow_circle", Ball}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(TileSpriteName, UnknownShapeGivesNoName) {
    EXPECT_EQ(PuzzleView::TileSpriteName(static_cast<TILE_DISPLAY_TYPE>(9), "red", 0), "");
    // ENEMY is a known shape, but a virus gets its look from an animation clip, so it has no tile
    // sprite name either.
    EXPECT_EQ(PuzzleView::TileSpriteName(TILE_DISPLAY_TYPE::ENEMY, "red", 2), "");
}

TEST_F(TileView, SkinChangeShowsOnTheNextRefresh) {
    UseSkin(0);
    GameTileDisplay& d = MakePill();
    d.UpdateDisplay(TILE_DISPLAY_TYPE::LEFT, "blue");
    EXPECT_EQ(SpriteOf(d).SpriteName(), "pill_blue_left");
    currentSkin = 2;
    // Shape and colour are the same as before, so UpdateDisplay must not return early on unchanged
    // arguments.
    d.UpdateDisplay(TILE_DISPLAY_TYPE::LEFT, "blue");
    EXPECT_EQ(SpriteOf(d).SpriteName(), "pill_blue_left_2");
    EXPECT_EQ(SpriteOf(d).GetTransform().LocalScale, Skinned);
}

// A capsule loses one half: the other turns into a ball that grows from nothing over 0.4 s.
class PopIn : public TileView, public ::testing::WithParamInterface<int> {};

TEST_P(PopIn, HalfWithoutPartnerPopsInAsABall) {
    UseSkin(GetParam());
    GameTileDisplay& a = MakePill();
    GameTileDisplay& b = MakePill();
    // Linked from both ends, so that the death of either half can reach the other.
    TileOf(a).SetRelatedTile(&TileOf(b));
    TileOf(b).SetRelatedTile(&TileOf(a));
    TileOf(a).TileValue = TileOf(b).TileValue = "blue";
    // Puts b one column to the right of a, which makes b the right half when the tiles work out
    // their shapes.
    TileOf(b).SetXY(1, 0);
    TileOf(a).UpdateDisplay();
    TileOf(b).UpdateDisplay();
    app.Step(Frame);
    EXPECT_EQ(SpriteOf(b).SpriteName(), "pill_blue_right" + PuzzleView::SkinSuffix(GetParam()));
    EXPECT_EQ(b.GetTransform().LocalScale, Engine::Vec3::One());

    TileOf(a).Die();  // its partner becomes a single half
    // Read with no Step in between: Die refreshes the partner within the call, and the pop starts
    // at scale 0 at once.
    EXPECT_EQ(SpriteOf(b).SpriteName(), "blue_circle");
    EXPECT_EQ(SpriteOf(b).GetTransform().LocalScale, Ball);
    EXPECT_EQ(b.GetTransform().LocalScale.x, 0.f);
    app.StepSeconds(0.2, Frame);
    // Half of the 0.4 s has passed. Only some growth is required, so the easing curve may change
    // freely.
    const float mid = b.GetTransform().LocalScale.x;
    EXPECT_GT(mid, 0.f);
    EXPECT_TRUE(b.IsPopping());
    // 0.2 + 0.25 = 0.45 s, two frames past the end of the pop.
    app.StepSeconds(0.25, Frame);
    EXPECT_FALSE(b.IsPopping());
    EXPECT_EQ(b.GetTransform().LocalScale, Engine::Vec3::One());
}

INSTANTIATE_TEST_SUITE_P(EverySkin, PopIn, ::testing::Values(0, 1, 2, 3, 4));

TEST_F(TileView, VirusOnlyChangesItsAnimation) {
    GameTileDisplay& d = *app.Instantiate(PuzzleView::VirusTemplate()).Get<GameTileDisplay>();
    ASSERT_NE(d.Enemy, nullptr);
    // Taken before the first refresh, so it is the template's own scale that must survive all
    // three colours.
    const Engine::Vec3 spriteScale = SpriteOf(d).GetTransform().LocalScale;
    for (const char* colour : {"red", "blue", "yellow"}) {
        d.UpdateDisplay(TILE_DISPLAY_TYPE::ENEMY, colour);
        ASSERT_NE(d.Enemy->_anim, nullptr);
        // Clip and frame names share a start such as red_enemy; the rfind from position 0 below
        // tests for that prefix only.
        EXPECT_EQ(d.Enemy->_anim->CurrentClip(), std::string(colour) + "_enemy");
        EXPECT_TRUE(d.Enemy->_anim->IsPlaying());
        // No tile sprite, no scale change, no pop.
        EXPECT_EQ(SpriteOf(d).SpriteName().rfind(std::string(colour) + "_enemy", 0), 0u) << SpriteOf(d).SpriteName();
        EXPECT_EQ(SpriteOf(d).GetTransform().LocalScale, spriteScale);
        EXPECT_FALSE(d.IsPopping());
    }
    // Frames go by: it animates.
    const std::string first = SpriteOf(d).SpriteName();
    // Twelve frames. The wait must not equal a whole number of clip loops, or the first frame
    // would show again.
    app.StepSeconds(0.3, Frame);
    EXPECT_NE(SpriteOf(d).SpriteName(), first);
}

// The colour-blind marks: off by default, stored in the preference store, over halves of every
// skin and over viruses, refreshed on screen when switched, one distinct shape per colour.
TEST_F(TileView, ColourBlindSymbolsFollowTheStoredSetting) {
    // A fresh in-memory store holds no setting yet, so the default applies and no stored
    // preferences are touched.
    Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
    GameTileDisplay& pill = MakePill();
    GameTileDisplay& virus = *app.Instantiate(PuzzleView::VirusTemplate()).Get<GameTileDisplay>();
    UseSkin(3);
    pill.UpdateDisplay(TILE_DISPLAY_TYPE::LEFT, "yellow");
    virus.UpdateDisplay(TILE_DISPLAY_TYPE::ENEMY, "blue");
    // There are two off states: no symbol at all before the marks are first shown, and a disabled
    // renderer once they are switched off again.
    EXPECT_EQ(pill.Symbol(), nullptr) << "off by default";

    Player::CacheUtils::SetColourBlindSymbols(true);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(Player::CacheUtils::KeyColourBlind), 1);
    app.Step(Frame);  // tiles already on screen pick it up
    ASSERT_NE(pill.Symbol(), nullptr);
    ASSERT_NE(virus.Symbol(), nullptr);
    EXPECT_TRUE(pill.Symbol()->Enabled());
    EXPECT_EQ(pill.Symbol()->SpriteName(), "symbol_yellow");
    EXPECT_EQ(virus.Symbol()->SpriteName(), "symbol_blue");
    EXPECT_GT(pill.Symbol()->SortingOrder, SpriteOf(pill).SortingOrder) << "drawn over the half";
    UseSkin(0);
    pill.UpdateDisplay(TILE_DISPLAY_TYPE::NONE, "red");  // lost its partner: a ball now
    // UpdateDisplay changes the mark itself; no Step is needed as it was for the setting.
    EXPECT_EQ(pill.Symbol()->SpriteName(), "symbol_red");

    Player::CacheUtils::SetColourBlindSymbols(false);
    app.Step(Frame);
    EXPECT_FALSE(pill.Symbol()->Enabled());
    EXPECT_FALSE(virus.Symbol()->Enabled());
    Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());

    // The pixel checks come last because GTEST_SKIP leaves the test, and the checks above hold
    // without the art.
    if (!Engine::SpriteCollection::UseArtLibrary()) GTEST_SKIP() << "built without the art library";
    // Dot, bar, ring: an opaque or hollow centre, and a bar wider than tall.
    auto opaque = [](const Engine::Bitmap& b, float fx, float fy) {
        // Positions are fractions of the bitmap, so the checks don't depend on its resolution.
        // They must stay below 1, which would index one past the last pixel.
        return b.At(static_cast<int>(b.Width * fx), static_cast<int>(b.Height * fy)).a > 200;
    };
    const Engine::Sprite* dot = Engine::SpriteCollection::Find("symbol_red");
    const Engine::Sprite* bar = Engine::SpriteCollection::Find("symbol_blue");
    const Engine::Sprite* ring = Engine::SpriteCollection::Find("symbol_yellow");
    ASSERT_TRUE(dot && bar && ring);
    EXPECT_TRUE(opaque(dot->Pixels, 0.5f, 0.5f));
    EXPECT_FALSE(opaque(dot->Pixels, 0.27f, 0.5f));
    EXPECT_TRUE(opaque(bar->Pixels, 0.3f, 0.5f));
    // The same distance from the centre is filled sideways but empty upwards, so the bar is wider
    // than tall.
    EXPECT_FALSE(opaque(bar->Pixels, 0.5f, 0.3f));
    EXPECT_FALSE(opaque(ring->Pixels, 0.5f, 0.5f));
    EXPECT_TRUE(opaque(ring->Pixels, 0.5f, 0.31f));
}

class Explosion : public TileView {
protected:
    // The templates go in before the first Step, so the pool is already filled when its first
    // frame runs.
    Explosion() {
        auto& go = app.ActiveScene().Spawn(std::string(Puzzle::PuzzleEvents::PoolName));
        pool = &go.Add<Engine::SpawnPool>();
        pool->PoolName = std::string(Puzzle::PuzzleEvents::PoolName);
        for (const auto& t : PuzzleView::ExplosionTemplates()) pool->AddItem(t);
        app.Step(Frame);
    }
    // Points to the component on the spawned object, so it is valid only while app lives.
    Engine::SpawnPool* pool = nullptr;
};

TEST_F(Explosion, GoesBackToThePoolAfterItsTime) {
    for (const char* name : {"VirusExplosion", "VirusExplosion_1", "VirusExplosion_2"}) {
        Engine::GameObject* fx = pool->Spawn(name, {1.f, 2.f, 0.f});
        ASSERT_NE(fx, nullptr) << name;
        EXPECT_TRUE(fx->Get<Engine::SpriteAnimator>()->IsPlaying());
        app.StepSeconds(0.25, Frame);
        // Still out at 0.25 s and back by 0.40 s, which brackets the 0.35 s wait. Ending at zero
        // leaves the pool ready for the next name.
        EXPECT_EQ(pool->CountSpawned(name), 1);
        app.StepSeconds(0.15, Frame);
        EXPECT_EQ(pool->CountSpawned(name), 0) << name;
    }
}

TEST_F(Explosion, EarlyReturnForgetsTheWait) {
    Engine::GameObject* fx = pool->Spawn("VirusExplosion_1", {});
    app.StepSeconds(0.2, Frame);
    pool->Despawn(fx);
    // The old wait had 0.15 s left here. If it survived the return, it would end this second
    // explosion before the check at 0.25 s.
    Engine::GameObject* again = pool->Spawn("VirusExplosion_1", {});
    ASSERT_NE(again, nullptr);
    // The first wait would have ended 0.35 s after the first spawn.
    app.StepSeconds(0.25, Frame);
    EXPECT_EQ(pool->CountSpawned("VirusExplosion_1"), 1);
    app.StepSeconds(0.15, Frame);
    EXPECT_EQ(pool->CountSpawned("VirusExplosion_1"), 0);
}

}  // namespace
