// The four singleton bases. Each keeps one static slot per type; a cached instance whose object
// has been destroyed (a scene change, say) counts as missing.
//   SingletonGame<T>       find a live T, else create "(singleton) <type>"; dies with its scene
//   Singleton<T>           the same, and a created object survives scene loads; a second T
//                          destroys its object when it wakes
//   SingletonGuarded<T>    find only, under a lock; logs an error when two or more exist
//   SingletonPersistent<T> find or create (named after the simple type name); kept across loads
#pragma once
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "services/framework/MonoBase.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace Tavri {

namespace detail {
std::string SimpleTypeName(const std::string& fullName);
std::string DemangledName(const char* mangled);

template <class T>
T* FindLive(int* count = nullptr) {
    auto* app = Engine::App::TryCurrent();
    if (!app) return nullptr;
    auto all = app->FindObjectsOfType<T>(true);
    if (count) *count = static_cast<int>(all.size());
    return all.empty() ? nullptr : all.front();
}
}  // namespace detail

template <class T>
class SingletonGame : public MonoBase {
public:
    static T* Instance() {
        if (!_instance) {
            if (T* found = detail::FindLive<T>()) {
                _instance = found;
            } else if (auto* app = Engine::App::TryCurrent()) {
                auto& go = app->ActiveScene().Spawn("(singleton) " + detail::DemangledName(typeid(T).name()));
                _instance = &go.template Add<T>();
            }
        }
        return _instance.Get();
    }
    static bool HasInstance() { return static_cast<bool>(_instance) || detail::FindLive<T>() != nullptr; }

private:
    static inline Engine::Ref<T> _instance;
};

template <class T>
class Singleton : public Engine::Component {
public:
    static T* Instance() {
        if (!_instance) {
            if (T* found = detail::FindLive<T>()) {
                _instance = found;
            } else if (auto* app = Engine::App::TryCurrent()) {
                auto& go = app->ActiveScene().Spawn("(singleton) " + detail::DemangledName(typeid(T).name()));
                _instance = &go.template Add<T>();
                app->DontDestroyOnLoad(go);
            }
        }
        return _instance.Get();
    }

protected:
    void Awake() override {
        auto* app = Engine::App::TryCurrent();
        if (!app) return;
        auto all = app->FindObjectsOfType<T>(true);
        if (all.size() < 2) return;
        // The one already in use stays first, so the newcomer is the one that goes.
        if (T* kept = _instance.Get()) {
            std::stable_partition(all.begin(), all.end(), [&](T* t) { return t == kept; });
        }
        app->Destroy(all[1]->gameObject());
    }

private:
    static inline Engine::Ref<T> _instance;
};

template <class T>
class SingletonGuarded : public Engine::Component {
public:
    static T* Instance() {
        std::lock_guard lock(_lock);
        if (!_instance) {
            int count = 0;
            T* found = detail::FindLive<T>(&count);
            _instance = found;  // cached even when none is found: a miss is looked up again next time
            if (count >= 2)
                Engine::Log::Error(
                    "[SingletonGuarded] Something went really wrong  - there should never be more than 1 "
                    "singleton! Reopening the scene might fix it.");
        }
        return _instance.Get();
    }
    static void ResetInstance() {
        std::lock_guard lock(_lock);
        _instance.Reset();
    }

private:
    static inline std::mutex _lock;
    static inline Engine::Ref<T> _instance;
};

template <class T>
class SingletonPersistent : public Engine::Component {
public:
    static T* Instance() {
        if (!m_Instance) {
            auto* app = Engine::App::TryCurrent();
            if (!app) return nullptr;
            T* found = detail::FindLive<T>();
            if (!found) {
                auto& go = app->ActiveScene().Spawn(
                    detail::SimpleTypeName(detail::DemangledName(typeid(T).name())));
                found = &go.template Add<T>();
            }
            app->DontDestroyOnLoad(found->GetGameObject());
            m_Instance = found;
        }
        return m_Instance.Get();
    }

private:
    static inline Engine::Ref<T> m_Instance;
};

}  // namespace Tavri
