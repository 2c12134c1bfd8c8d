/*
 * Runs coroutines as sequences spread over frames. Start gives a routine a root record and resumes
 * it up to its first wait; a wait, however deeply nested, stores its handle and condition on that
 * root, and Tick resumes the roots whose condition holds. Finished and stopped routines are only
 * marked while any routine is running, and Collect destroys them once the outermost pass has
 * ended.
 */
#include "engine/core/Routine.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <exception>

namespace Engine {
namespace {
constexpr double TimeEpsilon = 1e-6;  // frame times add up in binary; 4 x 0.025 must reach 0.1
// Shared by all runners, so a handle from one does not match a routine in another.
uint64_t nextRoutineId = 0;
}  // namespace

// A nested routine passes control straight to the one awaiting it. A top-level one marks its root
// finished and returns to whoever resumed it; the frame itself is freed later by its owner.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.root) p.root->Finished = true;
    return std::noop_coroutine();
}

// Rethrows to learn the type, then swallows the exception. The routine then ends normally, so one
// that awaits it carries on as if it had succeeded.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Routine ended by an unknown exception");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle) handle.destroy();
        handle = o.handle;
        o.handle = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (handle) handle.destroy();
}

// The child inherits the root, so its waits park the whole chain, and returning its handle starts
// it at once.
Routine::Handle Routine::await_suspend(Handle parent) noexcept {
    handle.promise().continuation = parent;
    handle.promise().root = parent.promise().root;
    return handle;
}

void WaitAwaiter::await_suspend(Routine::Handle h) noexcept {
    auto* root = h.promise().root;
    if (!root) return;  // a routine resumed by hand outside a runner: it just stays suspended
    root->Waiting = h;
    root->Condition = std::move(Condition);
}

// The deadline is fixed when this is called: at game time 2.0, Wait(0.5) is due at 2.5.
WaitAwaiter Wait(float gameSeconds) {
    return {{WaitCondition::Kind::GameTime, RoutineClock::GameTime() + gameSeconds, 0, {}}};
}
WaitAwaiter WaitRealtime(float realSeconds) {
    return {{WaitCondition::Kind::RealTime, RoutineClock::RealTime() + realSeconds, 0, {}}};
}
WaitAwaiter NextFrame() { return {{WaitCondition::Kind::NextFrame, 0.0, RoutineClock::Frame(), {}}}; }
WaitAwaiter Until(std::function<bool()> predicate) {
    return {{WaitCondition::Kind::Until, 0.0, 0, std::move(predicate)}};
}

namespace {
bool Satisfied(const WaitCondition& c) {
    switch (c.What) {
        case WaitCondition::Kind::None: return true;
        case WaitCondition::Kind::GameTime: return RoutineClock::GameTime() + TimeEpsilon >= c.Deadline;
        case WaitCondition::Kind::RealTime: return RoutineClock::RealTime() + TimeEpsilon >= c.Deadline;
        // Strictly greater, so a Tick in the frame that made the wait does not end it.
        case WaitCondition::Kind::NextFrame: return RoutineClock::Frame() > c.Frame;
        case WaitCondition::Kind::Until: return !c.Predicate || c.Predicate();
    }
    return true;
}
}  // namespace

RoutineRunner::~RoutineRunner() {
    // Frames are destroyed youngest first, as a stack unwinds.
    while (!entries.empty()) entries.pop_back();
}

RoutineHandle RoutineRunner::Start(Routine routine) {
    if (!routine.Valid() || routine.Done()) return {};
    auto entry = std::make_unique<RoutineRoot>();
    entry->Top = std::move(routine);
    entry->Id = ++nextRoutineId;
    // The promise keeps this address, which stays valid because each root has its own heap
    // allocation even when `entries` grows.
    entry->Top.handle.promise().root = entry.get();
    entry->Waiting = entry->Top.handle;
    auto* raw = entry.get();
    const uint64_t id = raw->Id;  // the entry may be gone after Collect
    entries.push_back(std::move(entry));
    Resume(*raw);  // runs up to its first wait, as a started sequence does
    if (!ticking) Collect();
    return {id};
}

void RoutineRunner::Resume(RoutineRoot& entry) {
    auto* previous = executing;
    executing = &entry;
    // While this is above zero nothing is collected, so a routine that stops itself does not
    // destroy the frame it is running in.
    ++ticking;
    auto h = entry.Waiting;
    // Cleared before resuming, because the routine may store its next wait here before resume()
    // returns.
    entry.Waiting = nullptr;
    entry.Condition = {};
    h.resume();
    --ticking;
    executing = previous;
}

// A routine that stops itself runs on to its next suspension and is then destroyed. An unknown id
// has no effect.
void RoutineRunner::Stop(RoutineHandle handle) {
    for (auto& e : entries)
        if (e->Id == handle.Id) e->StopRequested = true;
    if (!ticking) Collect();
}

void RoutineRunner::StopAll() {
    for (auto& e : entries) e->StopRequested = true;
    if (!ticking) Collect();
}

bool RoutineRunner::IsRunning(RoutineHandle handle) const {
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
        return e->Id == handle.Id && !e->Finished && !e->StopRequested;
    });
}

size_t RoutineRunner::Count() const {
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                             [](const auto& e) { return !e->Finished && !e->StopRequested; }));
}

void RoutineRunner::Tick() {
    ++ticking;
    const size_t n = entries.size();  // routines started during this pass wait for the next frame
    for (size_t i = 0; i < n && i < entries.size(); ++i) {
        // Refers to the root, not the vector slot: a routine started during Resume may reallocate
        // `entries`.
        auto& e = *entries[i];
        if (e.Finished || e.StopRequested || !e.Waiting) continue;
        if (Satisfied(e.Condition)) Resume(e);
    }
    --ticking;
    if (!ticking) Collect();
}

void RoutineRunner::Collect() {
    std::vector<std::unique_ptr<RoutineRoot>> dead;
    for (auto& e : entries)
        if (e->Finished || e->StopRequested) dead.push_back(std::move(e));
    // The moved-out slots are null; dropping them before any frame is destroyed leaves a
    // consistent list for destructors that call back in.
    std::erase(entries, nullptr);
    // Destroying a frame may run destructors that stop or start other routines here.
    dead.clear();
}

}  // namespace Engine
