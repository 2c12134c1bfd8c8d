/*
 * Implements the enable switch, routines and type name of a component. SetEnabled shares
 * enableCalled with App, which keeps OnEnable and OnDisable paired whichever side delivers them.
 */
#include "engine/core/Component.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Engine {

Component::~Component() = default;

Transform& Component::GetTransform() const { return owner->transform; }
App& Component::GetApp() const { return owner->GetApp(); }

bool Component::IsActiveAndEnabled() const {
    return enabled && !pendingDestroy && owner && owner->ActiveInHierarchy();
}

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    // The flag is already stored, so Wake or ActivateComponents can deliver the OnEnable skipped
    // here.
    if (!owner || !awoken || !owner->ActiveInHierarchy()) return;
    if (value && !enableCalled) {
        enableCalled = true;
        OnEnable();
    } else if (!value && enableCalled) {
        enableCalled = false;
        OnDisable();
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    // A component that is not active cannot run sequences, as in any component engine.
    if (!owner || !owner->ActiveInHierarchy() || pendingDestroy || destroyed) return {};
    return routines.Start(std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) { routines.Stop(handle); }
void Component::StopAllRoutines() { routines.StopAll(); }

namespace {
Routine CallLater(float delay, std::function<void()> fn) {
    co_await Wait(delay);
    fn();
}
}  // namespace

RoutineHandle Component::Invoke(float delay, std::function<void()> fn) {
    // On an inactive object StartRoutine returns an empty handle and the call is dropped, not
    // postponed.
    return StartRoutine(CallLater(delay, std::move(fn)));
}

std::string Component::TypeName() const {
    // typeid on the dereferenced object gives the derived type, since the class is polymorphic.
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as the deleter; if it fails, the
    // mangled name is returned.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace Engine
