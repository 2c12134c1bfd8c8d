// The common base of the game's scene components: caches its own transform on wake and
// offers the 2D/3D contact hooks the physics layer calls.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace Engine {
class Collider2D;
}

namespace Tavri {

struct Collision2D {
    Engine::Collider2D* Collider = nullptr;
    Engine::Collider2D* OtherCollider = nullptr;
};

class MonoBase : public Engine::Component {
public:
    Engine::Transform* trans = nullptr;

protected:
    // Overrides call this first.
    void Awake() override { trans = &GetTransform(); }
    virtual void OnTriggerEnter2D(Engine::Collider2D*) {}
    virtual void OnTriggerExit2D(Engine::Collider2D*) {}
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnCollisionExit2D(const Collision2D&) {}
    virtual void OnCollisionEnter(const Collision2D&) {}
    virtual void OnTriggerEnter(Engine::Collider2D*) {}
};

}  // namespace Tavri
