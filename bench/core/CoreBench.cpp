// Cost of one engine frame with 1,000 updating components, and of resuming 10,000 routines.
#include "engine/core/App.h"

#include <benchmark/benchmark.h>

using namespace Engine;

namespace {

// Turns at 90 degrees per second, 2.25 per 1/40 s step, and writes the transform in each update so
// that this cost is measured too.
class Spinner : public Component {
public:
    float Angle = 0.f;

protected:
    void Update(const FrameTime& t) override {
        Angle += 90.f * t.DeltaTime;
        GetTransform().LocalEulerAngles.z = Angle;
    }
};

// Adds nothing to Component; it exists to own routines.
class Host : public Component {};

// Has no end of its own, so each frame resumes it once. The counter must outlive the last resume.
Routine EveryFrame(int* counter) {
    for (;;) {
        co_await NextFrame();
        ++*counter;
    }
}

void BM_FrameWith1000Components(benchmark::State& state) {
    App app;
    for (int i = 0; i < 100; ++i) {
        auto& parent = app.ActiveScene().Spawn("Row" + std::to_string(i));
        for (int j = 0; j < 10; ++j) parent.CreateChild("Cell").Add<Spinner>();
    }
    // One untimed step keeps first-frame work out of the measurement.
    app.Step(1.f / 40.f);
    for (auto _ : state) app.Step(1.f / 40.f);
    state.counters["components"] = static_cast<double>(app.LiveComponentCount());
}
BENCHMARK(BM_FrameWith1000Components);

void BM_Resume10000Routines(benchmark::State& state) {
    App app;
    int counter = 0;
    // 100 hosts with 100 routines each: 10,000 resumes per frame.
    for (int i = 0; i < 100; ++i) {
        auto& host = app.ActiveScene().Spawn("Host").Add<Host>();
        for (int j = 0; j < 100; ++j) host.StartRoutine(EveryFrame(&counter));
    }
    app.Step(1.f / 40.f);
    for (auto _ : state) app.Step(1.f / 40.f);
    // Written by hand as 100 x 100; change it together with the loops above.
    state.counters["resumes_per_frame"] = 10000;
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_Resume10000Routines);

}  // namespace

BENCHMARK_MAIN();
