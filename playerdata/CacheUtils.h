// Small per-difficulty and one-off integers kept directly as preference keys, beside the saved
// document. Absent keys read as 0. Difficulties are written into keys as their number
// (Easy 0, Normal 1, Hard 2, Challenge 3), so any enumeration with those values can be passed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace Player {

class CacheUtils {
public:
    // Levels of each difficulty.
    static constexpr int32_t MAX_LEVEL = 130;

    // Every key of the preference store the game uses besides these: "veskConfig" (the saved
    // document), "rate", "music", "sound", "vibration", "quit_challenge", "mode_challenge",
    // "AudioVolume", "HighScore". Their owners read and write them.
    static constexpr const char* KeyMaxLevel = "max_level";
    static constexpr const char* KeyTime = "time";
    static constexpr const char* KeyScore = "score";
    static constexpr const char* KeyEndless = "endless";
    static constexpr const char* KeyScoreEndless = "score_endless";
    static constexpr const char* KeyTimeEndless = "time_endless";
    static constexpr const char* KeyFirst = "first";
    static constexpr const char* KeySoundClassic = "sound_classic";
    static constexpr const char* KeyRate = "rate";
    static constexpr const char* KeyMusic = "music";
    static constexpr const char* KeySound = "sound";
    static constexpr const char* KeyVibration = "vibration";
    static constexpr const char* KeyQuitChallenge = "quit_challenge";
    static constexpr const char* KeyModeChallenge = "mode_challenge";
    static constexpr const char* KeyAudioVolume = "AudioVolume";
    static constexpr const char* KeyHighScore = "HighScore";
    // 1: every colour also carries its own shape on halves and viruses. Off by default.
    static constexpr const char* KeyColourBlind = "colour_blind";

    // "max_level" + d and the like.
    static std::string DifficultyKey(const char* prefix, int32_t game);

    static int32_t GetMaxLevel(int32_t game);
    static void PassLevel(int32_t game);
    static int32_t GetTime(int32_t game);
    static void SetTime(int32_t game, int32_t time);  // adds
    static int32_t GetScore(int32_t game);
    static void SetScore(int32_t game, int32_t score);  // adds

    template <class E>
        requires std::is_enum_v<E>
    static int32_t GetMaxLevel(E game) { return GetMaxLevel(static_cast<int32_t>(game)); }
    template <class E>
        requires std::is_enum_v<E>
    static void PassLevel(E game) { PassLevel(static_cast<int32_t>(game)); }
    template <class E>
        requires std::is_enum_v<E>
    static int32_t GetTime(E game) { return GetTime(static_cast<int32_t>(game)); }
    template <class E>
        requires std::is_enum_v<E>
    static void SetTime(E game, int32_t time) { SetTime(static_cast<int32_t>(game), time); }
    template <class E>
        requires std::is_enum_v<E>
    static int32_t GetScore(E game) { return GetScore(static_cast<int32_t>(game)); }
    template <class E>
        requires std::is_enum_v<E>
    static void SetScore(E game, int32_t score) { SetScore(static_cast<int32_t>(game), score); }

    static int32_t GetEndless();
    // Only a level above the best is kept: then all three values are stored and callback runs.
    static void SetEndless(int32_t level, int32_t time, int32_t score, const std::function<void()>& callback = {});
    static int32_t GetEndlessScore();
    static int32_t GetEndlessTime();
    static void SetEndlessScore(int32_t score);
    static void SetEndlessTime(int32_t time);

    static void SetFirst();
    static bool IsFirst();  // true while "first" reads 0
    static void SetSoundClassic();
    static bool IsSoundClassic();
    static bool IsColourBlindSymbols();
    static void SetColourBlindSymbols(bool on);
    // Counts the setting's changes, so tiles on screen can tell cheaply when to redraw.
    static uint64_t ColourBlindGeneration();
};

}  // namespace Player
