// The single-play lose popup: score and time of the lost level, the finished game counted, the
// HUD's seconds counter ended; replay or back to the menu. Nothing is saved or uploaded.
#pragma once
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "screens/results/RankItem.h"
#include "services/framework/Singletons.h"

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Screens {

class PopupLose : public Tavri::SingletonGame<PopupLose> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Screens::RankItem> RankItem;
    Engine::Ref<Engine::Label> TxtScore;
    Engine::Ref<Engine::GameObject> BtnWatchAgain;  // plays the game just played back
    Engine::Ref<Engine::Label> TxtTime;

    void Show();
    // Again after its game was watched: the same figures, nothing counted again.
    void ShowAgain();
    void OnClickReplay();
    void OnClickMenu();

    // "PopupLose/Dim/Box" with "Title", "Score", "Time", "Leader", "Menu" and "Replay". Closed.
    static PopupLose& Create(Engine::GameObject& canvas);
};

}  // namespace Screens
