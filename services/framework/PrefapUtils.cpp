/*
 * Instantiates registry templates under a readable name and can then place and scale the copy. The
 * longer LoadPrefab builds on the shorter one, so both return null for an unknown path.
 */
#include "services/framework/PrefapUtils.h"

#include "engine/core/App.h"

namespace Tavri {

// Empty segments never replace the last one found: "ui/shop//" gives "shop".
std::string PrefapUtils::LastSegment(std::string_view path) {
    std::string_view last;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) last = path.substr(start, end - start);
        start = end + 1;
    }
    return std::string(last);
}

Engine::GameObject* PrefapUtils::LoadPrefab(std::string_view path, bool setActive, Engine::GameObject* parent) {
    auto& app = Engine::App::Current();
    const Engine::Template* t = app.LoadResource(path);
    if (!t) return nullptr;
    // Renames a local copy, so the template held by the registry keeps its own name.
    Engine::Template named = *t;
    named.Name = LastSegment(path);
    auto& copy = app.Instantiate(named, parent, {}, setActive);
    return &copy;
}

Engine::GameObject* PrefapUtils::LoadPrefab(std::string_view path, bool setActive, Engine::GameObject* parent,
                                            float scale, Engine::Vec3 position) {
    auto* go = LoadPrefab(path, setActive, parent);
    if (!go) return nullptr;
    // Replaces the template's own scale with a uniform one.
    go->transform.LocalScale = {scale, scale, scale};
    go->transform.SetPosition(position);
    return go;
}

}  // namespace Tavri
