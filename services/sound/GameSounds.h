// The game's sound effects and music, synthesized on first use and kept for the process.
// Effects are named as the sound shortcuts ask for them ("button", "eat", "move_pill",
// "game_over", "win", "wood", "explosion", "yeah"); the music is "music_no", a 32-second loop.
#pragma once
#include "engine/audio/AudioClip.h"

#include <string>
#include <string_view>
#include <vector>

namespace Tavri {

class GameSounds {
public:
    static const std::vector<std::string>& EffectNames();
    static const std::vector<std::string>& MusicNames();
    // The clip, made on first request; null for a name that is not one of ours.
    static Engine::AudioClipPtr Clip(std::string_view name);
    static std::vector<Engine::AudioClipPtr> Effects();
    static std::vector<Engine::AudioClipPtr> Musics();
};

}  // namespace Tavri
