// Weak references to engine objects. A reference to an object that has been destroyed
// (a component of an unloaded scene, say) reads as empty, never as a dangling pointer.
#pragma once
#include <memory>

namespace Engine {

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { *alive = false; }

    bool IsAlive() const { return *alive; }
    const std::shared_ptr<bool>& AliveToken() const { return alive; }

private:
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : ptr(p), alive(p ? p->AliveToken() : nullptr) {}  // NOLINT: implicit by design

    T* Get() const { return (ptr && alive && *alive) ? ptr : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    void Reset() { ptr = nullptr; alive.reset(); }

private:
    T* ptr = nullptr;
    std::shared_ptr<bool> alive;
};

}  // namespace Engine
