/*
 * Takes objects out of two named pools and puts them back, handing callers a transform instead of
 * the pool's game object. Each call looks its pool up by name through Pool, which is the one place
 * that warns when it is missing, and then forwards to that pool. Nothing is cached between calls.
 */
#include "services/framework/PoolUtils.h"

#include "engine/core/Log.h"

namespace Tavri {

// Callers must test the result, because a missing pool gives a warning and null.
Engine::SpawnPool* PoolUtils::Pool(const char* name) {
    auto* pool = Engine::SpawnPool::Find(name);
    if (!pool) Engine::Log::Warning(std::string("No pool named ") + name);
    return pool;
}

namespace {
// Tests for null first, since taking the address of a member through a null object is undefined
// behaviour.
Engine::Transform* TransformOf(Engine::GameObject* go) { return go ? &go->transform : nullptr; }
}  // namespace

Engine::Transform* PoolUtils::Spawn(std::string_view prefapName, Engine::Vec3 position, Engine::Vec3 rotation) {
    auto* pool = Pool(POOL_KEY);
    return pool ? TransformOf(pool->Spawn(prefapName, position, rotation)) : nullptr;
}
Engine::Transform* PoolUtils::Spawn(const Engine::Template& prefab, Engine::Vec3 position, Engine::Vec3 rotation) {
    auto* pool = Pool(POOL_KEY);
    return pool ? TransformOf(pool->Spawn(prefab, position, rotation)) : nullptr;
}
void PoolUtils::Despawn(Engine::Transform* transform) {
    // The pool is looked up before the transform is tested, so a missing pool warns even for a
    // null transform. A null transform is otherwise ignored.
    if (auto* pool = Pool(POOL_KEY); pool && transform) pool->Despawn(&transform->GetGameObject());
}
void PoolUtils::Despawn(Engine::Transform* transform, float time) {
    if (auto* pool = Pool(POOL_KEY); pool && transform) pool->Despawn(&transform->GetGameObject(), time);
}

Engine::Transform* PoolUtils::SpawnSound(std::string_view prefapName, Engine::Vec3 position, Engine::Vec3 rotation) {
    auto* pool = Pool(POOL_SOUND_KEY);
    return pool ? TransformOf(pool->Spawn(prefapName, position, rotation)) : nullptr;
}
Engine::Transform* PoolUtils::SpawnSound(const Engine::Template& prefab, Engine::Vec3 position,
                                         Engine::Vec3 rotation) {
    auto* pool = Pool(POOL_SOUND_KEY);
    return pool ? TransformOf(pool->Spawn(prefab, position, rotation)) : nullptr;
}
void PoolUtils::DespawnSound(Engine::Transform* transform) {
    if (auto* pool = Pool(POOL_SOUND_KEY); pool && transform) pool->Despawn(&transform->GetGameObject());
}
void PoolUtils::DespawnSound(Engine::Transform* transform, float time) {
    if (auto* pool = Pool(POOL_SOUND_KEY); pool && transform) pool->Despawn(&transform->GetGameObject(), time);
}

}  // namespace Tavri
