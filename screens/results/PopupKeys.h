// The keyboard keys of the game's buttons, from the menu's settings: press a button's row,
// then the key it should take (Escape or the back key gives up); RESET puts the defaults back.
// The gamepad keeps its buttons whatever the keys are.
#pragma once
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"

#include <string>
#include <vector>

namespace Engine {
class GameObject;
class Label;
}  // namespace Engine

namespace Screens {

class PopupKeys : public Tavri::SingletonGame<PopupKeys> {
public:
    static constexpr const char* PressText = "Press a key...";

    Engine::Ref<Screens::PopupBase> PopupBase;
    std::vector<Engine::Ref<Engine::Label>> KeyCaptions;  // one per action, in Actions() order

    void Show();
    void Hide();
    // Waits for the key of the action at `index`.
    void OnClickRow(int index);
    void OnClickReset();
    // The action waiting for its key, or -1.
    int Capturing() const { return capturing; }

    // "PopupKeys/Dim/Box" with one row per action ("<Button>/Caption", "<Button>/Key" with its
    // "Text"), "Reset" and "Exit". Closed.
    static PopupKeys& Create(Engine::GameObject& canvas);

protected:
    void Update(const Engine::FrameTime& t) override;

private:
    void refresh();
    int capturing = -1;
};

}  // namespace Screens
