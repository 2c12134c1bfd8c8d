// Copies of objects from the resource registry, named after the last segment of their path.
#pragma once
#include "engine/core/GameObject.h"

#include <string>
#include <string_view>

namespace Tavri {

class PrefapUtils {
public:
    static Engine::GameObject* LoadPrefab(std::string_view path, bool setActive, Engine::GameObject* parent);
    static Engine::GameObject* LoadPrefab(std::string_view path, bool setActive, Engine::GameObject* parent,
                                          float scale, Engine::Vec3 position);
    template <class T>
    static T* LoadPrefab(std::string_view path, bool setActive, Engine::GameObject* parent) {
        auto* go = LoadPrefab(path, setActive, parent);
        return go ? go->Get<T>() : nullptr;
    }
    // The last non-empty segment of a "/" path ("" when there is none).
    static std::string LastSegment(std::string_view path);
};

}  // namespace Tavri
