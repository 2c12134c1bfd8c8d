// Timed sequences as C++20 coroutines, owned by a component (or the app) and resumed once per
// frame after the components' Update:
//
//     Routine Blink() {
//         co_await Wait(0.1f);          // game time: honours the time scale
//         co_await WaitRealtime(1.f);   // real time
//         co_await NextFrame();
//         co_await Until([&] { return ready; });
//         co_await OtherRoutine();      // runs it to its end, then carries on
//     }
//
// A routine runs synchronously up to its first wait when it is started. Stopping a routine
// destroys its frame (and any routine it is awaiting), so locals are cleaned up by RAII.
#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Engine {

struct RoutineRoot;

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        Handle continuation;           // the routine awaiting this one, if any
        RoutineRoot* root = nullptr;   // the running entry this routine belongs to

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : handle(o.handle) { o.handle = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool Valid() const { return static_cast<bool>(handle); }
    bool Done() const { return !handle || handle.done(); }

    // Awaiting a routine from a routine runs it as a child.
    bool await_ready() const noexcept { return Done(); }
    Handle await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

private:
    friend class RoutineRunner;
    explicit Routine(Handle h) : handle(h) {}
    Handle handle;
};

// What a suspended routine waits for.
struct WaitCondition {
    enum class Kind { None, GameTime, RealTime, NextFrame, Until };
    Kind What = Kind::None;
    double Deadline = 0.0;
    uint64_t Frame = 0;
    std::function<bool()> Predicate;
};

struct RoutineRoot {
    Routine Top;
    std::coroutine_handle<> Waiting;  // the innermost suspended routine
    WaitCondition Condition;
    bool Finished = false;
    bool StopRequested = false;
    uint64_t Id = 0;
};

struct WaitAwaiter {
    WaitCondition Condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

WaitAwaiter Wait(float gameSeconds);
WaitAwaiter WaitRealtime(float realSeconds);
WaitAwaiter NextFrame();
WaitAwaiter Until(std::function<bool()> predicate);

// Identifies a started routine for StopRoutine.
struct RoutineHandle {
    uint64_t Id = 0;
    explicit operator bool() const { return Id != 0; }
};

// The routines of one owner.
class RoutineRunner {
public:
    RoutineRunner() = default;
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;
    ~RoutineRunner();

    RoutineHandle Start(Routine routine);
    void Stop(RoutineHandle handle);
    void StopAll();
    bool IsRunning(RoutineHandle handle) const;
    // Resumes every routine whose wait is over; one pass per frame.
    void Tick();
    size_t Count() const;
    bool Empty() const { return entries.empty(); }

private:
    void Resume(RoutineRoot& entry);
    void Collect();
    std::vector<std::unique_ptr<RoutineRoot>> entries;
    RoutineRoot* executing = nullptr;
    int ticking = 0;
};

// Clock source the waits read; the app installs its clock, tests may script one.
class RoutineClock {
public:
    static double GameTime();
    static double RealTime();
    static uint64_t Frame();
};

}  // namespace Engine
