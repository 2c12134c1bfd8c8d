// The four singleton bases. Each keeps one slot per type in the running App's state; a cached
// instance whose object has been destroyed (a scene change, say) counts as missing.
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

// The cached instance of T in this run.
template <class T>
struct Slot {
    Engine::Ref<T> Instance;
    std::mutex Lock;  // SingletonGuarded only
};
template <class T>
Engine::Ref<T>& CachedIn(Engine::App& app) {
    return app.State<Slot<T>>().Instance;
}

// A live T, else a new "(singleton) <type>" in the active scene; kept across loads if asked.
template <class T>
T* FindOrCreate(bool keepAcrossLoads) {
    auto* app = Engine::App::TryCurrent();
    if (!app) return nullptr;
    auto& cached = CachedIn<T>(*app);
    if (!cached) {
        if (T* found = FindLive<T>()) {
            cached = found;
        } else {
            auto& go = app->ActiveScene().Spawn("(singleton) " + DemangledName(typeid(T).name()));
            cached = &go.template Add<T>();
            if (keepAcrossLoads) app->DontDestroyOnLoad(go);
        }
    }
    return cached.Get();
}
}  // namespace detail

template <class T>
class SingletonGame : public MonoBase {
public:
    static T* Instance() { return detail::FindOrCreate<T>(false); }
    static bool HasInstance() {
        auto* app = Engine::App::TryCurrent();
        return app && (static_cast<bool>(detail::CachedIn<T>(*app)) || detail::FindLive<T>() != nullptr);
    }
};

template <class T>
class Singleton : public Engine::Component {
public:
    static T* Instance() { return detail::FindOrCreate<T>(true); }

protected:
    void Awake() override {
        auto* app = Engine::App::TryCurrent();
        if (!app) return;
        auto all = app->FindObjectsOfType<T>(true);
        if (all.size() < 2) return;
        // The one already in use stays first, so the newcomer is the one that goes.
        if (T* kept = detail::CachedIn<T>(*app).Get()) {
            std::stable_partition(all.begin(), all.end(), [&](T* t) { return t == kept; });
        }
        app->Destroy(all[1]->gameObject());
    }
};

template <class T>
class SingletonGuarded : public Engine::Component {
public:
    static T* Instance() {
        auto* app = Engine::App::TryCurrent();
        if (!app) return nullptr;
        auto& slot = app->State<detail::Slot<T>>();
        std::lock_guard lock(slot.Lock);
        if (!slot.Instance) {
            int count = 0;
            T* found = detail::FindLive<T>(&count);
            slot.Instance = found;  // cached even when none is found: a miss is looked up again next time
            if (count >= 2)
                Engine::Log::Error(
                    "[SingletonGuarded] Something went really wrong  - there should never be more than 1 "
                    "singleton! Reopening the scene might fix it.");
        }
        return slot.Instance.Get();
    }
    static void ResetInstance() {
        auto* app = Engine::App::TryCurrent();
        if (!app) return;
        auto& slot = app->State<detail::Slot<T>>();
        std::lock_guard lock(slot.Lock);
        slot.Instance.Reset();
    }
};

template <class T>
class SingletonPersistent : public Engine::Component {
public:
    static T* Instance() {
        auto* app = Engine::App::TryCurrent();
        if (!app) return nullptr;
        auto& cached = detail::CachedIn<T>(*app);
        if (!cached) {
            T* found = detail::FindLive<T>();
            if (!found) {
                auto& go = app->ActiveScene().Spawn(
                    detail::SimpleTypeName(detail::DemangledName(typeid(T).name())));
                found = &go.template Add<T>();
            }
            app->DontDestroyOnLoad(found->GetGameObject());
            cached = found;
        }
        return cached.Get();
    }
};

}  // namespace Tavri
