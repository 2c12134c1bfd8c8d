// Game objects: a name, an active flag, a place in the hierarchy, a transform and components.
// A parent owns its children; a scene owns its root objects.
#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace Engine {

class Scene;

// Position, scale and rotation (Euler angles in degrees; a 2D game turns about z) relative to
// the parent. World values are derived through the parent chain.
class Transform {
public:
    Vec3 LocalPosition;
    Vec3 LocalScale = Vec3::One();
    Vec3 LocalEulerAngles;

    Vec3 Position() const;  // world
    void SetPosition(Vec3 world);
    Vec3 LossyScale() const;
    float WorldRotationZ() const;

    GameObject& GetGameObject() const { return *owner; }
    Transform* Parent() const;

private:
    friend class GameObject;
    GameObject* owner = nullptr;
};

class GameObject : public Object {
public:
    explicit GameObject(std::string name);
    ~GameObject() override;

    std::string Name;
    int Layer = 0;
    std::string Tag;
    Transform transform;

    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool active);

    GameObject* Parent() const { return parent; }
    size_t ChildCount() const { return children.size(); }
    GameObject& Child(size_t i) const { return *children[i]; }
    const std::vector<std::unique_ptr<GameObject>>& Children() const { return children; }
    // Moves this object under `newParent` (nullptr: a root of its scene). The world position
    // is kept when `keepWorldPosition`.
    void SetParent(GameObject* newParent, bool keepWorldPosition = false);
    GameObject& CreateChild(std::string name);
    int SiblingIndex() const;
    void SetAsLastSibling();
    // Moves this object to that place among its siblings (clamped), so it draws after those before it.
    void SetSiblingIndex(int index);

    // A descendant by path of names ("Panel/Buttons/Play"); the first match at each step.
    GameObject* Find(std::string_view path) const;
    // The first descendant with this name, depth first.
    GameObject* FindDeep(std::string_view name) const;
    std::string Path() const;

    Scene* GetScene() const { return scene; }
    App& GetApp() const;
    bool IsPendingDestroy() const { return pendingDestroy; }

    template <class T, class... Args>
    T& Add(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        AddComponent(std::move(c));
        return ref;
    }
    template <class T>
    T* Get() const {
        for (auto& c : components)
            if (!c->pendingDestroy)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy) return nullptr;
        if (auto* t = Get<T>()) return t;
        for (auto& ch : children)
            if (auto* t = ch->GetInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetAllInChildren(std::vector<T*>& out, bool includeInactive = true) const {
        if (!includeInactive && !activeInHierarchy) return;
        for (auto& c : components)
            if (!c->pendingDestroy)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children) ch->GetAllInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

private:
    friend class App;
    friend class Scene;
    friend class Component;
    void AddComponent(std::unique_ptr<Component> c);
    void SetSceneRecursive(Scene* s);
    void UpdateActiveInHierarchy(bool parentActive);
    void MarkPendingDestroy();

    GameObject* parent = nullptr;
    Scene* scene = nullptr;
    std::vector<std::unique_ptr<GameObject>> children;
    std::vector<std::unique_ptr<Component>> components;
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool pendingDestroy = false;
};

template <class T>
T* Component::GetComponent() const {
    return owner ? owner->Get<T>() : nullptr;
}

}  // namespace Engine
