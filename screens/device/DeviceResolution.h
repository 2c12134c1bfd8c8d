// Per-object layout overrides for the tall-phone and tablet screens, applied once when the
// component is created; a later change of screen size is not followed. NonMobileDisabler
// switches on every direct child of its object when it first runs.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "services/framework/MonoBase.h"

#include <vector>

namespace Engine {
class GameObject;
}

namespace Screens {

// One override: a position of (0, 0, 0) keeps the object's own; a scale of 0 or less keeps its own.
struct IPhoneXPosition {
    Engine::Ref<Engine::GameObject> Obj;
    Engine::Vec3 Position;
    float Scale = 0.f;
};

// Applies the entries in list order; an entry whose object is gone is skipped.
void ApplyOverrides(const std::vector<IPhoneXPosition>& list);

class IPhoneXResolution : public Tavri::MonoBase {
public:
    std::vector<IPhoneXPosition> XPosList;

protected:
    void Awake() override;
};

class IPadResolution : public Tavri::MonoBase {
public:
    std::vector<IPhoneXPosition> XPosList;

protected:
    void Awake() override;
};

class NonMobileDisabler : public Engine::Component {
protected:
    void Start() override;
};

}  // namespace Screens
