// The run's score and high-score keeper, and the master volume as last set or loaded.
// A plain object made on first use in the running App; the intro scene resets it.
#pragma once
#include <cstdint>
#include <memory>

namespace Puzzle {

class GlobalGameManager {
public:
    static constexpr const char* AUDIO_KEY = "AudioVolume";
    static constexpr const char* HIGH_SCORE_KEY = "HighScore";

    int32_t Score = 0;
    int32_t Level = 1;

    static GlobalGameManager& Instance();
    static void Reset();

    // Stores Score as the high score when it beats the stored one.
    void SetGameOver();
    int GetHighScore() const;
    void ClearHighScore();

    float GetVolume() const { return audioVolume; }
    void SetVolume(float vol, bool persist);
    float LoadVolume();

private:
    struct Slot {
        std::unique_ptr<GlobalGameManager> Instance;
    };
    float audioVolume = 0.f;
};

}  // namespace Puzzle
