// The clock: frame time, game time (scaled), real time and the time scale.
// A time scale of 0 freezes everything that runs on game time; real time keeps going.
#pragma once
#include <cstdint>

namespace Engine {

struct FrameTime {
    float DeltaTime = 0.f;          // game seconds of this frame (scaled)
    float UnscaledDeltaTime = 0.f;  // real seconds of this frame
    double GameTime = 0.0;          // game seconds since start
    double RealTime = 0.0;          // real seconds since start
    float TimeScale = 1.f;
    uint64_t Frame = 0;
};

class Clock {
public:
    // Longest frame the game sees; a stall (a breakpoint, a slow disk) must not teleport pieces.
    static constexpr float MaxDeltaTime = 0.25f;

    void Advance(float realSeconds);
    const FrameTime& Now() const { return now; }
    float TimeScale() const { return timeScale; }
    void SetTimeScale(float s) { timeScale = s < 0.f ? 0.f : s; }

private:
    FrameTime now;
    float timeScale = 1.f;
};

// Shortcuts to the running app's clock.
class Time {
public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static double GameTime();
    static double RealTime();
    static float TimeScale();
    static void SetTimeScale(float scale);
    static uint64_t FrameCount();
};

}  // namespace Engine
