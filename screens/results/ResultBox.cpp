/*
 * Builds the common box of the result popups and links it to replays of the last game.
 * BuildResultBox hands back plain pointers to the parts its caller must fill in later. The watch
 * button starts the replay with an exit that returns to the popup matching the game's outcome.
 */
#include "screens/results/ResultBox.h"

#include "engine/ui/Label.h"
#include "puzzle/GameLogic.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/results/PopupLose.h"
#include "screens/results/PopupWin.h"
#include "screens/results/ReplayControls.h"

#include <utility>

namespace Screens {

bool WatchLastGame() {
    auto& last = Puzzle::GameLogic::LastGame();
    if (!last) return false;
    ScreenSounds::Click();
    // Back from it, the result popup it was watched from, over the replay's board.
    const bool won = last->Result == Rules::Outcome::Won;
    WatchReplay(*last, ReplayExit{"BACK", [won] {
                    // The popups are looked up when the exit runs, since the replay's scene has
                    // been loaded in between. Without a matching popup the way out is the menu.
                    auto* win = won ? PopupWin::Instance() : nullptr;
                    auto* lose = won ? nullptr : PopupLose::Instance();
                    if (win) win->ShowAgain();
                    else if (lose) lose->ShowAgain();
                    else ResultMenu();
                }});
    return true;
}

void ShowWatchAgain(Engine::GameObject* button) {
    if (button) button->SetActive(Puzzle::GameLogic::LastGame().has_value());
}

ResultBox BuildResultBox(Engine::GameObject& root, PopupBase& base, const ResultBoxLook& look,
                         std::function<void()> onMenu, std::function<void()> onAction) {
    namespace W = ScreenWidgets;
    ResultBox parts;
    Engine::GameObject& box = W::PopupFrame(root, base, {640.f, 800.f}, look.Title);
    // Called at once, so look need not outlive this call; an empty Picture is allowed.
    if (look.Picture) look.Picture(box);
    parts.Score = &W::Text(box, "Score", "Score : 0", {480.f, 56.f}, {0.f, 110.f, 0.f}, 40.f, true, W::Ink);
    parts.Time = &W::Text(box, "Time", "Time : 0", {480.f, 56.f}, {0.f, 50.f, 0.f}, 36.f, false, W::Ink);
    parts.Leader = &RankItem::Create(box, "Leader", 520.f, {0.f, -90.f, 0.f});
    // A child of the leader row, so it hides with it when there is no leader.
    W::Text(parts.Leader->GetGameObject(), "Caption", "TOP PLAYER", {480.f, 40.f}, {0.f, 78.f, 0.f}, 26.f, true, W::Ink);
    // Three in a row inside the frame's border: home, the level's own action, and "Watch again".
    W::IconButton(box, "Menu", "icon_home", 90.f, {-220.f, -250.f, 0.f}, std::move(onMenu));
    // Widths 90, 190 and 206 at these centres span -265 to -175, -159 to 31 and 47 to 253, with
    // gaps of 16. A wider button needs its neighbours moved.
    W::Button(box, look.Action, look.ActionSprite, {190.f, 92.f}, {-64.f, -250.f, 0.f}, std::move(onAction),
              look.ActionCaption);
    parts.WatchAgain = &W::Button(box, "WatchAgain", "btn_purple", {206.f, 92.f}, {150.f, -250.f, 0.f},
                                  [] { WatchLastGame(); }, "WATCH AGAIN");
    return parts;
}

}  // namespace Screens
