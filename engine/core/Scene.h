// A named set of game objects. The app holds one active scene and one persistent scene whose
// objects survive scene loads.
#pragma once
#include "engine/core/GameObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class App;

struct SpawnOptions {
    Vec3 position;
    GameObject* parent = nullptr;
    bool active = true;
};

class Scene {
public:
    Scene(App& app, std::string name, bool persistent = false);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name; }
    bool IsPersistent() const { return persistent; }
    App& GetApp() const { return app; }

    // A new object at the root (or under options.parent) at a local position.
    GameObject& Spawn(std::string objectName, const SpawnOptions& options = {});
    // A root object by name, or a path from a root ("Canvas/Popup/Ok").
    GameObject* Find(std::string_view path) const;
    // The first object with this name anywhere in the scene, depth first.
    GameObject* FindDeep(std::string_view objectName) const;
    const std::vector<std::unique_ptr<GameObject>>& Roots() const { return roots; }

    template <class T>
    void GetAll(std::vector<T*>& out, bool includeInactive) const {
        for (auto& r : roots) r->GetAllInChildren<T>(out, includeInactive);
    }

private:
    friend class GameObject;
    friend class App;
    App& app;
    std::string name;
    bool persistent;
    std::vector<std::unique_ptr<GameObject>> roots;
};

}  // namespace Engine
