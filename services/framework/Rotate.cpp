/*
 * Keeps its own copy of the starting angles, steps z in a timed loop and writes all three back,
 * overwriting rotation set elsewhere.
 */
#include "services/framework/Rotate.h"

namespace Tavri {

void Rotate::Start() {
    trans = &GetTransform();
    rotation = trans->LocalEulerAngles;
}

void Rotate::OnEnable() { StartRoutine(Spin()); }

Engine::Routine Rotate::Spin() {
    for (;;) {
        co_await Engine::Wait(StepSeconds);
        if (!trans) continue;  // not started yet
        rotation.z -= speed;
        trans->LocalEulerAngles = {rotation.x, rotation.y, rotation.z};
    }
}

}  // namespace Tavri
