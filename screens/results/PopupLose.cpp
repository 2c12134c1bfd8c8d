/*
 * Opens the lose popup, fills it with the result of the finished level and leads out of the scene.
 * Show does the bookkeeping at opening time: labels and leader, the finished-game count, the end
 * of the HUD routines, and the interstitial request last. The two buttons built by Create hand
 * over to a scene load or to ResultMenu.
 */
#include "screens/results/PopupLose.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/results/PopupWin.h"

namespace Screens {

void PopupLose::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    ScreenSounds::GameOver();
    ShowResultLabels(TxtScore.Get(), TxtTime.Get());
    ShowLeader(RankItem.Get());
    ScreenServices::Rate().AddFinishedGame();
    StopHudRoutines();
    ScreenServices::Adverts().ShowInter("lose");
}

void PopupLose::OnClickReplay() {
    ScreenSounds::Click();
    LoadScene(SceneNames::MainGameScene);
}

// Reached from both the Menu button and the back key.
void PopupLose::OnClickMenu() { ResultMenu(); }

PopupLose& PopupLose::Create(Engine::GameObject& canvas) {
    namespace W = ScreenWidgets;
    Engine::GameObject& root = canvas.CreateChild("PopupLose");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupLose>();
    popup.PopupBase = &base;
    // With OnBack empty the back key would only close the popup and leave the player in the lost
    // level.
    base.OnBack = [p = Engine::Ref<PopupLose>(&popup)] {
        if (auto* self = p.Get()) self->OnClickMenu();
    };
    Engine::Ref<PopupLose> self = &popup;

    Engine::GameObject& box = W::PopupFrame(root, base, {640.f, 800.f}, "GAME OVER");
    W::Picture(box, "Virus", "red_enemy", {120.f, 120.f}, {0.f, 205.f, 0.f});
    popup.TxtScore = &W::Text(box, "Score", "Score : 0", {480.f, 56.f}, {0.f, 110.f, 0.f}, 40.f, true, W::Ink);
    popup.TxtTime = &W::Text(box, "Time", "Time : 0", {480.f, 56.f}, {0.f, 50.f, 0.f}, 36.f, false, W::Ink);
    // The RankItem in front of :: finds the class, because that lookup skips the data member of
    // the same name.
    popup.RankItem = &RankItem::Create(box, "Leader", 520.f, {0.f, -90.f, 0.f});
    W::Text(popup.RankItem->GetGameObject(), "Caption", "TOP PLAYER", {480.f, 40.f}, {0.f, 78.f, 0.f}, 26.f, true, W::Ink);
    W::IconButton(box, "Menu", "icon_home", 110.f, {-160.f, -250.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickMenu();
    });
    W::Button(box, "Replay", "btn_yellow", {300.f, 100.f}, {70.f, -250.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickReplay();
    }, "REPLAY");
    return popup;
}

}  // namespace Screens
