// The difficulty screen's profile: the saved level, time and score of the current difficulty,
// and the social login button for a player who has not signed in.
#pragma once
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Screens {

class PopupProfile : public Tavri::SingletonGame<PopupProfile> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Engine::Label> TxtLevel;
    Engine::Ref<Engine::Label> TxtTime;
    Engine::Ref<Engine::Label> TxtScore;
    Engine::Ref<Engine::GameObject> ButtonFacebook;

    void Show();
    void Hide();
    void OnClickFacebook();

    // "PopupProfile/Dim/Box" with "Title", "Level", "Time", "Score", "Facebook" and "Exit". Closed.
    static PopupProfile& Create(Engine::GameObject& canvas);
};

}  // namespace Screens
