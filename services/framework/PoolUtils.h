// Shortcuts to the two named pools: "Pools" (effects and general items) and "Pool_Sound"
// (effect sources). A missing pool or item logs a warning and spawns nothing.
#pragma once
#include "engine/core/GameObject.h"
#include "engine/core/Pool.h"
#include "engine/core/Template.h"

#include <string_view>

namespace Tavri {

// All members are static and the class holds no state. What comes from Spawn goes back through
// Despawn, and what comes from SpawnSound goes back through DespawnSound, because each looks only
// in its own pool.
class PoolUtils {
public:
    // Must match the name the pool is registered under, since SpawnPool::Find is given this exact
    // text.
    static constexpr const char* POOL_KEY = "Pools";
    static constexpr const char* POOL_SOUND_KEY = "Pool_Sound";

    // Null when the pool is missing or gives no object, so test the result before use.
    static Engine::Transform* Spawn(std::string_view prefapName, Engine::Vec3 position, Engine::Vec3 rotation = {});
    static Engine::Transform* Spawn(const Engine::Template& prefab, Engine::Vec3 position, Engine::Vec3 rotation = {});
    template <class T>
    static T* Spawn(std::string_view prefapName, Engine::Vec3 position, Engine::Vec3 rotation = {}) {
        // T cannot be deduced from the arguments, so this call resolves to the plain overload and
        // does not recurse.
        auto* t = Spawn(prefapName, position, rotation);
        // If Get finds no T, the object has still been spawned and is not put back here.
        return t ? t->GetGameObject().Get<T>() : nullptr;
    }
    template <class T>
    static T* Spawn(const Engine::Template& prefab, Engine::Vec3 position, Engine::Vec3 rotation = {}) {
        auto* t = Spawn(prefab, position, rotation);
        return t ? t->GetGameObject().Get<T>() : nullptr;
    }
    static void Despawn(Engine::Transform* transform);
    static void Despawn(Engine::Transform* transform, float time);

    static Engine::Transform* SpawnSound(std::string_view prefapName, Engine::Vec3 position, Engine::Vec3 rotation = {});
    static Engine::Transform* SpawnSound(const Engine::Template& prefab, Engine::Vec3 position,
                                         Engine::Vec3 rotation = {});
    template <class T>
    static T* SpawnSound(std::string_view prefapName, Engine::Vec3 position, Engine::Vec3 rotation = {}) {
        auto* t = SpawnSound(prefapName, position, rotation);
        return t ? t->GetGameObject().Get<T>() : nullptr;
    }
    template <class T>
    static T* SpawnSound(const Engine::Template& prefab, Engine::Vec3 position, Engine::Vec3 rotation = {}) {
        auto* t = SpawnSound(prefab, position, rotation);
        return t ? t->GetGameObject().Get<T>() : nullptr;
    }
    static void DespawnSound(Engine::Transform* transform);
    static void DespawnSound(Engine::Transform* transform, float time);

private:
    // Shared by both families; only the key differs.
    static Engine::SpawnPool* Pool(const char* name);
};

}  // namespace Tavri
