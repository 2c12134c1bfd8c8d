/*
 * Reuses objects instead of making new ones: spawning takes an inactive copy of the named item or
 * makes one, and despawning switches it off and parks it under the pool. The copy's own active
 * flag decides whether it is free. Each copy carries a mark with its pool and a generation number,
 * which lets a delayed despawn tell whether the copy has been handed out again.
 */
#include "engine/core/Pool.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"

#include <algorithm>

namespace Engine {
namespace {
// Holds plain pointers, so OnDestroy must take a pool out again.
std::vector<SpawnPool*>& Registry() {
    static std::vector<SpawnPool*> pools;
    return pools;
}
}  // namespace

void SpawnPool::Awake() { Registry().push_back(this); }

void SpawnPool::OnDestroy() { std::erase(Registry(), this); }

SpawnPool* SpawnPool::Find(std::string_view name) {
    for (auto* p : Registry())
        if (p->PoolName == name && !p->gameObject()->IsPendingDestroy()) return p;
    return nullptr;
}

// Adding a known name replaces the template but keeps the existing copies, and preload is a total:
// with 3 copies, a preload of 5 makes 2 more.
void SpawnPool::AddItem(const Template& prefab, int preload) {
    auto& item = items[prefab.Name];
    item.Prefab = prefab;
    while (static_cast<int>(item.Copies.size()) < preload) MakeCopy(item);
}

bool SpawnPool::HasItem(std::string_view itemName) const { return items.find(itemName) != items.end(); }

GameObject* SpawnPool::MakeCopy(Item& item) {
    GameObject& copy = GetApp().Instantiate(item.Prefab, gameObject(), {}, false);
    auto& mark = copy.Add<PooledItem>();
    mark.Pool = this;
    mark.ItemName = item.Prefab.Name;
    item.Copies.emplace_back(&copy);
    return &copy;
}

GameObject* SpawnPool::Spawn(std::string_view itemName, Vec3 position, Vec3 rotation, GameObject* parent) {
    auto it = items.find(itemName);
    if (it == items.end()) {
        Log::Warning("Pool '" + PoolName + "' has no item named " + std::string(itemName));
        return nullptr;
    }
    Item& item = it->second;
    // Copies are weak references, so ones destroyed elsewhere are dropped before the search.
    std::erase_if(item.Copies, [](const Ref<GameObject>& r) { return !r; });
    GameObject* copy = nullptr;
    for (auto& r : item.Copies)
        if (auto* go = r.Get(); go && !go->ActiveSelf()) {
            copy = go;
            break;
        }
    // The pool has no upper limit: it grows when no copy is free.
    if (!copy) copy = MakeCopy(item);
    auto* mark = copy->Get<PooledItem>();
    ++mark->Generation;
    mark->Spawned = true;
    // The order matters: SetPosition converts a world position using the new parent, and
    // activation comes last so components wake with their placement set. The rotation is local,
    // unlike the position.
    copy->SetParent(parent ? parent : gameObject());
    copy->transform.SetPosition(position);
    copy->transform.LocalEulerAngles = rotation;
    copy->SetActive(true);
    return copy;
}

GameObject* SpawnPool::Spawn(const Template& prefab, Vec3 position, Vec3 rotation, GameObject* parent) {
    // Items are matched by name alone, so a different template with a known name spawns the one
    // already stored.
    if (!HasItem(prefab.Name)) AddItem(prefab);
    return Spawn(prefab.Name, position, rotation, parent);
}

bool SpawnPool::Despawn(GameObject* object) {
    if (!object || !object->ActiveSelf()) return false;  // already back: never twice
    auto* mark = object->Get<PooledItem>();
    if (!mark || mark->Pool.Get() != this) {
        Log::Warning("Pool '" + PoolName + "' was asked to take back " + object->Name + ", which it did not make");
        return false;
    }
    mark->Spawned = false;
    // Switched off before the move, so changing parents does not alter its effective state again.
    object->SetActive(false);
    object->SetParent(gameObject());
    return true;
}

namespace {
Routine DespawnLater(float delay, Ref<SpawnPool> pool, Ref<GameObject> target, uint64_t generation) {
    co_await Wait(delay);
    auto* p = pool.Get();
    auto* go = target.Get();
    if (!p || !go) co_return;
    auto* mark = go->Get<PooledItem>();
    // If generation 4 is due back in 2 seconds but is returned and respawned as 5 after 1 second,
    // the numbers differ and the new use is left alone.
    if (mark && mark->Generation == generation) p->Despawn(go);
}
}  // namespace

void SpawnPool::Despawn(GameObject* object, float delay) {
    if (!object) return;
    auto* mark = object->Get<PooledItem>();
    if (!mark) return;
    // The pool's own runner: the sequence must outlive the copy being deactivated.
    StartRoutine(DespawnLater(delay, Ref<SpawnPool>(this), Ref<GameObject>(object), mark->Generation));
}

// Goes by the active flag, so a copy switched off by hand already counts as returned.
bool SpawnPool::IsSpawned(const GameObject* object) const {
    auto* mark = object ? object->Get<PooledItem>() : nullptr;
    return mark && mark->Pool.Get() == this && object->ActiveSelf();
}

int SpawnPool::CountSpawned(std::string_view itemName) const {
    auto it = items.find(itemName);
    if (it == items.end()) return 0;
    int n = 0;
    for (auto& r : it->second.Copies)
        if (auto* go = r.Get(); go && go->ActiveSelf()) ++n;
    return n;
}

int SpawnPool::CountAvailable(std::string_view itemName) const {
    auto it = items.find(itemName);
    if (it == items.end()) return 0;
    int n = 0;
    for (auto& r : it->second.Copies)
        if (auto* go = r.Get(); go && !go->ActiveSelf()) ++n;
    return n;
}

}  // namespace Engine
