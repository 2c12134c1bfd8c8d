/*
 * Moves a switch's knob and flips the music and sound settings behind it. The toggles change the
 * setting at once and leave the knob to catch up in a routine, of which one at most is kept
 * running.
 */
#include "screens/results/SwitchKnob.h"

#include "engine/core/GameObject.h"
#include "engine/ui/UiImage.h"
#include "screens/flow/ScreenSounds.h"

#include <algorithm>

namespace Screens {

void SwitchKnob::setSprite(const char* sprite) {
    if (auto* image = GetGameObject().Get<Engine::UiImage>()) image->SetSprite(sprite);
}

void SwitchKnob::Place(bool on) {
    // A slide left running would overwrite the position on the next frame.
    if (running) StopRoutine(running);
    // A stopped routine never reaches its own last line, so the flag is cleared here.
    sliding = false;
    GetTransform().LocalPosition = {on ? OnX : OffX, 0.f, 0.f};
    setSprite(on ? OnSprite : OffSprite);
}

void SwitchKnob::Slide(bool on) {
    if (running) StopRoutine(running);
    sliding = true;
    // Starting from the present x lets a toggle in mid-slide turn back without a jump.
    running = StartRoutine(slide(GetTransform().LocalPosition.x, on ? OnX : OffX, on ? OnSprite : OffSprite));
}

Engine::Routine SwitchKnob::slide(float fromX, float toX, const char* sprite) {
    float elapsed = 0.f;
    while (elapsed < SlideSeconds) {
        co_await Engine::NextFrame();
        elapsed += Engine::Time::UnscaledDeltaTime();
        // Capped at 1 so the last frame lands exactly on toX. From 50 to -46, 0.05 s gives t =
        // 0.25 and x = 26.
        const float t = std::min(elapsed / SlideSeconds, 1.f);
        GetTransform().LocalPosition = {fromX + (toX - fromX) * t, 0.f, 0.f};
    }
    setSprite(sprite);
    sliding = false;
}

void ToggleMusic(SwitchKnob* knob) {
    ScreenSounds::Click();
    if (ScreenSounds::IsMusicOn()) {
        if (knob) knob->Slide(false);
        ScreenSounds::MusicOff();
    } else {
        if (knob) knob->Slide(true);
        ScreenSounds::MusicOn();
    }
    ScreenSounds::Music();  // plays only while music is allowed
}

void ToggleSound(SwitchKnob* knob) {
    ScreenSounds::Click();
    if (ScreenSounds::IsSoundOn()) {
        if (knob) knob->Slide(false);
        ScreenSounds::SoundOff();
    } else {
        if (knob) knob->Slide(true);
        ScreenSounds::SoundOn();
    }
}

}  // namespace Screens
