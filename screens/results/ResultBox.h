// The box both single-play result popups show: title, a picture, score and time, the leader
// row, the Menu button and one button that plays on. Only the title, the picture and that
// button differ between a win and a loss.
#pragma once
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "screens/results/RankItem.h"

#include <functional>
#include <string>

namespace Engine {
class Label;
}  // namespace Engine

namespace Screens {

struct ResultBoxLook {
    std::string Title;
    std::function<void(Engine::GameObject& box)> Picture;  // what stands above the score
    std::string Action;                                    // the button's name, sprite and caption
    std::string ActionSprite;
    std::string ActionCaption;
};

struct ResultBox {
    Engine::Label* Score = nullptr;
    Engine::Label* Time = nullptr;
    Screens::RankItem* Leader = nullptr;
    Engine::GameObject* WatchAgain = nullptr;
};

// "Watch again": plays the game just played back in the game scene; false when there is none.
bool WatchLastGame();
// The button shows only when there is a game to watch.
void ShowWatchAgain(Engine::GameObject* button);

// "Dim/Box" under root with "Title", the picture, "Score", "Time", "Leader", "Menu" and the
// action button. Closed.
ResultBox BuildResultBox(Engine::GameObject& root, PopupBase& base, const ResultBoxLook& look,
                         std::function<void()> onMenu, std::function<void()> onAction);

// The popup P under canvas as name: its PopupBase, the box, Back and Menu to OnClickMenu and
// the action button to onAction.
template <class P>
P& CreateResultPopup(Engine::GameObject& canvas, const std::string& name, const ResultBoxLook& look,
                     void (P::*onAction)()) {
    Engine::GameObject& root = canvas.CreateChild(name);
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<P>();
    popup.PopupBase = &base;
    // The popup may be gone before a late click or Back lands: each goes through a Ref.
    const Engine::Ref<P> self = &popup;
    const auto menu = [self] {
        if (auto* p = self.Get()) p->OnClickMenu();
    };
    base.OnBack = menu;
    const ResultBox box = BuildResultBox(root, base, look, menu, [self, onAction] {
        if (auto* p = self.Get()) (p->*onAction)();
    });
    popup.TxtScore = box.Score;
    popup.TxtTime = box.Time;
    popup.RankItem = box.Leader;
    popup.BtnWatchAgain = box.WatchAgain;
    return popup;
}

}  // namespace Screens
