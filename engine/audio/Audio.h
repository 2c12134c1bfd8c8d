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
    // Without a sound card, a sound server or a working driver: one warning line and the dummy
    // driver (silence that keeps time). False only when not even that opens.
    static bool Open(const AudioOptions& options = {});
    // Whether a real device may be there: a PCM node in `devDir`, or a PulseAudio or PipeWire server.
    static bool DeviceLikely(const std::string& devDir, const char* pulseServer, const char* runtimeDir);
    static void Close();
    static bool IsOpen();
    static std::string DriverName();
    // Shortcut to the default mixer's "MasterVolume", in decibels.
    static void SetMasterVolume(float decibels);
    static float MasterVolume();
};

}  // namespace Engine
