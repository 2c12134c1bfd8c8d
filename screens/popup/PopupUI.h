// The game's one message box: title, message, a yes and a no button, each with an optional
// stored action. Show keeps the stored actions when given empty ones; every way of closing
// clears them. Create builds the box's objects under a canvas for scenes and tests.
#pragma once
#include "engine/core/App.h"
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"
#include "services/sound/SoundUtils.h"

#include <functional>
#include <string>

namespace Engine {
class GameObject;
class GridLayout;
class Label;
}  // namespace Engine

namespace Screens {

class PopupUI : public Tavri::SingletonGame<PopupUI> {
public:
    using Action = std::function<void()>;

    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Engine::Label> TxtMessage;
    Engine::Ref<Engine::Label> TxtTitle;
    Engine::Ref<Engine::GridLayout> GridButton;
    Engine::Ref<Engine::GameObject> ButtonYes;
    Engine::Ref<Engine::GameObject> ButtonNo;
    Action YesCallback;
    Action NoCallback;

    // The click sound every button plays first (the sound manager's "button" effect); tests
    // put their own here to see the order.
    static std::function<void()>& ClickSound() { return Engine::RunStateOf<Run>().ClickSound; }

    PopupUI& Show(const std::string& title, const std::string& text, Action yes = {}, Action no = {});
    void HideYes();
    void HideNo();
    void Hide();
    void OnClickYes();
    void OnClickNo();
    void OnClickExit();

    // The box under `canvas`: "PopupUI" with "Dim" (faded), "Box" (grows in), "Title",
    // "Message", "Buttons" holding "Yes" and "No", and a close control "Exit". Closed at first.
    static PopupUI& Create(Engine::GameObject& canvas);

private:
    struct Run {
        std::function<void()> ClickSound = &Tavri::SoundUtils::Click;
    };
    void Relayout();
    static void Click();
};

}  // namespace Screens
