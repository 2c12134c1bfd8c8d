// The audio device. Open it once at start-up; headless runs set SDL_AUDIODRIVER=dummy, which
// opens a device that plays into nothing. Everything works without a device: sources keep
// time silently.
#pragma once
#include <string>

namespace Engine {

struct AudioOptions {
    int Frequency = 44100;
    int Channels = 2;
    int ChunkSize = 1024;
    int MixChannels = 32;  // grows when every channel is busy
};

class Audio {
public:
    // False (and a warning line) when no device could be opened.
    static bool Open(const AudioOptions& options = {});
    static void Close();
    static bool IsOpen();
    static std::string DriverName();
    // Shortcut to the default mixer's "MasterVolume", in decibels.
    static void SetMasterVolume(float decibels);
    static float MasterVolume();
};

}  // namespace Engine
