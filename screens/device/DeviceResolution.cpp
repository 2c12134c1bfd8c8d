/*
 * Overwrites the local position and scale of listed objects when the current screen matches the
 * component's device family, and separately activates an object's direct children. Both Awake
 * methods share ApplyOverrides and apply nothing on other screens.
 */
#include "screens/device/DeviceResolution.h"

#include "engine/core/GameObject.h"
#include "screens/device/DeviceUtils.h"

namespace Screens {

void ApplyOverrides(const std::vector<IPhoneXPosition>& list) {
    for (const auto& entry : list) {
        Engine::GameObject* go = entry.Obj.Get();
        if (!go) continue;
        // Position and scale are tested separately, so an entry with position (0, 0, 0) and scale
        // 1.2 changes only the scale.
        if (!(entry.Position == Engine::Vec3{})) go->transform.LocalPosition = entry.Position;
        if (entry.Scale > 0.f) go->transform.LocalScale = {entry.Scale, entry.Scale, entry.Scale};
    }
}

void IPhoneXResolution::Awake() {
    MonoBase::Awake();
    if (!DeviceUtils::IsIphoneX() || XPosList.empty()) return;
    ApplyOverrides(XPosList);
}

void IPadResolution::Awake() {
    MonoBase::Awake();
    if (!DeviceUtils::IsIpad() || XPosList.empty()) return;
    ApplyOverrides(XPosList);
}

void NonMobileDisabler::Start() {
    Engine::GameObject& go = GetGameObject();
    for (size_t i = 0; i < go.ChildCount(); ++i) go.Child(i).SetActive(true);
}

}  // namespace Screens
