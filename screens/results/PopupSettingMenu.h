// The main menu's settings: the music, sound and fullscreen switches, the challenge-invitation switch
// (uploaded for a signed-in player so the server learns it) and the reset of single-play
// progress, confirmed in the message box and followed by the loading screen.
#pragma once
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "screens/results/SwitchKnob.h"
#include "services/framework/Singletons.h"

namespace Engine {
class GameObject;
}

namespace Screens {

class PopupSettingMenu : public Tavri::SingletonGame<PopupSettingMenu> {
public:
    static constexpr const char* ResetTitle = "Reset Game";
    static constexpr const char* ResetMessage = "Are you sure reset game?";

    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<SwitchKnob> ControlMusic;
    Engine::Ref<SwitchKnob> ControlSound;
    Engine::Ref<SwitchKnob> ControlFullscreen;
    Engine::Ref<Engine::GameObject> TickIcon;

    void Show();
    void OnClickMusic();
    void OnClickSound();
    void OnClickHide();
    void OnClickReset();
    void OnClickChallenge();
    void OnClickFullscreen();
    // Opens the keys popup over the settings.
    void OnClickKeys();

    // "PopupSettingMenu/Dim/Box" with "Title", "Music/Track/Knob", "Sound/Track/Knob",
    // "Challenge/Box/Tick", "Fullscreen/Track/Knob", "Keys", "Reset" and the close control "Exit";
    // the keys popup beside it. Closed.
    static PopupSettingMenu& Create(Engine::GameObject& canvas);
};

}  // namespace Screens
