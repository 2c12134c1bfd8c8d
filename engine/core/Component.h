// The base of every behaviour attached to a game object. The engine calls, in this order:
// Awake (once, when the object is first active), OnEnable (each time it becomes active and
// enabled), Start (once, before its first Update), Update and LateUpdate (each frame),
// OnDisable, OnDestroy. A component created during a frame gets Start and its first Update
// on the next frame.
#pragma once
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Engine {

class GameObject;
class Transform;
class App;
class Scene;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& GetGameObject() const { return *owner; }
    GameObject* gameObject() const { return owner; }
    Transform& GetTransform() const;
    App& GetApp() const;

    bool Enabled() const { return enabled; }
    void SetEnabled(bool value);
    // Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Timed sequences owned by this component: they end when it is destroyed or its object
    // is deactivated.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();
    RoutineRunner& Routines() { return routines; }

    // A call after `delay` seconds of game time (a routine under the hood).
    RoutineHandle Invoke(float delay, std::function<void()> fn);

    template <class T>
    T* GetComponent() const;

    // The type's name for logs and created singleton objects.
    virtual std::string TypeName() const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update(const FrameTime&) {}
    virtual void LateUpdate(const FrameTime&) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class App;
    GameObject* owner = nullptr;
    bool enabled = true;
    bool awoken = false;
    bool started = false;
    bool enableCalled = false;  // OnEnable delivered and no OnDisable since
    bool destroyed = false;
    bool pendingDestroy = false;
    size_t registryIndex = SIZE_MAX;
    RoutineRunner routines;
};

}  // namespace Engine
