// The screens drawn headless with the game's art, the board's presentation in the game and
// tutorial scenes: what the player sees tells the states apart. With CAPSA_SCREENSHOT_DIR set,
// each state is also written there as a PNG (the docs' screenshots).
#include "engine/render/Renderer.h"
#include "engine/render/SpriteCollection.h"
#include "engine/ui/ButtonCaption.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "playerdata/CacheUtils.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "puzzle/HudManager.h"
#include "puzzle/PuzzleEvents.h"
#include "puzzle/view/ClearEffects.h"
#include "puzzle/view/GameTileDisplay.h"
#include "puzzle/view/PresentedGameScene.h"
#include "engine/render/SpriteRenderer.h"
#include "screens/menus/TutorialScreen.h"
#include "screens/results/PopupRate.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/services/AdStandIns.h"
#include "screens/services/StandInDialog.h"
#include "tests/screens_flow/ScreensFixture.h"
#include "tests/support/DrawnFrame.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <cstdlib>

namespace ScreensTest {
namespace {

// Fixture for the drawn tests. SetUp registers the scenes with the game's art and opens a headless
// renderer on the app; a test then drives the app through the base fixture's helpers and measures
// the result. Colours are read from a captured frame, while sizes and positions come from the
// labels' and images' rects converted to pixels. The Expect helpers record failures and let the
// test go on, except where an ASSERT inside one ends that helper early.
class Drawn : public ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        // A test may leave its own screen size behind: the difficulty screens test ends on the
        // tall phone without clearing it. Clearing the override here gives the next test the
        // default shape again.
        Engine::Screen::ClearOverride();
        Engine::SpriteCollection::UseArtLibrary();
        PuzzleView::RegisterSpriteHints();
        // The game and tutorial as the player sees them, with the screens on top.
        auto game = PuzzleView::PresentedGameSceneOptions();
        // The tutorial takes its board options before Decorate is wrapped below, so it shows the
        // plain presented board without the game's header and popups. Moving this assignment after
        // the wrapping would put the game screens over the tutorial too.
        Screens::ScreenScenesOptions screens;
        screens.TutorialBoard = game;
        Screens::RegisterScreenScenes(app, screens);
        // The previous Decorate is passed in so that the screens are added to the board's
        // presentation and do not replace it. PauseButton is off because the HUD has its own,
        // HudCanvas/TopBar/BtnPause, which the popup test clicks.
        game.Decorate = Screens::DecorateWithGameScreens(game.Decorate, {.PauseButton = false, .RouteSounds = false});
        Puzzle::RegisterPuzzleScenes(app, game);
        ASSERT_TRUE(TestSupport::OpenHeadless(renderer, app, 720, 1280));
    }
    void TearDown() override {
        // The renderer was opened on the app last, so it is closed first, before the base fixture
        // takes its own state down.
        renderer.Close();
        ScreensFixture::TearDown();
    }
    // The name is repeated in the failure message, so a picture that could not be kept is
    // identified; the failure does not stop the test.
    void Keep(const char* name) { EXPECT_TRUE(TestSupport::KeepScreenshot(renderer, name)) << name; }
    using Rgb = TestSupport::MeanColour;
    // The mean colour of a small square round a point of the layout, from the last frame.
    Rgb At(Engine::Vec2 ui) { return TestSupport::MeanAround(renderer.CaptureFrame(), renderer.UiToPixel(ui)); }
    // A missing object records a failure and yields a default colour, so the caller's own
    // comparison still runs and may fail as well. The path in the first message is the one to look
    // at.
    Rgb AtObject(const std::string& path) {
        const auto c = Engine::UiTest::Centre(app, path);
        EXPECT_TRUE(c) << path;
        return c ? At(*c) : Rgb{};
    }

    // Every shown button caption against its own button, from the frame's pixels: the glyphs'
    // colour and the face around them, in the caption's middle band.
    void ExpectCaptionsReadAtThreeToOne(const std::string& where) {
        // One capture serves all the labels, so they are judged on the same moment. The app must
        // not be stepped inside the loop, or the rects would no longer match the pixels.
        const Engine::Bitmap frame = renderer.CaptureFrame();
        int checked = 0;
        for (auto* label : app.FindObjectsOfType<Engine::Label>()) {
            Engine::GameObject* parent = label->GetGameObject().Parent();
            // A button's caption is recognised by its shape in the tree: an object named Text
            // directly under one that has a Button. A caption built under another name would be
            // passed over silently.
            if (label->GetGameObject().Name != "Text" || !parent || !parent->Get<Engine::Button>()) continue;
            if (!label->GetGameObject().ActiveInHierarchy() || label->GetText().empty()) continue;
            if (!Engine::UiTest::IsClickable(app, parent->Path())) continue;  // under a popup
            const Engine::Rect r = renderer.UiRectToPixels(label->UiRect());
            const Engine::WindowSize drawn = label->DrawnSize();
            // The caption is taken as centred in its rect, so the scan covers the drawn text and
            // not the empty sides. With a rect 300 wide at x 100 and text 200 wide, the columns
            // run from 150 to 349.
            const int x0 = static_cast<int>(r.x + (r.w - drawn.Width) / 2), x1 = x0 + drawn.Width;
            // The band is the middle 16% of the height, which crosses the glyphs and keeps away
            // from the button's top and bottom edges. A rect 100 high at y 200 gives rows 242 to
            // 257.
            const int y0 = static_cast<int>(r.y + r.h * 0.42f), y1 = static_cast<int>(r.y + r.h * 0.58f);
            const Engine::Color want = label->Color;
            double tr = 0, tg = 0, tb = 0, tn = 0, br = 0, bg = 0, bb = 0, bn = 0;
            for (int y = std::max(0, y0); y < std::min(frame.Height, y1); ++y)
                for (int x = std::max(0, x0); x < std::min(frame.Width, x1); ++x) {
                    const Engine::Rgba8 p = frame.At(x, y);
                    // The distance is the sum of the three channel differences, from 0 to 765.
                    // Below 45 a pixel counts as glyph, above 150 as face; the blended pixels at
                    // the glyphs' edges fall between the two and are left out, as they would pull
                    // both means together.
                    const double d = std::abs(p.r - want.r * 255) + std::abs(p.g - want.g * 255) + std::abs(p.b - want.b * 255);
                    if (d < 45) {
                        tr += p.r, tg += p.g, tb += p.b, tn += 1;
                    } else if (d > 150) {
                        br += p.r, bg += p.g, bb += p.b, bn += 1;
                    }
                }
            // Besides reporting a caption that is hidden or drawn in another colour, this keeps
            // the divisions below from running with a count of zero.
            if (tn < 10 || bn < 10) {
                ADD_FAILURE() << where << ": " << parent->Path() << " caption not found in the frame";
                continue;
            }
            // The contrast is taken from the mean of the drawn pixels, not from the label's set
            // colour, so it reflects what reached the frame.
            const Engine::Color text{float(tr / tn / 255), float(tg / tn / 255), float(tb / tn / 255), 1.f};
            const Engine::Color face{float(br / bn / 255), float(bg / bn / 255), float(bb / bn / 255), 1.f};
            EXPECT_GE(Engine::Contrast(text, face), 3.f) << where << ": " << parent->Path() << " \""
                                                                      << label->GetText() << "\"";
            ++checked;
        }
        // Without this a screen whose captions were all filtered out would pass with nothing
        // measured.
        EXPECT_GT(checked, 0) << where;
    }

    Engine::Renderer renderer;

public:
    // Every piece on the board (capsule halves and viruses) against the nearest free light and
    // dark board cells, from the frame's pixels: the piece's body is the median of the pixels of
    // its cell that are lighter than the light cells, and they must cover a good part of it.
    // The settings rows' captions all at the size of the first (none shrunk to fit), each clear
    // of its own switch or box.
    void ExpectRowCaptionsAlike(const std::string& box, std::initializer_list<const char*> rows) {
        // A frame is drawn first so that the drawn sizes read below belong to the current layout
        // and texts.
        renderer.RenderFrame(app);
        int height = 0;
        for (const char* row : rows) {
            auto* caption = Engine::UiTest::Find(app, box + "/" + row + "/Caption");
            ASSERT_NE(caption, nullptr) << row;
            const auto* label = caption->Get<Engine::Label>();
            const int h = label->DrawnSize().Height;
            // Zero means no row has been measured yet. The first row sets the height and is then
            // compared with itself, so the order of the rows decides which one is the reference.
            if (!height) height = h;
            EXPECT_EQ(h, height) << box << "/" << row << " \"" << label->GetText() << "\" drawn smaller";
            const Engine::Rect r = renderer.UiRectToPixels(label->UiRect());
            const float right = r.x + label->DrawnSize().Width;  // set left
            for (const char* control : {"/Track", "/Box"}) {
                auto* c = Engine::UiTest::Find(app, box + "/" + row + control);
                // A row is expected to have a switch or a box, not both, so the control that is
                // not there is skipped. A row with neither gets its height check alone.
                if (!c) continue;
                EXPECT_LT(right, renderer.UiRectToPixels(c->Get<Engine::UiImage>()->UiRect()).x)
                    << box << "/" << row << " caption runs into its control";
            }
        }
    }
    // Every shown button caption stays off its button's rounded ends (a quarter of the height
    // in from each side).
    void ExpectCaptionsClearOfTheEnds(const std::string& where) {
        // This check is pure geometry and reads no pixels. Captions covered by a popup are
        // therefore measured too, unlike in the contrast check, which has to skip them.
        renderer.RenderFrame(app);
        int checked = 0;
        for (auto* label : app.FindObjectsOfType<Engine::Label>()) {
            Engine::GameObject* parent = label->GetGameObject().Parent();
            if (label->GetGameObject().Name != "Text" || !parent || !parent->Get<Engine::Button>()) continue;
            if (!label->GetGameObject().ActiveInHierarchy() || label->GetText().empty()) continue;
            const Engine::Vec3 sc = parent->transform.LossyScale();
            // A popup that is still growing scales its button's rect, so the comparison with the
            // text's size would be wrong for that moment.
            if (std::abs(sc.x - 1.f) > 1e-3f) continue;  // mid-tween
            const auto* face = parent->Get<Engine::UiImage>();
            if (!face) continue;
            const Engine::Rect b = renderer.UiRectToPixels(face->UiRect());
            // A quarter of the height at both sides makes half the height in all. A button drawn
            // 170 by 76 pixels leaves 170 - 38 = 132 pixels for its caption.
            EXPECT_LE(label->DrawnSize().Width, b.w - b.h * 0.5f)
                << where << ": " << parent->Path() << " \"" << label->GetText() << "\" reaches its button's ends";
            ++checked;
        }
        EXPECT_GT(checked, 0) << where;
    }
    // Returns the sprites checked.
    std::set<std::string> ExpectPiecesStandOutFromTheCells(const std::string& where) {
        std::set<std::string> seen;
        const Engine::Bitmap frame = renderer.CaptureFrame();
        auto colourOf = [](Engine::Rgba8 p) { return Engine::Color{p.r / 255.f, p.g / 255.f, p.b / 255.f, 1.f}; };
        std::vector<std::pair<Engine::Vec2, bool>> cells;  // pixel centre, light
        std::vector<Engine::SpriteRenderer*> cellSprites;
        // The kind of a cell is read from its tint, relative to the brightest one. With light
        // cells at 1 and dark ones at 0.5 of that sum, the 0.75 threshold lies midway. The
        // brightest must be known before any cell is classed, hence the two passes over the
        // sprites.
        float brightest = 0.f;  // dark cells are the light ones' colour halved
        for (auto* sr : app.FindObjectsOfType<Engine::SpriteRenderer>(true)) {
            const auto& go = sr->GetGameObject();
            if (go.Name != "VizSprite" || !go.ActiveInHierarchy()) continue;
            cellSprites.push_back(sr);
            brightest = std::max(brightest, sr->Color.r + sr->Color.g + sr->Color.b);
        }
        for (auto* sr : cellSprites)
            cells.push_back({renderer.WorldToPixel(sr->GetGameObject().transform.Position().xy()),
                             sr->Color.r + sr->Color.g + sr->Color.b > brightest * 0.75f});
        // Guards the rest of the check: with few or no cells found there would be no background to
        // compare the pieces with.
        EXPECT_GT(cells.size(), 20u) << where;
        int checked = 0;
        // The positions of all pieces are gathered before any is measured, including those the
        // next loop skips, because a skipped piece can still cover a cell that would otherwise be
        // sampled as free.
        std::vector<Engine::Vec2> occupied;
        for (auto* tile : app.FindObjectsOfType<PuzzleView::GameTileDisplay>())
            occupied.push_back(renderer.WorldToPixel(tile->GetGameObject().transform.Position().xy()));
        for (auto* tile : app.FindObjectsOfType<PuzzleView::GameTileDisplay>()) {
            if (!tile->SpriteGame || !tile->GetGameObject().ActiveInHierarchy() || !tile->SpriteGame->GetSprite()) continue;
            // A popping piece is part way through its clearing animation, so its pixels do not
            // show the resting look that is tested here.
            if (tile->IsPopping()) continue;
            const Engine::Vec2 c = renderer.WorldToPixel(tile->GetGameObject().transform.Position().xy());
            // Projecting a second point turns a world distance into pixels at the current zoom. At
            // 80 pixels a unit, 0.42 units are 33.6 pixels and half becomes 26.9, so the sampled
            // square stays within the piece's own cell.
            const Engine::Vec2 edge = renderer.WorldToPixel(tile->GetGameObject().transform.Position().xy() +
                                                            Engine::Vec2{0.42f, 0.42f});
            const float half = std::abs(edge.x - c.x) * 0.8f;
            // The nearest light and dark cells not under a piece, the cell under it excluded.
            Engine::Color light{}, dark{};
            float bestLight = 1e9f, bestDark = 1e9f;
            for (const auto& [at, isLight] : cells) {
                const float d = std::hypot(at.x - c.x, at.y - c.y);
                // A cell closer than half lies under this piece. Cells outside the frame have no
                // pixel to read, which happens when part of the board is off the window.
                if (d < half || at.x < 0 || at.y < 0 || at.x >= frame.Width || at.y >= frame.Height) continue;
                if (std::ranges::any_of(occupied, [&](Engine::Vec2 o) { return std::hypot(at.x - o.x, at.y - o.y) < half; }))
                    continue;
                // One pixel at the cell's centre stands for the cell. Reading it from the frame,
                // not from the sprite's tint, takes in whatever is drawn over or behind the cell.
                const Engine::Color cell = colourOf(frame.At(static_cast<int>(at.x), static_cast<int>(at.y)));
                if (isLight && d < bestLight) bestLight = d, light = cell;
                if (!isLight && d < bestDark) bestDark = d, dark = cell;
            }
            std::vector<std::pair<float, Engine::Color>> body;
            for (int y = static_cast<int>(c.y - half); y < static_cast<int>(c.y + half); ++y)
                for (int x = static_cast<int>(c.x - half); x < static_cast<int>(c.x + half); ++x) {
                    if (x < 0 || y < 0 || x >= frame.Width || y >= frame.Height) continue;
                    const Engine::Color p = colourOf(frame.At(x, y));
                    // Pieces are drawn lighter than the cells; their outlines and eyes are not body.
                    if (Engine::Luminance(p) <= Engine::Luminance(light)) continue;
                    body.push_back({Engine::Luminance(p), p});
                }
            // The square holds about 4 * half * half pixels, so half * half is a quarter of them.
            // With half at 26.9 at least 723 of some 2900 pixels must be lighter than the light
            // cell. This also keeps the median below from reading an empty list.
            if (body.size() < static_cast<size_t>(half * half)) {  // a quarter of the cell
                ADD_FAILURE() << where << ": a piece at " << c.x << "," << c.y << " vanishes into the cells";
                continue;
            }
            // The median is a colour really present in the piece, where a mean would be shifted by
            // highlights and shading. A full sort is not needed, since only the middle element is
            // read.
            std::nth_element(body.begin(), body.begin() + body.size() / 2, body.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
            const Engine::Color piece = body[body.size() / 2].second;
            const std::string sprite = tile->SpriteGame->GetSprite()->Name;
            EXPECT_GE(Engine::Contrast(piece, light), 3.f) << where << ": " << sprite << " on a light cell";
            EXPECT_GE(Engine::Contrast(piece, dark), 3.f) << where << ": " << sprite << " on a dark cell";
            // The names let the caller check which kinds of piece were really on the board, as the
            // tall phone test does for the viruses. Pieces that failed to stand out are not in the
            // set.
            seen.insert(sprite);
            ++checked;
        }
        EXPECT_GT(checked, 2) << where;
        return seen;
    }

};

TEST_F(Drawn, ButtonCaptionsReadAtThreeToOneOnTheirButtons) {
    Boot();
    ExpectCaptionsReadAtThreeToOne("menu");
    ExpectCaptionsClearOfTheEnds("menu");
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Normal", 0.8));
    ExpectCaptionsReadAtThreeToOne("difficulty screen");
    ExpectCaptionsClearOfTheEnds("difficulty screen");
    ASSERT_TRUE(ClickAndSettle("Canvas/Play", 0.6));
    ExpectCaptionsReadAtThreeToOne("skin chooser");
    ASSERT_TRUE(ClickAndSettle("PopupChooseSkin/Dim/Box/Exit", 0.6));
    Load("MainGameScene");
    // The popups are raised by event, without pausing or losing a game. The pause popup is not
    // dismissed before the lose popup is shown, so the contrast check relies on its clickability
    // test to leave out covered buttons.
    for (auto popup : {Puzzle::PuzzlePopup::Pause, Puzzle::PuzzlePopup::Lose}) {
        Puzzle::PuzzleEvents::Show(popup);
        Step(0.6);
        ExpectCaptionsReadAtThreeToOne(popup == Puzzle::PuzzlePopup::Pause ? "pause" : "lose");
    }
}

TEST_F(Drawn, TheLoadingBarFillsFromTheLeftAndTheMenuFollows) {
    Load("LoadingScene");
    Frames(40);  // about half way
    // The two points lie at equal distances left and right of the middle, at the bar's height.
    // Half way through the loading the left one is on the filled part and the right one on the
    // empty part, so the frame count above matters: near the end both would look alike.
    const auto left = At({-200.f, -330.f});
    const auto right = At({200.f, -330.f});
    EXPECT_GT(std::abs(Brightness(left) - Brightness(right)), 20.0) << "filled and empty parts differ";
    Keep("loading.png");
    // Nothing is clicked here: the loading scene has to move on to the menu by itself within ten
    // seconds.
    ASSERT_TRUE(StepUntil([&] { return Scene() == "MenuScene"; }, 10.0));
    Step(0.6);
    Keep("menu.png");
    const auto easy = AtObject("Canvas/Buttons/Easy");
    EXPECT_GT(easy.g, easy.r) << "the green Easy button";
}

TEST_F(Drawn, TheDifficultyScreensAndTheirPopups) {
    Boot();
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Normal", 0.8));
    Keep("mode.png");
    Player::PlayerData top;
    top.Username = "Mai";
    top.CountryCode = "VN";
    top.CountryName = "Vietnam";
    // The record is filled for the Normal mode because the Normal screen is the one open at this
    // point.
    top.ModeNormal = {64, 3100, 90000};
    // The reply has to be set before Answer is called, since that call makes the waiting request
    // complete. The picture above was kept earlier to show the screen with no top player yet.
    services.NextTopPlayers = Screens::ResponseTopPlayer{{top}};
    services.Answer();
    Step(0.3);
    Keep("mode_top_player.png");
    ASSERT_TRUE(ClickAndSettle("Canvas/Profile", 0.6));
    Keep("popup_profile.png");
    ASSERT_TRUE(ClickAndSettle("PopupProfile/Dim/Box/Exit", 0.6));
    ASSERT_TRUE(ClickAndSettle("Canvas/Play", 0.6));
    Keep("mode_choose_skin.png");

    // The app is told the phone's full size while the frame is drawn at half of it, 562 by 1218,
    // which keeps the shape. The menu is loaded afterwards so that it is built for the new size,
    // and on this shape the Hard button must lead to ModeScene_X.
    Engine::Screen::SetOverride(1125, 2436);
    renderer.Resize(562, 1218);
    Load("MenuScene");
    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Hard", 0.8));
    EXPECT_EQ(Scene(), "ModeScene_X");
    Keep("mode_tall_phone.png");
}

TEST_F(Drawn, TheMenusPopups) {
    Boot();
    ASSERT_TRUE(ClickAndSettle("Canvas/BottomBar/Setting", 0.6));
    const auto tick = AtObject("PopupSettingMenu/Dim/Box/Challenge/Box/Tick");
    EXPECT_GT(tick.g, tick.r) << "the green tick";
    // One switch is flipped so that the picture shows a switch in each position next to the other,
    // unless the two started out different.
    ASSERT_TRUE(Click("PopupSettingMenu/Dim/Box/Sound/Track"));
    Step(0.6);
    Keep("popup_setting_menu.png");
    ExpectRowCaptionsAlike("PopupSettingMenu/Dim/Box", {"Music", "Sound", "Challenge", "ColourBlind", "Fullscreen"});
    ASSERT_TRUE(ClickAndSettle("PopupSettingMenu/Dim/Box/Reset", 0.6));
    Keep("popup_reset.png");
    // The answer is No, so the reset is not carried out and the settings popup is there to be
    // closed by the next click.
    ASSERT_TRUE(ClickAndSettle("PopupUI/Dim/Box/Buttons/No", 0.6));
    ASSERT_TRUE(ClickAndSettle("PopupSettingMenu/Dim/Box/Exit", 0.6));
    Screens::PopupRate::Instance()->Show();
    Step(0.6);
    Keep("popup_rate.png");
}

TEST_F(Drawn, TheTutorialAndTheGamesPopups) {
    Boot();
    Load("TutorialScene");
    Step(6.0);
    Keep("tutorial.png");

    // The seed is set before the scene is loaded, because the bottle is laid out from it as the
    // game starts.
    Puzzle::GameContext::SinglePlaySeed() = 2;  // one bottle, the same on every run
    Load("MainGameScene");
    Step(3.0);
    Keep("game_single_play.png");
    ExpectPiecesStandOutFromTheCells("single play");
    ASSERT_TRUE(ClickAndSettle("HudCanvas/TopBar/BtnPause", 0.6));
    EXPECT_TRUE(Shown("PopupPause/Dim/Box")) << "the HUD's pause button opens the screens' pause popup";
    Keep("popup_pause.png");
    ASSERT_TRUE(ClickAndSettle("PopupPause/Dim/Box/Resume", 0.6));
    // The settings are reached through the header that the wrapped Decorate adds, so this click
    // also shows that the game screens were put over the board.
    ASSERT_TRUE(ClickAndSettle("GameScreens/Header/Panel/Setting", 0.6));
    Keep("popup_setting.png");
    // With a single row the height is compared with itself; what is tested is that the caption
    // exists and ends before its switch or box.
    ExpectRowCaptionsAlike("PopupSetting/Dim/Box", {"ColourBlind"});
    ASSERT_TRUE(ClickAndSettle("PopupSetting/Dim/Box/Resume", 0.6));

    Player::PlayerData top;
    top.Username = "Mai";
    top.CountryCode = "VN";
    top.ModeEasy = {88, 4200, 120000};
    // The leader and the score are set before the popup is shown, so that it has them when it
    // fills in its texts. The leader stays set for the lose popup further down.
    services.Leader = top;
    Puzzle::GlobalGameManager::Instance().Score = 1280;
    Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::Win);
    Step(0.8);
    const auto next = AtObject("PopupWin/Dim/Box/Next");
    EXPECT_GT(next.g, next.b) << "the green Next button over the dimmed board";
    Keep("popup_win.png");

    // The scene is loaded again so that the lose popup appears over a fresh game and not over the
    // win popup.
    Load("MainGameScene");
    Step(2.0);
    Puzzle::GlobalGameManager::Instance().Score = 96;
    Puzzle::PuzzleEvents::Show(Puzzle::PuzzlePopup::Lose);
    Step(0.8);
    Keep("popup_lose.png");
}

// On the tall phone, at a level with viruses of every colour: each piece and virus reads
// against both kinds of cell.
TEST_F(Drawn, EveryPieceStandsOutFromBothCellsOnATallPhone) {
    Engine::Screen::SetOverride(1125, 2436);
    // Here the frame has the phone's full size, unlike in the difficulty screens test, so the
    // piece checks have more pixels to work with.
    renderer.Resize(1125, 2436);
    Boot();
    Puzzle::GameContext::GameMode() = Puzzle::GameDifficult::Normal;
    // The source stands in for the player's saved progress and gives level 20 for whatever
    // difficulty it is asked. Like the mode, it has to be in place before the scene is loaded.
    Puzzle::GameManager::SavedLevelSource() = [](Puzzle::GameDifficult) { return 20; };
    Load("MainGameScene");
    Step(3.0);
    Keep("game_tall_phone_1125x2436.png");
    const auto seen = ExpectPiecesStandOutFromTheCells("tall phone");
    // The contrast check passes on whatever pieces it finds, so a board lacking one colour would
    // prove nothing about it. A virus is known by its sprite's name, which for red starts with
    // red_enemy.
    for (const char* colour : {"red", "blue", "yellow"})
        EXPECT_TRUE(std::ranges::any_of(seen, [&](const std::string& s) { return s.starts_with(std::string(colour) + "_enemy"); }))
            << "no " << colour << " virus checked";
    Engine::Screen::ClearOverride();
}

TEST_F(Drawn, TheEndAndLeaderScreens) {
    Boot();
    Load("EndGameScene");
    Step(0.5);
    Keep("end_game.png");
    const auto menu = AtObject("Canvas/Panel/Menu");
    EXPECT_GT(menu.g, menu.r);
    Load("LeaderScene");
    Step(0.5);
    Keep("leader.png");
}

}  // namespace
}  // namespace ScreensTest

namespace ScreensTest {
namespace {

// The finish at each window shape: the menu, the tutorial's captions, a real cascade with its
// call-out and sparks, a lost board held in view and then the lose popup, and one game with the
// colour-blind symbols on. Backdrops reach the window's edges and every text fits its box.
// With CAPSA_SCREENSHOT_DIR set the frames are kept (the docs' screenshots).
struct Shape {
    // The name goes into the test's name and the pictures' file names, and the last test compares
    // it with 540x960 to choose the shape played with symbols. Renaming a shape changes all three.
    const char* name;
    int w, h;
    // GoogleTest finds this function through the argument's type and prints the shape's name in
    // messages, where it would otherwise show the raw bytes of the struct.
    friend void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }
};
// Adds the window shape to the drawn fixture: each TEST_P below runs once for every Shape in the
// list at the end. The inherited SetUp still opens the renderer at 720 by 1280, so a test first
// sets the screen override and resizes the renderer to its parameter.
class Finish : public Drawn, public ::testing::WithParamInterface<Shape> {
protected:
    // Puts the shape into the file name so that the runs do not overwrite each other's pictures:
    // menu becomes menu_540x960.png.
    std::string Name(const char* what) const { return std::string(what) + "_" + GetParam().name + ".png"; }
    // Draws the current state without advancing time. It is needed after a text or a canvas was
    // changed by hand, before drawn sizes are read.
    void Draw() {
        renderer.RenderFrame(app);
    }
    // Runs game time without drawing, until `done` or `seconds` pass.
    bool PlayUntil(const std::function<bool()>& done, double seconds) {
        // Minutes of game time are run here, and drawing every step would make them slow. The
        // result is held until the renderer is attached again, so drawing resumes on a timeout as
        // well.
        renderer.Detach();
        const bool ok = StepUntil(done, seconds);
        renderer.Attach(app);
        return ok;
    }
    void ExpectNoBars(const std::string& where) {
        const Engine::Bitmap f = renderer.CaptureFrame();
        // The rows lie just inside the top and bottom edges, 2 and 957 in a frame 960 high, and
        // are sampled at the middle column.
        for (int y : {2, f.Height - 3}) {
            const Engine::Rgba8 p = f.At(f.Width / 2, y);
            EXPECT_GT(p.r + p.g + p.b, 8) << where << ": a black bar at row " << y;  // dimmed night is not black
        }
    }
    // The drawn text inside the visible interior of its panel: found on the frame's pixels by
    // walking in from the panel's edges, past the frame, to the first pixel of the fill.
    void ExpectInsidePanelInterior(const std::string& where, const std::string& panelPath, const Engine::Label& label,
                                   Engine::Rgba8 fillColour) {
        const Engine::Rect r = renderer.UiRectToPixels(label.UiRect());
        const Engine::WindowSize d = label.DrawnSize();
        // The label's rect is usually larger than its text, so the centred text is measured
        // instead. Text 400 wide in a rect 600 wide starts 100 pixels in.
        const float x0 = r.x + (r.w - d.Width) * 0.5f, y0 = r.y + (r.h - d.Height) * 0.5f;
        ExpectRectInsidePanelInterior(where + ": \"" + label.GetText() + "\"", panelPath,
                                      {x0, y0, static_cast<float>(d.Width), static_cast<float>(d.Height)}, fillColour);
    }
    // Finds the panel's inside by colour in two walks, first along the row through the middle of
    // the drawn rect, then along a column just inside the left frame. The caller gives the fill
    // colour, which must match the panel's art, and the rect is in pixels, not layout units.
    void ExpectRectInsidePanelInterior(const std::string& where, const std::string& panelPath, Engine::Rect drawn,
                                       Engine::Rgba8 fillColour) {
        const Engine::Bitmap frame = renderer.CaptureFrame();
        auto* panel = Engine::UiTest::Find(app, panelPath);
        ASSERT_NE(panel, nullptr) << panelPath;
        const Engine::Rect p = renderer.UiRectToPixels(panel->Get<Engine::UiImage>()->UiRect());
        const Engine::WindowSize d{static_cast<int>(drawn.w), static_cast<int>(drawn.h)};
        const float x0 = drawn.x, x1 = x0 + drawn.w;
        const float y0 = drawn.y, y1 = y0 + drawn.h;
        const Engine::Rgba8 fill = fillColour;
        auto isFill = [&](int x, int y) {
            // A panel may reach past the window, and clamping then reads the nearest edge pixel
            // instead of going outside the bitmap.
            const Engine::Rgba8 c = frame.At(std::clamp(x, 0, frame.Width - 1), std::clamp(y, 0, frame.Height - 1));
            // Allows a total difference of 23 over the three channels, so slight shading in the
            // fill still counts while the frame's own colour does not.
            return std::abs(c.r - fill.r) + std::abs(c.g - fill.g) + std::abs(c.b - fill.b) < 24;
        };
        const int row = static_cast<int>(y0 + d.Height * 0.5f);
        int left = static_cast<int>(p.x), right = static_cast<int>(p.x + p.w) - 1;
        while (left < right && !isFill(left, row)) ++left;
        while (right > left && !isFill(right, row)) --right;
        // If the fill is not met, the left walk runs up to the right end and the two meet. The 20
        // pixels also rule out a few stray matching pixels, and leave room for the column chosen
        // next.
        ASSERT_LT(left + 20, right) << where << ": no panel fill on its row (it covers the inside from frame to frame)";
        const int column = left + 3;  // beside the text, inside the frame
        int top = static_cast<int>(p.y), bottom = static_cast<int>(p.y + p.h) - 1;
        while (top < bottom && !isFill(column, top)) ++top;
        while (bottom > top && !isFill(column, bottom)) --bottom;
        const float margin = 4.f;  // not touching the frame either
        const std::string what = where + " in " + std::to_string(left) + ".." + std::to_string(right) + " x " +
                                 std::to_string(top) + ".." + std::to_string(bottom);
        EXPECT_GE(x0, left + margin) << what;
        EXPECT_LE(x1, right - margin) << what;
        EXPECT_GE(y0, top + margin) << what;
        EXPECT_LE(y1, bottom - margin) << what;
    }
    void ExpectTextFits(const std::string& where) {
        for (auto* label : app.FindObjectsOfType<Engine::Label>()) {
            if (!label->GetGameObject().ActiveInHierarchy() || label->GetText().empty()) continue;
            const Engine::Vec3 s = label->GetTransform().LossyScale();
            // DrawnSize is compared with a rect that shrinks or grows with the object's scale, so
            // a label in the middle of a tween is left for a later check.
            if (std::abs(s.x - 1.f) > 1e-3f || std::abs(s.y - 1.f) > 1e-3f) continue;  // mid-tween
            const Engine::Rect r = renderer.UiRectToPixels(label->UiRect());
            const Engine::WindowSize d = label->DrawnSize();
            // The two extra pixels absorb the rounding between the layout's fractional rect and
            // the whole pixels of the drawn text.
            EXPECT_LE(d.Width, r.w + 2.f) << where << ": " << label->GetGameObject().Path() << " \"" << label->GetText() << "\"";
            EXPECT_LE(d.Height, r.h + 2.f) << where << ": " << label->GetGameObject().Path() << " \"" << label->GetText() << "\"";
        }
    }
};

// On any phone the banner sits on the window's bottom edge with the round buttons and the tip
// above it, and the tip reads at 4.5:1 on what is behind it; so do the difficulty screen's
// bottom row and its banner.
// The longest captions of the game on their own buttons, at each screen shape.
TEST_P(Finish, LongButtonCaptionsStayInsideTheirButtons) {
    Engine::Screen::SetOverride(GetParam().w, GetParam().h);
    renderer.Resize(GetParam().w, GetParam().h);
    // The buttons are put on a canvas of their own without starting the menu, so captions from
    // screens that need more set-up can be tried at once.
    auto& canvas = app.ActiveScene().Spawn("Canvas");
    canvas.Add<Engine::Canvas>();
    namespace W = Screens::ScreenWidgets;
    const std::tuple<const char*, const char*, Engine::Vec2> buttons[] = {
        {"RANDOM MATCH", "btn_purple", {400.f, 110.f}}, {"QUICK JOIN", "btn_purple", {300.f, 110.f}},
        {"CHALLENGE", "btn_green", {170.f, 76.f}},      {"JOIN BY CODE", "btn_green", {360.f, 100.f}},
        {"RESET GAME", "btn_red", {360.f, 96.f}},       {"SIGN IN", "btn_green", {200.f, 84.f}},
        {"CANCEL", "btn_grey", {200.f, 84.f}},          {"SEND", "btn_green", {160.f, 76.f}}};
    // The buttons stand in one column, 130 units apart, from 520 down to -390 for the eighth. The
    // tallest is 110 high, so 20 units stay free between neighbours.
    float y = 520.f;
    for (const auto& [caption, sprite, size] : buttons) {
        W::Button(canvas, caption, sprite, size, {0.f, y, 0.f}, [] {}, caption);
        y -= 130.f;
    }
    ExpectCaptionsClearOfTheEnds(GetParam().name);
    Engine::Screen::ClearOverride();
}

// The sign-in and send dialogs: both buttons inside the dialog's visible inside, frame clear.
TEST_P(Finish, TheStandInDialogsButtonsStayInsideTheirFrame) {
    Engine::Screen::SetOverride(GetParam().w, GetParam().h);
    renderer.Resize(GetParam().w, GetParam().h);
    Boot();
    // Runs the dialog with and without its text field, since the field changes what the box has to
    // hold above the buttons.
    for (bool field : {true, false}) {
        Screens::StandInDialogOptions dialog;
        dialog.Name = field ? "SignInDialog" : "SendDialog";
        dialog.Title = field ? "SIGN IN" : "INVITE";
        dialog.Message = "Sign in to race other players and earn coins.";
        if (field) dialog.FieldHint = "Your name";
        dialog.Accept = field ? "SIGN IN" : "SEND";
        Screens::OpenStandInDialog(dialog);
        Step(0.8);
        Draw();
        // The dialog's name is the root of its path in the scene, so the two dialogs are told
        // apart by it here and in the click on Cancel.
        const std::string box = dialog.Name + "/Dim/Box";
        for (const char* button : {"/Accept", "/Cancel"}) {
            auto* go = Engine::UiTest::Find(app, box + button);
            ASSERT_NE(go, nullptr) << box << button;
            // The button's whole image is tested, not its caption, and the colour given is that of
            // the dialog box's inside.
            ExpectRectInsidePanelInterior(std::string(GetParam().name) + " " + box + button, box,
                                          renderer.UiRectToPixels(go->Get<Engine::UiImage>()->UiRect()),
                                          {0xFF, 0xF4, 0xDC, 0xFF});
        }
        // The dialog is closed before the next one opens, so that its dimmed cover and box are not
        // in the second one's frame.
        ASSERT_TRUE(ClickAndSettle(box + "/Cancel", 0.6));
    }
    Engine::Screen::ClearOverride();
}

TEST_P(Finish, TheBannerAndTheBottomRowsKeepToTheWindowsBottomEdge) {
    Engine::Screen::SetOverride(GetParam().w, GetParam().h);
    renderer.Resize(GetParam().w, GetParam().h);
    Screens::AdStandIns ads(app);
    Boot();
    ads.SetBanner(true);
    Step(0.2);
    Draw();
    Keep(Name("menu_banner").c_str());
    // The frame is captured while the menu is showing and is used for the tip further down. It
    // must not be read after the click that leaves the menu.
    const Engine::Bitmap frame = renderer.CaptureFrame();
    auto pixels = [&](const std::string& path) {
        auto* go = Engine::UiTest::Find(app, path);
        EXPECT_NE(go, nullptr) << path;
        // A missing object gives an empty rect after its failure is recorded, so the comparisons
        // that follow may fail too and the first message is the one that counts.
        return go ? renderer.UiRectToPixels(go->Get<Engine::UIElement>()->UiRect()) : Engine::Rect{};
    };
    const float bottom = static_cast<float>(GetParam().h);
    const Engine::Rect banner = pixels("AdBannerCanvas/AdBanner");
    EXPECT_NEAR(banner.y + banner.h, bottom, 2.f) << "the banner floats above the edge";
    const Engine::Rect hint = pixels("Canvas/Hint");
    const auto* hintLabel = Engine::UiTest::Find(app, "Canvas/Hint")->Get<Engine::Label>();
    // The text is centred in its box, so its lower edge is half the box plus half the text down. A
    // box 60 high at y 800 with text 30 high ends at 845, and the text starts at 815, the line the
    // round buttons must stay above.
    const float hintInkBottom = hint.y + (hint.h + hintLabel->DrawnSize().Height) * 0.5f;
    EXPECT_LE(hintInkBottom, banner.y) << "the tip runs under the banner";
    for (const char* button : {"Canvas/BottomBar/Setting", "Canvas/BottomBar/Achievement"}) {
        const Engine::Rect b = pixels(button);
        EXPECT_LE(b.y + b.h, hint.y + (hint.h - hintLabel->DrawnSize().Height) * 0.5f) << button << " over the tip";
        // The button's lower edge must be in the last quarter of the window. At a height of 960
        // that means below row 720.
        EXPECT_GT(b.y + b.h, bottom - bottom * 0.25f) << button << " far from the bottom edge";
    }
    // The tip's glyphs against the backdrop around them, from the frame.
    {
        const int x0 = static_cast<int>(hint.x + (hint.w - hintLabel->DrawnSize().Width) * 0.5f);
        const int y0 = static_cast<int>(hint.y + (hint.h - hintLabel->DrawnSize().Height) * 0.5f);
        std::vector<float> lum;
        for (int y = y0; y < y0 + hintLabel->DrawnSize().Height; ++y)
            for (int x = x0; x < x0 + hintLabel->DrawnSize().Width; ++x) {
                const auto p = frame.At(std::clamp(x, 0, frame.Width - 1), std::clamp(y, 0, frame.Height - 1));
                lum.push_back(Engine::Luminance({p.r / 255.f, p.g / 255.f, p.b / 255.f, 1.f}));
            }
        ASSERT_GT(lum.size(), 100u);
        std::sort(lum.begin(), lum.end());
        // Relies on the tip being light text on a darker backdrop. In the sorted list the 99th
        // percentile falls in the solid parts of the glyphs and the lower quarter in the gaps: of
        // 20000 pixels these are numbers 19800 and 5000. The extremes are not used, as single odd
        // pixels could decide them.
        const float glyph = lum[lum.size() * 99 / 100], behind = lum[lum.size() / 4];  // the glyphs' cores, the gaps
        // The usual contrast ratio of two luminances, with 0.05 added to both. Glyphs at 0.85 on a
        // backdrop at 0.15 give 0.90 / 0.20 = 4.5, just enough.
        EXPECT_GE((glyph + 0.05f) / (behind + 0.05f), 4.5f) << "the menu tip";
    }

    ASSERT_TRUE(ClickAndSettle("Canvas/Buttons/Normal", 0.8));
    Draw();
    // The banner was switched on in the menu and is looked up again here, so this also shows that
    // it survives the change of scene.
    const Engine::Rect modeBanner = pixels("AdBannerCanvas/AdBanner");
    EXPECT_NEAR(modeBanner.y + modeBanner.h, bottom, 2.f);
    const Engine::Rect play = pixels("Canvas/Play");
    EXPECT_LE(play.y + play.h, modeBanner.y) << "the banner covers PLAY";
    // Together with the line above, this holds PLAY's lower edge in a strip directly over the
    // banner. At a height of 960 the strip is 115 pixels high.
    EXPECT_GT(play.y + play.h, modeBanner.y - bottom * 0.12f) << "PLAY floats above the banner";
    ads.SetBanner(false);
    Engine::Screen::ClearOverride();
}

TEST_P(Finish, EveryStateFillsTheWindowAndItsTextFits) {
    Engine::Screen::SetOverride(GetParam().w, GetParam().h);
    renderer.Resize(GetParam().w, GetParam().h);
    Boot();
    Draw();
    ExpectNoBars("menu");
    ExpectTextFits("menu");
    Keep(Name("menu").c_str());

    // The tutorial, every caption in its panel.
    Load("TutorialScene");
    Step(3.0);
    ExpectNoBars("tutorial");
    ExpectTextFits("tutorial");
    Keep(Name("tutorial").c_str());
    auto* caption = Engine::UiTest::Find(app, "TutorialCanvas/CaptionPanel/Caption");
    ASSERT_NE(caption, nullptr);
    // The texts are set straight into the label instead of playing the tutorial through, so each
    // caption is tested however it is reached. The frame must be drawn again after each change, as
    // the check measures the drawn text.
    for (const auto& c : Screens::TutorialScreen::Captions()) {
        caption->Get<Engine::Label>()->SetText(c.Text);
        Draw();
        ExpectTextFits("tutorial caption");
        ExpectInsidePanelInterior("tutorial caption", "TutorialCanvas/CaptionPanel", *caption->Get<Engine::Label>(),
                                  {0xFF, 0xF4, 0xDC, 0xFF});
    }

    // A real game played by the bot until a cascade is called out.
    Puzzle::GameContext::GameMode() = Puzzle::GameDifficult::Normal;
    Puzzle::GameManager::SavedLevelSource() = [](Puzzle::GameDifficult) { return 14; };
    // The bot, the level and the seed are all set before the scene is loaded, since together they
    // decide the game that is played. Changing one of them can give a game without a cascade.
    AutoPlay = true;
    Puzzle::GameContext::SinglePlaySeed() = 2;  // a bottle whose game by the bot has a cascade
    Load("MainGameScene");
    // Keeps the highest chain heard so far, so a later batch with a lower number does not undo it.
    // It is declared before the subscription, which refers to it and is therefore released first
    // at the end of the test.
    int chain = 0;
    Puzzle::ScopedSubscription<const Puzzle::ClearedBatch&> heard(
        Puzzle::PuzzleEvents::Cleared(), [&](const Puzzle::ClearedBatch& b) { chain = std::max(chain, b.Chain); });
    ASSERT_TRUE(PlayUntil([&] { return chain >= 2; }, 600.0)) << "no cascade in ten minutes of play";
    // A short drawn step after the undrawn play: long enough for the call-out and sparks to appear
    // in the frame, and short enough that particles are still alive for the check below.
    Step(0.15);
    auto* effects = app.FindObjectOfType<PuzzleView::ClearEffects>();
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(effects->LastCallOut(), nullptr);
    EXPECT_GT(effects->LiveParticles(), 0);
    ExpectNoBars("cascade");
    Keep(Name("game_cascade").c_str());

    // A loss: the bottle explodes, then the lose popup.
    AutoPlay = false;
    Puzzle::GameContext::GameMode() = Puzzle::GameDifficult::Hard;
    Puzzle::GameManager::SavedLevelSource() = [](Puzzle::GameDifficult) { return 40; };
    // The symbols are switched on for one shape, before the scene is loaded, which gives one
    // picture of them. As this is a player setting and not part of the scene, it is put back at
    // the end of the test.
    if (std::string(GetParam().name) == "540x960") Player::CacheUtils::SetColourBlindSymbols(true);
    Load("MainGameScene");
    if (Player::CacheUtils::IsColourBlindSymbols()) {
        Step(1.0);
        Keep("game_colour_blind_540x960.png");
    }
    auto* logic = app.FindObjectOfType<Puzzle::GameLogic>();
    ASSERT_NE(logic, nullptr);
    // Stops as soon as the level has ended, before the popup, so that the lost board can be kept
    // in the picture that follows.
    ASSERT_TRUE(PlayUntil([&] { return logic->LevelEnded(); }, 900.0));
    Step(0.3);
    Keep(Name("game_lost_board").c_str());
    // The popup is held back by LostDelay after the loss. The extra 0.6 seconds let it open fully
    // before its box and texts are measured.
    Step(Puzzle::GameLogic::LostDelay + 0.6);
    EXPECT_TRUE(Shown("PopupLose/Dim/Box"));
    // No leader to show: the box closes up, the buttons come up under the time.
    EXPECT_FALSE(Shown("PopupLose/Dim/Box/Leader"));
    // The height and the Replay button's position are checked together: a box that shrank while
    // its buttons stayed low would leave them hanging out below it.
    EXPECT_LT(Engine::UiTest::Find(app, "PopupLose/Dim/Box")->Get<Engine::UiImage>()->Size.y, 800.f);
    EXPECT_GT(Engine::UiTest::Find(app, "PopupLose/Dim/Box/Replay")->transform.LocalPosition.y, -250.f);
    ExpectNoBars("lose popup");
    ExpectTextFits("lose popup");
    Keep(Name("popup_lose").c_str());
    Player::CacheUtils::SetColourBlindSymbols(false);
}

// Gives twelve tests, four for each of the three shapes. The last argument names them after the
// shape, as in Drawn/Finish.EveryStateFillsTheWindowAndItsTextFits/540x960, where GoogleTest would
// otherwise number them. Shape names must keep to letters, digits and underscores to be accepted
// there.
INSTANTIATE_TEST_SUITE_P(Drawn, Finish,
                         ::testing::Values(Shape{"540x960", 540, 960}, Shape{"1125x2436", 1125, 2436},
                                           Shape{"1536x2048", 1536, 2048}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ScreensTest
