/*
 * Owns a scene's root objects, places new ones in the tree and finds existing ones by path or
 * name, passing over roots pending destruction.
 */
#include "engine/core/Scene.h"

#include "engine/core/App.h"

namespace Engine {

Scene::Scene(App& owner, std::string sceneName, bool isPersistent)
    : app(owner), name(std::move(sceneName)), persistent(isPersistent) {}

Scene::~Scene() {
    while (!roots.empty()) roots.pop_back();
}

GameObject& Scene::Spawn(std::string objectName, const SpawnOptions& options) {
    auto go = std::make_unique<GameObject>(std::move(objectName));
    GameObject& ref = *go;
    go->transform.LocalPosition = options.position;
    if (options.parent) {
        go->parent = options.parent;
        // The parent's scene wins over the one Spawn was called on, so the new object shares its
        // parent's scene.
        go->SetSceneRecursive(options.parent->scene);
        go->activeInHierarchy = options.parent->activeInHierarchy;
        options.parent->children.push_back(std::move(go));
    } else {
        go->scene = this;
        roots.push_back(std::move(go));
    }
    // Comes last because SetActive reaches the App through the scene set above.
    if (!options.active) ref.SetActive(false);
    return ref;
}

GameObject* Scene::Find(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (auto& r : roots) {
        if (r->pendingDestroy || r->Name != first) continue;
        if (slash == std::string_view::npos) return r.get();
        // Unlike the steps inside GameObject::Find, a failed remainder moves on to the next root
        // of the same name.
        if (auto* f = r->Find(path.substr(slash + 1))) return f;
    }
    return nullptr;
}

GameObject* Scene::FindDeep(std::string_view objectName) const {
    for (auto& r : roots)
        if (!r->pendingDestroy && r->Name == objectName) return r.get();
    for (auto& r : roots)
        if (!r->pendingDestroy)
            if (auto* f = r->FindDeep(objectName)) return f;
    return nullptr;
}

}  // namespace Engine
