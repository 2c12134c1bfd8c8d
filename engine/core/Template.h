// A template is a named factory that builds a fresh object; copying a template means calling it.
// Scenes, pools and the resource registry hand templates around by value.
#pragma once
#include <functional>
#include <string>

namespace Engine {

class GameObject;

struct Template {
    std::string Name;
    std::function<void(GameObject&)> Build;

    Template() = default;
    Template(std::string name, std::function<void(GameObject&)> build)
        : Name(std::move(name)), Build(std::move(build)) {}
    explicit operator bool() const { return static_cast<bool>(Build); }
};

}  // namespace Engine
