/*
 * Shows the result of a lost game and offers a replay or the menu, leaving most of the work to
 * helpers for result popups. Show is for the moment of losing and also counts the game and asks
 * for an advert; ShowAgain only brings the popup back.
 */
#include "screens/results/PopupLose.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Label.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/results/PopupWin.h"
#include "screens/results/ResultBox.h"

namespace Screens {

void PopupLose::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    ScreenSounds::GameOver();
    ShowResultLabels(TxtScore.Get(), TxtTime.Get());
    ShowLeader(RankItem.Get());
    ShowWatchAgain(BtnWatchAgain.Get());
    ScreenServices::Rate().AddFinishedGame();
    StopHudRoutines();
    ScreenServices::Adverts().ShowInter("lose");
}

void PopupLose::ShowAgain() {
    ShowResultAgain(PopupBase.Get(), TxtScore.Get(), TxtTime.Get(), RankItem.Get(), BtnWatchAgain.Get());
}

void PopupLose::OnClickReplay() {
    ScreenSounds::Click();
    // Replaying loads the game scene anew instead of resetting the board in place.
    LoadScene(SceneNames::MainGameScene);
}

void PopupLose::OnClickMenu() { ResultMenu(); }

PopupLose& PopupLose::Create(Engine::GameObject& canvas) {
    // Holds what is particular to losing: title, picture and action button. The handler travels
    // beside it as a member pointer.
    const ResultBoxLook look{
        .Title = "GAME OVER",
        .Picture =
            [](Engine::GameObject& box) {
                ScreenWidgets::Picture(box, "Virus", "red_enemy", {120.f, 120.f}, {0.f, 205.f, 0.f});
            },
        .Action = "Replay",
        .ActionSprite = "btn_yellow",
        .ActionCaption = "REPLAY",
    };
    return CreateResultPopup<PopupLose>(canvas, "PopupLose", look, &PopupLose::OnClickReplay);
}

}  // namespace Screens
