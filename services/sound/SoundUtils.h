// One shortcut per sound the game makes, so callers never spell a clip name. Each goes to the
// live sound manager and does nothing when there is none.
#pragma once

namespace Tavri {

class SoundUtils {
public:
    static constexpr const char* MUSIC = "music_no";

    static void Click();       // "button"
    static void Eat();         // "eat"
    static void Combo(int chain);  // "combo_2" ... "combo_5": higher for a longer cascade
    static void MovePill();    // "move_pill"
    static void RotatePill();  // "move_pill" too
    static void GameOver();    // "game_over"
    static void Win();         // "win"
    static void Wood();        // "wood"
    static void Explosion();   // "explosion"
    static void Yeah();        // "yeah"
    static void Music();       // plays "music_no" at the manager's music volume
    static void ReplayMusic(); // resumes "music_no" if it was stopped
};

}  // namespace Tavri
