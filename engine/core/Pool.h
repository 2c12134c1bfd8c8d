// Named pools of pre-made objects. A pool hands out inactive copies of its items and takes
// them back; a copy is never handed back twice, and a late "give back" for a copy that has
// since been handed out again is ignored.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Template.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class SpawnPool;

// Marks a copy made by a pool.
class PooledItem : public Component {
public:
    Ref<SpawnPool> Pool;
    std::string ItemName;
    uint64_t Generation = 0;  // bumped on every spawn
    bool Spawned = false;
};

class SpawnPool : public Component {
public:
    std::string PoolName;

    void AddItem(const Template& prefab, int preload = 0);
    bool HasItem(std::string_view itemName) const;
    GameObject* Spawn(std::string_view itemName, Vec3 position, Vec3 rotation = {}, GameObject* parent = nullptr);
    GameObject* Spawn(const Template& prefab, Vec3 position, Vec3 rotation = {}, GameObject* parent = nullptr);
    // Gives the object back: only an active copy of this pool is taken.
    bool Despawn(GameObject* object);
    void Despawn(GameObject* object, float delay);
    bool IsSpawned(const GameObject* object) const;
    int CountSpawned(std::string_view itemName) const;
    int CountAvailable(std::string_view itemName) const;

    // The live pool with this name, if any.
    static SpawnPool* Find(std::string_view name);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    struct Item {
        Template Prefab;
        std::vector<Ref<GameObject>> Copies;
    };
    GameObject* MakeCopy(Item& item);
    std::map<std::string, Item, std::less<>> items;
};

}  // namespace Engine
