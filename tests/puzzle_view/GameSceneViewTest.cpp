// The presented game scene, headless with the software renderer at 720 x 1280 and a fixed
// seed: what must be on screen (the bottle, the tiles in the board, the HUD's text), the HUD
// counting, and the on-screen and keyboard controls steering the capsule.
#include "engine/audio/AudioSource.h"
#include "engine/audio/Synth.h"
#include "engine/core/App.h"
#include "engine/core/Pool.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StaticLayer.h"
#include "engine/store/PlayerPrefs.h"
#include "engine/ui/Label.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UiTest.h"
#include "puzzle/AutoPlayer.h"
#include "puzzle/ButtonInput.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameContext.h"
#include "puzzle/GameManager.h"
#include "puzzle/GlobalGameManager.h"
#include "puzzle/HudManager.h"
#include "puzzle/LayoutGrid.h"
#include "puzzle/PillManager.h"
#include "puzzle/view/ClearEffects.h"
#include "puzzle/view/PresentationBridges.h"
#include "puzzle/view/PresentedGameScene.h"
#include "services/framework/PoolUtils.h"
#include "services/sound/SoundManager.h"
#include "services/sound/SoundSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Engine::UiTest;

// Runs the whole presented game without a window and judges it by what a player would see and
// press. The fixture opens a headless renderer, attaches it and the UI system to the app and
// registers the scene; Load then picks difficulty and level, builds the scene and looks up the
// capsule and HUD managers. Picture tests capture a frame, hide one thing, draw again without
// stepping the game and count the changed pixels. The control tests press buttons or inject keys
// and read the capsule's grid position, which means waiting in UntilCapsule first.
constexpr float Frame = 1.f / 40.f;

class PresentedScene : public ::testing::Test {
protected:
    PresentedScene() {
        Engine::PlayerPrefs::Use(Engine::PreferenceStore::OpenInMemory());
        Engine::Random::Seed(20261222);
        // The UI system is shared by the whole process, so it is reset here and again at the end
        // to keep one test's state out of the next.
        Engine::UISystem::Reset();
        Engine::RendererOptions o;
        o.Headless = true;
        o.Width = 720;
        o.Height = 1280;
        // Only noted here, since a gtest ASSERT can't be used in a constructor; Load checks it.
        opened = renderer.Open(o);
        renderer.Attach(app);
        Engine::UISystem::Attach(app);
        // Has to come before Load asks for the scene by name. Sounds are off here; the sound test
        // installs the player itself.
        PuzzleView::RegisterPresentedGameScene(app, {.PlaySounds = false});
    }
    // The body runs while app and renderer both still exist, so the renderer is detached from a
    // live app before either is destroyed.
    ~PresentedScene() override {
        renderer.Detach();
        renderer.Close();
        Engine::UISystem::Reset();
        Engine::PlayerPrefs::Use(nullptr);
    }
    // A failed ASSERT returns from this function only and the calling test carries on, so pill and
    // hud may still be null after a failure.
    void Load(Puzzle::GameDifficult mode, int level) {
        ASSERT_TRUE(opened);
        Puzzle::GameContext::GameMode() = mode;
        Puzzle::GameManager::SavedLevelSource() = [level](Puzzle::GameDifficult) { return level; };
        ASSERT_TRUE(app.LoadScene("MainGameScene"));
        // One frame so that the scene has started before its managers are looked up.
        app.Step(Frame);
        pill = app.FindObjectOfType<Puzzle::PillManager>();
        hud = app.FindObjectOfType<Puzzle::HudManager>();
        ASSERT_NE(pill, nullptr);
        ASSERT_NE(hud, nullptr);
    }
    // Waits for the first capsule to enter the neck.
    void UntilCapsule() {
        // Waits at most 400 frames, 10 s of game time, and then fails instead of looping on.
        for (int i = 0; i < 400 && !pill->HeadTile(); ++i) app.Step(Frame);
        ASSERT_NE(pill->HeadTile(), nullptr);
    }
    Engine::GameObject* Find(std::string_view path) { return UiTest::Find(app, path); }

    // Pixels of `a` and `b` that differ clearly inside a pixel rectangle.
    static int Differing(const Engine::Bitmap& a, const Engine::Bitmap& b, Engine::Rect r) {
        int n = 0;
        // The rectangle is cut to the size of a, and b is read at the same places, so both
        // pictures must be equally large.
        for (int y = std::max(0, int(r.y)); y < std::min(a.Height, int(r.y + r.h)); ++y)
            for (int x = std::max(0, int(r.x)); x < std::min(a.Width, int(r.x + r.w)); ++x) {
                const Engine::Rgba8 p = a.At(x, y), q = b.At(x, y);
                // Adds up the differences of red, green and blue: 20 in each makes 60 and doesn't
                // count, 21 in each makes 63 and does. Slight shade changes are left out this way.
                n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
            }
        return n;
    }
    // World y grows upwards and pixel y downwards, so the top left pixel comes from y + h;
    // otherwise the height would come out negative.
    Engine::Rect WorldToPixels(Engine::Rect w) const {
        const Engine::Vec2 tl = renderer.WorldToPixel({w.x, w.y + w.h});
        const Engine::Vec2 br = renderer.WorldToPixel({w.x + w.w, w.y});
        return {tl.x, tl.y, br.x - tl.x, br.y - tl.y};
    }
    // Draws without stepping the app, so two captures differ only by what the test changed in
    // between.
    Engine::Bitmap Redraw() {
        renderer.RenderFrame(app);
        return renderer.CaptureFrame();
    }

    // Declared before the renderer, so it is destroyed after it.
    Engine::App app;
    Engine::Renderer renderer;
    bool opened = false;
    Puzzle::PillManager* pill = nullptr;
    Puzzle::HudManager* hud = nullptr;
};

TEST_F(PresentedScene, ScreenShowsBottleTilesAndHudText) {
    Load(Puzzle::GameDifficult::Normal, 12);
    UntilCapsule();
    app.StepSeconds(0.5, Frame);
    // The reference picture; the pictures below are compared with it, so whatever is hidden must
    // be shown again before the next comparison.
    const Engine::Bitmap shot = Redraw();
    ASSERT_EQ(shot.Width, 720);
    ASSERT_EQ(shot.Height, 1280);

    // The bottle: its picture makes a clear difference to its whole rectangle's border.
    auto* bottle = Find("Backdrop/Bottle");
    ASSERT_NE(bottle, nullptr);
    auto* bottleSprite = bottle->Get<Engine::SpriteRenderer>();
    EXPECT_EQ(bottleSprite->SpriteName(), "bottle_normal");
    const Engine::Rect bottlePx = WorldToPixels(bottleSprite->WorldBounds());
    EXPECT_GT(bottlePx.w, 400.f);
    EXPECT_GT(bottlePx.h, 900.f);
    bottle->SetActive(false);
    // The bottle lies under a static layer, which could otherwise go on showing its stored picture
    // with the bottle still in it.
    Find("Backdrop")->Get<Engine::StaticLayer>()->Invalidate();
    const Engine::Bitmap noBottle = Redraw();
    // At least 4% of the rectangle has to change; for one of 400 x 900 pixels that is 14400.
    EXPECT_GT(Differing(shot, noBottle, bottlePx), int(bottlePx.w * bottlePx.h * 0.04f));
    bottle->SetActive(true);
    Find("Backdrop")->Get<Engine::StaticLayer>()->Invalidate();

    // The board: 12 viruses and a capsule show inside the bottle.
    auto* grid = app.FindObjectOfType<Puzzle::LayoutGrid>();
    ASSERT_NE(grid, nullptr);
    // Ten columns and 22 rows of 0.84 units, from the grid's lower left corner.
    const Engine::Rect boardPx = WorldToPixels({-4.2f, -9.f, 8.4f, 22 * 0.84f});
    // Hiding the grid's object takes the tiles out of the picture while the bottle stays.
    grid->GetGameObject().SetActive(false);
    const Engine::Bitmap noTiles = Redraw();
    EXPECT_GT(Differing(shot, noTiles, boardPx), 13 * 400);
    grid->GetGameObject().SetActive(true);

    // The HUD: the level caption's text is drawn.
    EXPECT_EQ(UiTest::LabelText(app, "TxtLevel/Value"), "12/130");
    EXPECT_EQ(UiTest::LabelText(app, "TxtVirus/Value"), "13");
    auto* value = Find("TxtLevel/Value")->Get<Engine::Label>();
    auto* shadow = Find("TxtLevel/ValueShadow")->Get<Engine::Label>();
    const Engine::Rect labelPx = renderer.UiRectToPixels(value->UiRect());
    value->SetText("");
    // The shadow is a label of its own with the same text, so it has to be emptied too for the
    // text to be gone from the picture.
    shadow->SetText("");
    const Engine::Bitmap noText = Redraw();
    EXPECT_GT(Differing(shot, noText, labelPx), 150);
}

TEST_F(PresentedScene, HudCountsVirusesDownAndShowsSeconds) {
    Load(Puzzle::GameDifficult::Easy, 12);
    UntilCapsule();
    EXPECT_EQ(UiTest::LabelText(app, "TxtVirus/Value"), "13");
    // Three calls within one frame must not be merged into one; the label works them off as 12, 11
    // and 10.
    hud->UpdateVirus();
    hud->UpdateVirus();
    hud->UpdateVirus();
    app.Step(Frame);
    EXPECT_EQ(UiTest::LabelText(app, "TxtVirus/Value"), "12");  // one per frame
    app.Step(Frame);
    app.Step(Frame);
    EXPECT_EQ(UiTest::LabelText(app, "TxtVirus/Value"), "10");
    app.StepSeconds(2.0, Frame);
    EXPECT_GE(hud->TotalTime, 3);
    // Compared with the counter's own value, because the seconds include the wait for the capsule.
    EXPECT_EQ(UiTest::LabelText(app, "TxtTime/Value"), std::to_string(hud->TotalTime));
}

TEST_F(PresentedScene, OnScreenButtonsSteerAndRepeat) {
    Load(Puzzle::GameDifficult::Easy, 1);
    UntilCapsule();
    // Down: at once, then every 0.1 s while held; it takes the capsule out of the neck.
    const int y0 = pill->HeadTile()->GridXY.y;
    ASSERT_TRUE(UiTest::PressDown(app, "BtnDown"));
    // No frame has run since the press, so the first move must come from the press itself.
    EXPECT_EQ(pill->HeadTile()->GridXY.y, y0 - 1);
    // Repeats fall due at 0.1 and 0.2 s, which makes three rows with the first move. The capsule
    // may also fall by itself meanwhile, hence "at most" in the check below.
    app.StepSeconds(0.25, 1.f / 60.f);
    ASSERT_TRUE(UiTest::Release(app, "BtnDown"));
    const int y1 = pill->HeadTile()->GridXY.y;
    EXPECT_LE(y1, y0 - 3);

    // Left: at once, again after 0.2 s, and no more once released.
    const int x0 = pill->HeadTile()->GridXY.x;
    ASSERT_TRUE(UiTest::PressDown(app, "BtnLeft"));
    EXPECT_EQ(pill->HeadTile()->GridXY.x, x0 - 1);
    // Just past the first repeat at 0.2 s, so exactly one more column is expected.
    app.StepSeconds(0.21, 1.f / 60.f);
    EXPECT_EQ(pill->HeadTile()->GridXY.x, x0 - 2);
    ASSERT_TRUE(UiTest::Release(app, "BtnLeft"));
    app.StepSeconds(0.3, 1.f / 60.f);
    EXPECT_EQ(pill->HeadTile()->GridXY.x, x0 - 2);

    // Rotate: a clockwise turn on press stands the capsule up.
    ASSERT_TRUE(UiTest::Click(app, "BtnRotate"));
    auto* head = pill->HeadTile();
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->RelatedTile(), nullptr);
    // Both halves in one column means that the capsule stands; lying, they would share a row.
    EXPECT_EQ(head->GridXY.x, head->RelatedTile()->GridXY.x);
}

TEST_F(PresentedScene, KeysReachTheCapsuleThroughTheNamedButtons) {
    Load(Puzzle::GameDifficult::Hard, 1);
    UntilCapsule();
    const int x0 = pill->HeadTile()->GridXY.x;
    Engine::Input::InjectKey(Engine::Key::Right, true);
    // Unlike the on-screen press, an injected key is picked up in a step, so a frame has to run
    // before the check.
    app.Step(Frame);
    EXPECT_EQ(pill->HeadTile()->GridXY.x, x0 + 1);
    Engine::Input::InjectKey(Engine::Key::Right, false);
    // Longer than the 0.2 s repeat, so a key that stayed held would have moved the capsule again.
    app.StepSeconds(0.5, Frame);
    EXPECT_EQ(pill->HeadTile()->GridXY.x, x0 + 1);
    EXPECT_EQ(Find("Backdrop/Bottle")->Get<Engine::SpriteRenderer>()->SpriteName(), "bottle_hard");
}

TEST_F(PresentedScene, WonLevelPlaysThroughToTheResult) {
    Load(Puzzle::GameDifficult::Easy, 2);
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    std::optional<Puzzle::LevelOutcome> outcome;
    // Subscribed after Load, which creates the logic, and before the autoplayer starts, so the
    // ending can't be missed.
    logic->OnLevelFinished.Subscribe([&](Puzzle::LevelOutcome o) { outcome = o; });
    pill->GetGameObject().Add<Puzzle::AutoPlayer>();
    // Gives the autoplayer at most 240 s of game time.
    for (int i = 0; i < 40 * 240 && !outcome; ++i) app.Step(Frame);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, Puzzle::LevelOutcome::Won);
    EXPECT_EQ(UiTest::LabelText(app, "TxtVirus/Value"), "0");
}

TEST_F(PresentedScene, LostLevelRunsTheVirusCounterDown) {
    Load(Puzzle::GameDifficult::Easy, 6);
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    std::optional<Puzzle::LevelOutcome> outcome;
    logic->OnLevelFinished.Subscribe([&](Puzzle::LevelOutcome o) { outcome = o; });
    UntilCapsule();
    // Hold the on-screen down button: capsules drop onto the stack until the bottle is full.
    ASSERT_TRUE(UiTest::PressDown(app, "BtnDown"));
    // Waits for the level to end, not for the outcome, which is announced later.
    for (int i = 0; i < 40 * 240 && !logic->LevelEnded(); ++i) app.Step(Frame);
    ASSERT_TRUE(logic->LevelEnded());
    ASSERT_TRUE(UiTest::Release(app, "BtnDown"));
    // The sweep at the refused release removes every virus at once; the label counts down one
    // per frame.
    app.StepSeconds(Puzzle::GameLogic::LostDelay + 0.5, Frame);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, Puzzle::LevelOutcome::Lost);
    EXPECT_EQ(hud->TotalVirus, 0);
    EXPECT_EQ(UiTest::LabelText(app, "TxtVirus/Value"), "0");
}

// A clear bursts into sparks of its colour with its points rising; a cascade is called out;
// all of it is gone a second later.
TEST_F(PresentedScene, ClearsBurstShowTheirPointsAndCallOutCascades) {
    Load(Puzzle::GameDifficult::Easy, 2);
    auto* effects = app.FindObjectOfType<PuzzleView::ClearEffects>();
    ASSERT_NE(effects, nullptr);
    std::optional<Puzzle::ClearedBatch> first;
    Puzzle::ScopedSubscription<const Puzzle::ClearedBatch&> heard(
        Puzzle::PuzzleEvents::Cleared(), [&](const Puzzle::ClearedBatch& b) { if (!first) first = b; });
    auto& bot = pill->GetGameObject().Add<Puzzle::AutoPlayer>();
    for (int i = 0; i < 40 * 120 && !first; ++i) app.Step(Frame);
    ASSERT_TRUE(first.has_value());
    bot.SetEnabled(false);  // no more clears while this one plays out
    // The loop stops in the frame of the first clear, so the particles alive are exactly those of
    // its cells.
    EXPECT_EQ(effects->LiveParticles(), static_cast<int>(first->Cells.size()) * PuzzleView::ClearEffects::ParticlesPerCell);
    bool pointsShown = false;
    for (auto* label : app.FindObjectsOfType<Engine::Label>())
        pointsShown = pointsShown || label->GetText() == "+" + std::to_string(first->Points);
    EXPECT_TRUE(pointsShown);
    EXPECT_EQ(effects->LastCallOut(), nullptr) << "no call-out for a single clear";
    // Sparks of the cleared colour round the cleared cells.
    const Engine::Bitmap frame = Redraw();
    auto* grid = app.FindObjectOfType<Puzzle::LayoutGrid>();
    int near = 0;
    for (const auto& cell : first->Cells) {
        const Engine::Color want = PuzzleView::EffectColour(cell.Colour);
        // The search covers a square of 80 pixels around the cell's place on the screen.
        const Engine::Vec2 at = renderer.WorldToPixel(grid->CellToWorld({cell.X, cell.Y, 0}).xy());
        for (int y = int(at.y) - 40; y < int(at.y) + 40; ++y)
            for (int x = int(at.x) - 40; x < int(at.x) + 40; ++x) {
                // Clamped so that a square reaching past the picture's edge never reads outside
                // the bitmap.
                const Engine::Rgba8 p = frame.At(std::clamp(x, 0, frame.Width - 1), std::clamp(y, 0, frame.Height - 1));
                // Effect colours run from 0 to 1, so they are scaled to 255 first. A pixel counts
                // when its three differences add up to less than 90.
                near += std::abs(p.r - want.r * 255) + std::abs(p.g - want.g * 255) + std::abs(p.b - want.b * 255) < 90;
            }
    }
    EXPECT_GT(near, 20) << first->Cells.front().Colour << " at " << first->Cells.front().X << "," << first->Cells.front().Y;

    // A made-up batch raised straight on the event, so the call-out is tested without having to
    // play until a cascade happens. Its chain of 3 must read "x3".
    Puzzle::ClearedBatch cascade;
    cascade.Cells = {{3, 3, "blue", false}, {3, 4, "blue", false}, {3, 5, "blue", true}, {3, 6, "blue", false}};
    cascade.Points = 64;
    cascade.Chain = 3;
    Puzzle::PuzzleEvents::Cleared().Raise(cascade);
    // Checked with no frame in between, so the call-out has to be made while the event is being
    // raised.
    ASSERT_NE(effects->LastCallOut(), nullptr);
    EXPECT_EQ(effects->LastCallOut()->GetText(), "x3");
    app.StepSeconds(1.2, Frame);
    EXPECT_EQ(effects->LiveParticles(), 0);
    EXPECT_EQ(effects->LiveLabels(), 0);
    EXPECT_EQ(effects->LastCallOut(), nullptr);
}

// The scene asks for its music while it is being built; the sound bridge must already listen.
TEST_F(PresentedScene, PuzzleSoundsReachTheSoundManager) {
    auto tone = [](const char* name, double seconds) {
        Engine::Synth::Buffer b(seconds, 8000);
        b.AddNote(0, seconds * 0.8, {.Hz = 330, .Gain = 0.4f});
        return b.ToClip(name);
    };
    // Lives in the persistent scene so that loading the game scene doesn't remove it.
    auto& host = app.PersistentScene().Spawn("SoundManager");
    auto& manager = host.Add<Tavri::SoundManager>();
    manager.musics = {tone("music_no", 2.0)};
    // Clips are found by name, so these made-up tones stand in under the names the game asks for.
    for (const char* name : {"button", "eat", "move_pill", "explosion", "yeah"}) manager.sounds.push_back(tone(name, 0.2));
    auto& pool = host.CreateChild("Pool_Sound").Add<Engine::SpawnPool>();
    pool.PoolName = Tavri::PoolUtils::POOL_SOUND_KEY;
    pool.AddItem(Tavri::SoundSetup::SoundPoolItem(), 2);
    manager.MusicOn();
    manager.SoundOn();
    PuzzleView::PuzzleSoundPlayer::Install();

    Load(Puzzle::GameDifficult::Easy, 1);
    EXPECT_TRUE(manager.IsMusicPlay("music_no"));
    UntilCapsule();
    // Counts the pool's active children that hold the move clip; inactive ones are waiting for
    // reuse and may still carry an old clip.
    auto movesPlaying = [&] {
        int n = 0;
        for (auto& child : pool.GetGameObject().Children())
            if (child->ActiveSelf())
                if (auto* src = child->Get<Engine::AudioSource>(); src && src->Clip && src->Clip->Name() == "move_pill") ++n;
        return n;
    };
    // Nothing must be sounding yet, so that the one counted after the press is known to come from
    // it.
    EXPECT_EQ(movesPlaying(), 0);
    ASSERT_TRUE(UiTest::PressDown(app, "BtnLeft"));
    EXPECT_EQ(movesPlaying(), 1);
    ASSERT_TRUE(UiTest::Release(app, "BtnLeft"));
}

TEST_F(PresentedScene, OnlineTheCountersStandAside) {
    // Installed before Load so that it is there while the online scene is being built.
    Puzzle::GameManager::RoomNumberMonsterSource() = [] { return 8; };
    Load(Puzzle::GameDifficult::Challenge, 0);
    app.Step(Frame);
    EXPECT_FALSE(Find("TopBar/Counters")->ActiveInHierarchy());
    EXPECT_TRUE(UiTest::IsClickable(app, "BtnLeft"));
    // No source for the room's stars is set, so the bottle keeps the picture the scene gave it.
    EXPECT_EQ(Find("Backdrop/Bottle")->Get<Engine::SpriteRenderer>()->SpriteName(), "bottle_normal");
}

}  // namespace
