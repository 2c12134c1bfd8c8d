// The sounds and switches the screens use, in one place: each shortcut goes to the sound
// manager's shortcuts, and Played (when set) hears its name first, so tests can see the order
// of a handler's steps. The switches read and write the sound manager's preference keys even
// when no manager lives (a scene started on its own).
#pragma once
#include "engine/core/App.h"

#include <functional>
#include <string_view>

namespace Screens {

class ScreenSounds {
public:
    // The running App's listener.
    static std::function<void(std::string_view)>& Played() { return Engine::RunStateOf<Run>().Played; }

    static void Click();
    static void Wood();
    static void Eat();
    static void Win();
    static void GameOver();
    static void Music();
    static void ReplayMusic();

    static bool IsMusicOn();
    static bool IsSoundOn();
    static void MusicOn();
    static void MusicOff();  // also stops the music
    static void SoundOn();
    static void SoundOff();

private:
    struct Run {
        std::function<void(std::string_view)> Played;
    };
};

// Loads a scene in the running app (the platform's immediate load).
void LoadScene(std::string_view name);

}  // namespace Screens
