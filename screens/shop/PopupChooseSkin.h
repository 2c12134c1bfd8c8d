// The skin chooser, opened by the difficulty screen's play button before every single game:
// one entry per skin, a lock over those not owned, a tick on the chosen one, and play. The
// rules live in Player::ChooseSkinState; these components show it and hand presses to it.
#pragma once
#include "engine/core/Ref.h"
#include "playerdata/ShopUtils.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"

#include <vector>

namespace Engine {
class GameObject;
}  // namespace Engine

namespace Screens {

class PopupChooseSkin;

class ChooseSkinItem : public Tavri::MonoBase {
public:
    int32_t Id = 0;
    Engine::Ref<Engine::GameObject> TickIcon;
    Engine::Ref<Engine::GameObject> PanelLock;

    void Bind(PopupChooseSkin& chooser, size_t index);
    void Config();
    void OnClickTick();
    void HideTick();

private:
    Player::ChooseSkinItem* logic() const;
    void refresh();
    Engine::Ref<PopupChooseSkin> chooser;
    size_t index = 0;
};

class PopupChooseSkin : public Tavri::SingletonGame<PopupChooseSkin> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    std::vector<Engine::Ref<ChooseSkinItem>> ChooseSkinList;

    void Show();
    void Hide();
    void OnClickPLay();
    void HideAllTick();

    Player::ChooseSkinState& State() { return state; }

    // The popup under `canvas`, closed: "PopupChooseSkin/Dim/Box" holding "Title",
    // "Skins/Skin<id>" (each with "Image", "Tick" and "Lock"), "Play" and "Exit".
    static PopupChooseSkin& Create(Engine::GameObject& canvas);

protected:
    void Awake() override;

private:
    Player::ChooseSkinState state;
};

}  // namespace Screens
