#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/Drawable.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "puzzle/AutoPlayer.h"
#include "puzzle/GameManager.h"
#include "puzzle/MainPlayInputHandler.h"
#include "puzzle/PillManager.h"
#include "screens/flow/ApplicationQuitter.h"
#include "screens/flow/GameScreens.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenScenes.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/menus/TutorialScreen.h"

#include <utility>

namespace Screens {

void BuildTutorialScene(Engine::Scene& scene, const Puzzle::MainGameSceneOptions& board) {
    namespace W = ScreenWidgets;
    // The demonstration always plays the same short level, whatever the player's progress (a
    // player past the last level included): the bootstrap reads this source when it wakes, and
    // the tutorial screen, waking after it, puts the game's own back.
    auto gameSource = std::exchange(Puzzle::GameManager::SavedLevelSource(),
                                    [](Puzzle::GameDifficult) { return TutorialScreen::DemoLevel; });
    // The board, played by the demonstration bot; the player's keys do not steer it.
    Puzzle::MainGameSceneParts parts = Puzzle::BuildMainGameScene(scene, board);
    if (parts.Input) parts.Input->SetEnabled(false);
    if (parts.Pill) parts.Pill->GetGameObject().Add<Puzzle::AutoPlayer>().FramesPerAction = 4;

    // The HUD's counters and pause belong to a real game; the caption panel takes their place.
    if (Engine::GameObject* topBar = scene.Find("HudCanvas/TopBar")) topBar->SetActive(false);

    Engine::GameObject& canvas = scene.Spawn("TutorialCanvas");
    canvas.Add<Engine::Canvas>().SortingOrder = 10;
    auto& screen = canvas.Add<TutorialScreen>();
    // Back leaves the demonstration for the difficulty screen; only Skip marks it as seen.
    canvas.Add<QzLib::ApplicationQuitter>().Back = [] {
        ScreenSounds::Click();
        LoadScene(SceneNames::ModeSceneForDevice());
    };
    screen.Logic = parts.Logic;
    screen.RestoreLevelSource = std::move(gameSource);
    screen.HasRestoreLevelSource = true;

    Engine::GameObject& top = W::Picture(canvas, "CaptionPanel", "panel_popup", {680.f, 230.f}, {0.f, 505.f, 0.f}, false);
    W::Text(top, "Title", "HOW TO PLAY", {600.f, 44.f}, {0.f, 74.f, 0.f}, 32.f, true, W::Ink);
    // The panel's frame is drawn thick at this stretch: its visible inside is about 527 wide.
    auto& caption = W::Text(top, "Caption", TutorialScreen::Captions().front().Text, {500.f, 80.f}, {0.f, 14.f, 0.f},
                            30.f, false, W::Ink);
    caption.Wrap = true;
    screen.TxtCaption = &caption;
    Engine::GameObject& keys = top.CreateChild("Keys");
    keys.transform.LocalPosition = {0.f, -62.f, 0.f};
    const std::pair<const char*, const char*> icons[] = {
        {"Left", "btn_left"}, {"Right", "btn_right"}, {"Rotate", "btn_rotate"}, {"Down", "btn_down"}};
    float x = -150.f;
    for (const auto& [name, sprite] : icons) {
        W::Picture(keys, name, sprite, {64.f, 64.f}, {x, 0.f, 0.f});
        x += 100.f;
    }
    screen.Keys = &keys;

    W::Button(canvas, "Skip", "btn_yellow", {150.f, 62.f}, {255.f, 581.f, 0.f}, [ref = Engine::Ref<TutorialScreen>(&screen)] {
        if (auto* s = ref.Get()) s->OnClickSkipTutorial();
    }, "SKIP");
}

}  // namespace Screens
