/*
 * Builds the game's non-puzzle scenes in code and registers a builder for each under its scene
 * name. A builder makes a canvas, adds the screen's component, places the widgets and ties their
 * clicks to that component through references that may go empty. The option hooks let other parts
 * add to a scene at fixed points, mostly after its own widgets. RegisterScreenScenes also installs
 * the saved-level source and the player profile, which the difficulty screen, the puzzle and the
 * services draw on.
 */
#include "screens/flow/ScreenScenes.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "screens/flow/ApplicationQuitter.h"
#include "screens/flow/HeaderPanel.h"
#include "screens/flow/LoadingScreen.h"
#include "screens/flow/PlayerProgress.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/menus/EndGameManager.h"
#include "screens/menus/LeaderManager.h"
#include "screens/menus/MenuManager.h"
#include "screens/menus/ModePanel.h"
#include "screens/menus/ModeScreen.h"
#include "screens/popup/PopupUI.h"
#include "screens/results/PopupProfile.h"
#include "screens/results/PopupRate.h"
#include "screens/results/PopupSettingMenu.h"
#include "screens/device/BottomAnchor.h"
#include "screens/shop/PopupChooseSkin.h"
#include "screens/shop/PopupShop.h"
#include "services/sound/SoundManager.h"
#include "services/sound/SoundSetup.h"

#include <string>

namespace Screens {

namespace W = ScreenWidgets;
using Engine::GameObject;
using Engine::Scene;
using Engine::Vec3;

namespace {

// Wraps a component for capture in a callback. The callbacks below test Get() before use, so a
// click that comes after the component is gone does nothing instead of reaching a dead object.
template <class T>
Engine::Ref<T> ref(T& t) {
    return Engine::Ref<T>(&t);
}

// The back key of a screen: popups first, then `back`.
void BackKey(GameObject& canvas, std::function<void()> back) { canvas.Add<QzLib::ApplicationQuitter>().Back = std::move(back); }

// A ribbon across the top with a back button, a title and an optional button on the right.
Engine::Label& Header(GameObject& canvas, float y, const std::string& title, std::function<void()> onBack) {
    // The title is a child of the ribbon and moves with it, while the back button is a child of
    // the canvas and so needs the same y passed to it.
    GameObject& header = W::Picture(canvas, "Header", "panel_header", {560.f, 140.f}, {0.f, y, 0.f}, false);
    // Dark on the red ribbon, as on the red buttons: cream read at under 3:1 there.
    auto& label = W::Text(header, "Title", title, {400.f, 70.f}, {0.f, 8.f, 0.f}, 50.f, true, W::ButtonInk);
    W::IconButton(canvas, "Back", "icon_back", 100.f, {-300.f, y, 0.f}, std::move(onBack));
    return label;
}

// ---- loading ---------------------------------------------------------------------------------

void BuildLoadingScene(Scene& scene, const ScreenScenesOptions& options) {
    // The sound manager lives for the whole run; a reset comes back here and keeps it.
    if (!Tavri::SoundManager::Instance()) {
        // Made before the LoadingScreen component below, whose Awake starts the music.
        GameObject& host = scene.Spawn("SoundManager");
        Tavri::SoundSetup::BuildSoundManager(host, 8, true);  // the loading screen shows at once
        // Without this the host would go with the loading scene and the menu would have no sound
        // manager.
        scene.GetApp().DontDestroyOnLoad(host);
    }
    GameObject& canvas = W::Canvas(scene, true);
    W::Picture(canvas, "Logo", "logo", {600.f, 300.f}, {0.f, 260.f, 0.f});
    W::Picture(canvas, "Red", "red_enemy", {130.f, 130.f}, {-190.f, -60.f, 0.f});
    W::Picture(canvas, "Character", "pill_character_0", {150.f, 200.f}, {0.f, -40.f, 0.f});
    W::Picture(canvas, "Blue", "blue_enemy", {130.f, 130.f}, {190.f, -60.f, 0.f});

    GameObject& bar = W::Picture(canvas, "Bar", "bar_bg", {560.f, 70.f}, {0.f, -330.f, 0.f}, false);
    // 20 units smaller than its 560 by 70 frame both ways, which leaves a border of 10 on each
    // side.
    GameObject& fill = W::Picture(bar, "Fill", "bar_fill", {540.f, 50.f}, {}, false);
    auto& fillImage = *fill.Get<Engine::UiImage>();
    fillImage.Fill = Engine::FillMethod::Horizontal;
    // Starts empty to match the "LOADING 0%" caption; LoadingScreen then drives both from one
    // value.
    fillImage.FillAmount = 0.f;
    auto& label = W::Text(canvas, "TxtLoading", "LOADING 0%", {500.f, 60.f}, {0.f, -250.f, 0.f}, 40.f, true, W::Cream);

    auto& screen = canvas.Add<LoadingScreen>();
    // Awake reads IsTest and P, so they have to be set before it runs.
    screen.IsTest = options.LoadingIsTest;
    screen.P = options.LoadingP;
    screen.TxtLoading = &label;
    screen.LoadingBar = &fillImage;
    if (options.LoadingExtras) options.LoadingExtras(scene);
}

// ---- menu ------------------------------------------------------------------------------------

void BuildMenuScene(Scene& scene, const ScreenScenesOptions& options) {
    GameObject& canvas = W::Canvas(scene, true);
    auto& menu = canvas.Add<MenuManager>();
    auto& quitter = canvas.Add<QzLib::ApplicationQuitter>();
    // The menu is the root of the screens, so it lets the back key quit instead of giving it a
    // Back action as the other screens do.
    quitter.AllowEscapeToQuit = true;
    auto self = ref(menu);
    // Turns a MenuManager method into a click callback. It captures the reference and the method
    // pointer by value, as the callbacks outlive this function's locals.
    auto call = [self](void (MenuManager::*handler)()) {
        return [self, handler] {
            if (auto* m = self.Get()) (m->*handler)();
        };
    };

    W::Picture(canvas, "Logo", "logo", {560.f, 280.f}, {0.f, 430.f, 0.f});
    W::Picture(canvas, "Red", "red_enemy", {110.f, 110.f}, {-270.f, 250.f, 0.f});
    W::Picture(canvas, "Yellow", "yellow_enemy", {100.f, 100.f}, {280.f, 260.f, 0.f});

    GameObject& buttons = canvas.CreateChild("Buttons");
    // The five buttons step down by 113 units, from 160 to -292; at a height of 100 that leaves
    // gaps of 13. A sixth at the same step would be at -405 and run into the round buttons at
    // -440.
    W::Button(buttons, "Easy", "btn_green", {420.f, 100.f}, {0.f, 160.f, 0.f}, call(&MenuManager::OnClickEasy), "EASY");
    W::Button(buttons, "Normal", "btn_blue", {420.f, 100.f}, {0.f, 47.f, 0.f}, call(&MenuManager::OnClickNormal), "NORMAL");
    W::Button(buttons, "Hard", "btn_red", {420.f, 100.f}, {0.f, -66.f, 0.f}, call(&MenuManager::OnClickHard), "HARD");
    W::Button(buttons, "Cpu", "btn_yellow", {420.f, 100.f}, {0.f, -179.f, 0.f}, call(&MenuManager::OnClickCpu), "VS CPU");
    W::Button(buttons, "Online", "btn_purple", {420.f, 100.f}, {0.f, -292.f, 0.f}, call(&MenuManager::OnClickOnline),
              "VS PLAYER");

    GameObject& bar = canvas.CreateChild("BottomBar");
    bar.transform.LocalPosition = {0.f, -440.f, 0.f};
    // Paired by index with `handlers` below: the order of both lists and the loop's count of 5
    // must change together.
    const std::pair<const char*, const char*> round[] = {
        {"Setting", "icon_settings"}, {"Shop", "icon_shop"}, {"Share", "icon_share"}, {"ChallengeMe", "icon_invite"},
        {"Achievement", "icon_rank"}};
    void (MenuManager::*handlers[])() = {&MenuManager::OnClickSetting, &MenuManager::OnClickShop, &MenuManager::OnClickShare,
                                        &MenuManager::OnClickChallengeMe, &MenuManager::OnClickAchievement};
    // Centres lie 128 apart around the middle: -256, -128, 0, 128 and 256, so buttons of 104 leave
    // gaps of 24.
    for (int i = 0; i < 5; ++i)
        W::IconButton(bar, round[i].first, round[i].second, 104.f, {-256.f + 128.f * static_cast<float>(i), 0.f, 0.f},
                      call(handlers[i]));
    BottomAnchor::Keep(bar);
    // Between the round buttons and the banner's strip (the lowest 96 units), never under it.
    auto& hint = W::Text(canvas, "Hint", "Clear every virus in the bottle!", {600.f, 40.f}, {0.f, -516.f, 0.f}, 26.f,
                         false, {1.f, 1.f, 1.f, 0.9f});
    BottomAnchor::Keep(hint.GetGameObject());

    // This hook gets the canvas with the menu's own widgets on it but before the popups exist;
    // MenuExtras below gets the scene once the popups are there.
    if (options.MenuCanvasExtras) options.MenuCanvasExtras(canvas);
    PopupShop::Create(canvas);
    PopupSettingMenu::Create(canvas);
    PopupRate::Create(canvas);
    PopupUI::Create(canvas);
    if (options.MenuExtras) options.MenuExtras(scene);
}

// ---- difficulty screen -----------------------------------------------------------------------

void BuildModeScene(Scene& scene, bool tallPhone, const ScreenScenesOptions& options) {
    // Tall phones keep the header clear of the notch and spread the cards.
    const float top = tallPhone ? 520.f : 560.f;
    // Stretches the vertical offsets of the cards and the bottle only: the top row goes from 250
    // to 270 within its group, and the group itself from 40 to 43.2. The buttons at the bottom
    // keep their places.
    const float spread = tallPhone ? 1.08f : 1.f;
    GameObject& canvas = W::Canvas(scene, true);
    auto& screen = canvas.Add<ModeScreen>();
    auto screenRef = ref(screen);
    // The back key and the header's back button lead to the same handler, so both leave the screen
    // in the same way.
    BackKey(canvas, [screenRef] {
        if (auto* s = screenRef.Get()) s->OnClickBack();
    });
    // The screen keeps the title label, so the "Mode" given here is just its starting text.
    screen.TxtTitle = &Header(canvas, top, "Mode", [screenRef] {
        if (auto* s = screenRef.Get()) s->OnClickBack();
    });
    W::IconButton(canvas, "Profile", "icon_profile", 100.f, {300.f, top, 0.f}, [screenRef] {
        if (auto* s = screenRef.Get()) s->OnClickProfile();
    });

    auto& panel = canvas.Add<ModePanel>();
    auto panelRef = ref(panel);
    GameObject& cards = canvas.CreateChild("Cards");
    cards.transform.LocalPosition = {0.f, 40.f * spread, 0.f};
    // The panel holds plain links to the four cards made here; the builder sets all of them, since
    // the panel does not create cards itself in this function.
    panel.Top1 = &CreateTopPlayerCard(cards, "Top1", "TOP 1", {-170.f, 250.f * spread, 0.f});
    panel.Top2 = &CreateTopPlayerCard(cards, "Top2", "TOP 2", {170.f, 250.f * spread, 0.f});
    panel.TopScore = &CreateTopScoreCard(cards, "TopScore", "TOP SCORE", {-170.f, 30.f * spread, 0.f});
    panel.TopCountry = &CreateTopCountryCard(cards, "TopCountry", "TOP COUNTRY", {170.f, 30.f * spread, 0.f});

    // The bottle of the difficulty with the next level to play.
    const auto mode = Puzzle::GameContext::GameMode();
    // Easy is the fallback, so Challenge would also show the easy bottle, and with it level 1,
    // because it has no saved record.
    const char* bottle = mode == Puzzle::GameDifficult::Hard     ? "bottle_hard"
                         : mode == Puzzle::GameDifficult::Normal ? "bottle_normal"
                                                                 : "bottle_easy";
    W::Picture(canvas, "Bottle", bottle, {130.f, 200.f}, {-200.f, -250.f * spread, 0.f});
    const int level = SavedLevel(mode);
    // The saved level is the next one to play, so it passes 130 once the last level is won: 130
    // still reads "LEVEL 130", 131 reads "ALL LEVELS CLEAR". The caption below repeats the 130 as
    // text and must change with it.
    W::Text(canvas, "NextLevel", level > 130 ? "ALL LEVELS CLEAR" : "LEVEL " + std::to_string(level), {360.f, 60.f},
            {80.f, -220.f * spread, 0.f}, 44.f, true, W::Gold);
    W::Text(canvas, "OfLevels", "of 130", {360.f, 40.f}, {80.f, -272.f * spread, 0.f}, 28.f, false, W::Cream);

    auto& rank = W::IconButton(canvas, "Rank", "icon_rank", 112.f, {-240.f, -450.f, 0.f}, [panelRef] {
        if (auto* p = panelRef.Get()) p->OnClickRank();
    });
    auto& play = W::Button(canvas, "Play", "btn_green", {380.f, 124.f}, {70.f, -450.f, 0.f}, [panelRef] {
        if (auto* p = panelRef.Get()) p->OnClickPlay();
    }, "PLAY");
    // Rank and Play are anchored one by one because they sit directly on the canvas, unlike the
    // menu's round buttons, which move as one bar.
    BottomAnchor::Keep(rank);
    BottomAnchor::Keep(play);

    if (options.ModeCanvasExtras) options.ModeCanvasExtras(canvas);
    PopupChooseSkin::Create(canvas);
    PopupProfile::Create(canvas);
    PopupRate::Create(canvas);
    PopupUI::Create(canvas);
    // The same hook as on the menu, so what it adds must suit both scenes.
    if (options.MenuExtras) options.MenuExtras(scene);
}

// ---- end and leader screens -----------------------------------------------------------------

void BuildEndGameScene(Scene& scene) {
    GameObject& canvas = W::Canvas(scene, true);
    auto& manager = canvas.Add<EndGameManager>();
    auto self = ref(manager);
    // There is no level to return to from here, so the back key does what the Menu button does.
    BackKey(canvas, [self] {
        if (auto* m = self.Get()) m->OnClickMenu();
    });
    W::Picture(canvas, "Logo", "logo", {480.f, 240.f}, {0.f, 440.f, 0.f});
    GameObject& panel = W::Picture(canvas, "Panel", "panel_popup", {640.f, 780.f}, {0.f, -40.f, 0.f}, false);
    W::Text(panel, "Title", "CONGRATULATIONS!", {520.f, 70.f}, {0.f, 270.f, 0.f}, 40.f, true, W::Ink);
    W::Picture(panel, "Trophy", "icon_rank", {170.f, 170.f}, {0.f, 130.f, 0.f});
    W::Picture(panel, "StarLeft", "icon_star", {80.f, 80.f}, {-150.f, 110.f, 0.f});
    W::Picture(panel, "StarRight", "icon_star", {80.f, 80.f}, {150.f, 110.f, 0.f});
    // The count is written into the text and does not follow the 130 used on the difficulty
    // screen.
    auto& message = W::Text(panel, "Message", "You cleared all 130 levels. Every virus is gone!", {500.f, 110.f},
                            {0.f, -20.f, 0.f}, 32.f, false, W::Ink);
    message.Wrap = true;
    W::Button(panel, "Menu", "btn_green", {340.f, 96.f}, {0.f, -140.f, 0.f}, [self] {
        if (auto* m = self.Get()) m->OnClickMenu();
    }, "MENU");
    W::Button(panel, "MoreGame", "btn_blue", {340.f, 96.f}, {0.f, -250.f, 0.f}, [self] {
        if (auto* m = self.Get()) m->OnClickMoreGame();
    }, "MORE GAMES");
}

void BuildLeaderScene(Scene& scene) {
    GameObject& canvas = W::Canvas(scene, true);
    auto& manager = canvas.Add<LeaderManager>();
    auto self = ref(manager);
    BackKey(canvas, [self] {
        if (auto* m = self.Get()) m->OnClickBack();
    });
    manager.TxtTitle = &Header(canvas, 560.f, "Leader", [self] {
        if (auto* m = self.Get()) m->OnClickBack();
    });
    GameObject& header = canvas.CreateChild("HeaderPanel");
    // The component sits on the parent object, which stays active while the panel it switches is
    // off.
    auto& headerPanel = header.Add<HeaderPanel>();
    GameObject& panel = header.CreateChild("Panel");
    headerPanel.Panel = &panel;
    W::Picture(panel, "Trophy", "icon_rank", {220.f, 220.f}, {0.f, 160.f, 0.f});
    W::Button(panel, "Leader", "btn_blue", {440.f, 110.f}, {0.f, -100.f, 0.f}, [self] {
        if (auto* m = self.Get()) m->OnClickLeader();
    }, "LEADERBOARD");
    W::Button(panel, "Play", "btn_green", {440.f, 110.f}, {0.f, -240.f, 0.f}, [self] {
        if (auto* m = self.Get()) m->OnClickPlay();
    }, "PLAY");
    // Set up hidden: HeaderPanel shows it at the start in single play, and in an online match it
    // stays off, with the trophy and both buttons.
    panel.SetActive(false);
}

// ---- online lobbies (filled by online play) ---------------------------------------------------

void BuildOnlineScene(Scene& scene, bool tallPhone, const ScreenScenesOptions& options) {
    GameObject& canvas = W::Canvas(scene, true);
    // Captures nothing, so the back key and the header button can each hold their own copy. No
    // component handles the back action here, which is why the click sound is played by hand.
    auto toMenu = [] {
        ScreenSounds::Click();
        LoadScene(SceneNames::MenuScene);
    };
    BackKey(canvas, toMenu);
    // Uses the same two header heights as the difficulty screen, 520 on tall phones and 560
    // elsewhere.
    Header(canvas, tallPhone ? 520.f : 560.f, "VS PLAYER", toMenu);
    // The lobby itself comes from this hook; without it the scene is just a header with a way
    // back.
    if (options.OnlineExtras) options.OnlineExtras(scene, tallPhone);
}

}  // namespace

void RegisterScreenScenes(Engine::App& app) { RegisterScreenScenes(app, ScreenScenesOptions{}); }

void RegisterScreenScenes(Engine::App& app, const ScreenScenesOptions& options) {
    // Installed together with the scenes, so both are in place before a registered scene can be
    // built.
    InstallSavedLevelSource();
    InstallPlayerProfile();
    PopupRate::StorePageUrl() = options.StorePageUrl;
    // The builders run later than this call, so each captures its own copy of the options and the
    // caller's object may go away.
    app.RegisterScene(SceneNames::LoadingScene, [options](Scene& s) { BuildLoadingScene(s, options); });
    app.RegisterScene(SceneNames::MenuScene, [options](Scene& s) { BuildMenuScene(s, options); });
    // The plain and _X scenes share one builder; the flag alone sets them apart, so a change to
    // the layout reaches both.
    app.RegisterScene(SceneNames::ModeScene, [options](Scene& s) { BuildModeScene(s, false, options); });
    app.RegisterScene(SceneNames::ModeSceneX, [options](Scene& s) { BuildModeScene(s, true, options); });
    app.RegisterScene(SceneNames::TutorialScene, [board = options.TutorialBoard](Scene& s) { BuildTutorialScene(s, board); });
    app.RegisterScene(SceneNames::EndGameScene, [](Scene& s) { BuildEndGameScene(s); });
    app.RegisterScene(SceneNames::LeaderScene, [](Scene& s) { BuildLeaderScene(s); });
    app.RegisterScene(SceneNames::OnlineScene, [options](Scene& s) { BuildOnlineScene(s, false, options); });
    app.RegisterScene(SceneNames::OnlineSceneX, [options](Scene& s) { BuildOnlineScene(s, true, options); });
}

}  // namespace Screens
