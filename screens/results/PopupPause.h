// The in-game pause popup: stops the capsule's automatic fall (the play state, not the time
// scale, so the seconds counter goes on), carries the music and sound switches, and quits to
// the difficulty screen.
#pragma once
#include "engine/core/Ref.h"
#include "screens/popup/PopupBase.h"
#include "screens/results/SwitchKnob.h"
#include "services/framework/Singletons.h"

namespace Engine {
class GameObject;
}

namespace Screens {

class PopupPause : public Tavri::SingletonGame<PopupPause> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<SwitchKnob> ControlMusic;
    Engine::Ref<SwitchKnob> ControlSound;

    void Show();
    void OnClickMusic();
    void OnClickSound();
    void OnClickResume();
    void OnClickHide();
    void OnClickQuit();

    // "PopupPause/Dim/Box" with "Title", "Music/Track/Knob", "Sound/Track/Knob", "Resume",
    // "Quit" and the close control "Exit". Closed.
    static PopupPause& Create(Engine::GameObject& canvas);
};

// A switch row under `box`: an icon, a caption and a track with its knob ("<name>/Track/Knob");
// pressing the track runs onToggle.
SwitchKnob& SwitchRow(Engine::GameObject& box, const std::string& name, const std::string& icon,
                      const std::string& caption, float y, std::function<void()> onToggle);
// A caption with a tick box; returns the tick, shown while the option is on.
Engine::GameObject& CheckRow(Engine::GameObject& box, const std::string& name, const std::string& icon,
                             const std::string& caption, float y, std::function<void()> onToggle);
// The colour-blind symbols row of the settings popups; its tick follows the stored setting.
SwitchKnob& ColourBlindRow(Engine::GameObject& box, float y);

}  // namespace Screens
