// The sliding knob of a music or sound switch: at x = 50 with sprite "btn_3" when on, at
// x = -46 with "btn_2" when off. A toggle slides it over 0.2 s (real time, so it also moves
// while the game is frozen) and changes the sprite when the slide ends; the switch itself
// changes at once.
#pragma once
#include "engine/core/Ref.h"
#include "services/framework/MonoBase.h"

namespace Engine {
class UiImage;
}

namespace Screens {

class SwitchKnob : public Tavri::MonoBase {
public:
    static constexpr float OnX = 50.f;
    static constexpr float OffX = -46.f;
    static constexpr const char* OnSprite = "btn_3";
    static constexpr const char* OffSprite = "btn_2";
    static constexpr float SlideSeconds = 0.2f;

    // At once: position and sprite.
    void Place(bool on);
    // Over SlideSeconds; the sprite follows at the end.
    void Slide(bool on);
    bool IsSliding() const { return sliding; }

private:
    Engine::Routine slide(float fromX, float toX, const char* sprite);
    void setSprite(const char* sprite);
    Engine::RoutineHandle running;
    bool sliding = false;
};

// The toggles of the pause and menu settings popups: click, flip the switch, slide the knob;
// the music toggle then starts the music if it is allowed.
void ToggleMusic(SwitchKnob* knob);
void ToggleSound(SwitchKnob* knob);

}  // namespace Screens
