/*
 * Advances the frame clock and serves its values through static accessors that read the current
 * App's clock.
 */
#include "engine/core/Time.h"

#include "engine/core/App.h"
#include "engine/core/Routine.h"

#include <algorithm>

namespace Engine {

void Clock::Advance(float realSeconds) {
    // Both times use the clamped step: a 2 s stall counts as 0.25 s, and at scale 0.5 it adds
    // 0.125 s of game time.
    realSeconds = std::clamp(realSeconds, 0.f, MaxDeltaTime);
    now.UnscaledDeltaTime = realSeconds;
    now.DeltaTime = realSeconds * timeScale;
    now.TimeScale = timeScale;
    now.RealTime += realSeconds;
    now.GameTime += now.DeltaTime;
    ++now.Frame;
}

namespace {
const FrameTime& Now() {
    // Without a current App the times and the frame number read 0.
    static const FrameTime none{};
    auto* app = App::TryCurrent();
    return app ? app->GetClock().Now() : none;
}
}  // namespace

float Time::DeltaTime() { return Now().DeltaTime; }
float Time::UnscaledDeltaTime() { return Now().UnscaledDeltaTime; }
double Time::GameTime() { return Now().GameTime; }
double Time::RealTime() { return Now().RealTime; }
// Reads the scale as now set, which the frame values take up at the next Advance.
float Time::TimeScale() {
    auto* app = App::TryCurrent();
    return app ? app->GetClock().TimeScale() : 1.f;
}
void Time::SetTimeScale(float scale) {
    if (auto* app = App::TryCurrent()) app->GetClock().SetTimeScale(scale);
}
uint64_t Time::FrameCount() { return Now().Frame; }

double RoutineClock::GameTime() { return Now().GameTime; }
double RoutineClock::RealTime() { return Now().RealTime; }
uint64_t RoutineClock::Frame() { return Now().Frame; }

}  // namespace Engine
