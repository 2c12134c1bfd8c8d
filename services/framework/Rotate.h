// Spins its object clockwise by `speed` degrees every 1/60 s of game time while enabled.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace Tavri {

class Rotate : public Engine::Component {
public:
    float speed = 0.f;
    Engine::Transform* trans = nullptr;
    Engine::Vec3 rotation;

    static constexpr float StepSeconds = 0.016666668f;

protected:
    void Start() override;
    void OnEnable() override;

private:
    Engine::Routine Spin();
};

}  // namespace Tavri
