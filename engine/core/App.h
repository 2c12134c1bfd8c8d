// The app: clock, frame loop, scenes, destruction, templates, resources and global routines.
// It runs in real time with a frame-rate cap, or stepped with a fixed frame time (tests,
// headless runs). One frame: clock, before-frame hooks (input), Start of new components,
// Update, routines, LateUpdate, destruction, scene load, after-frame hooks (render).
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "engine/core/RunState.h"
#include "engine/core/Scene.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

using SceneSetup = std::function<void(Scene&)>;

// An asynchronous scene load. Progress reaches 0.9 when the scene is ready; it becomes active
// (progress 1, done) at the end of the first frame in which AllowSceneActivation is true.
struct AsyncOperation {
    std::string SceneName;
    float Progress = 0.f;
    bool AllowSceneActivation = true;
    bool IsDone = false;
};

struct RunOptions {
    float FixedDeltaTime = 0.f;  // > 0: stepped, as fast as the machine runs
    double MaxGameSeconds = 0.0; // > 0: stop after this much game time
    uint64_t MaxFrames = 0;      // > 0: stop after this many frames
};

enum class FramePhase { BeforeFrame, AfterFrame };

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The running App; asking with none running logs an error and stops the process.
    static App& Current();
    static App* TryCurrent();

    // Scenes
    void RegisterScene(std::string name, SceneSetup setup);
    bool HasScene(std::string_view name) const;
    // Replaces the active scene at the end of the frame; false (and an error line) if unknown.
    bool LoadScene(std::string_view name);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    Scene& ActiveScene() { return *active; }
    Scene& PersistentScene() { return *persistent; }
    void DontDestroyOnLoad(GameObject& object);
    Event<const std::string&> SceneLoaded;

    // Frames
    void Step(float realSeconds);
    void StepFrames(int frames, float dt);
    // Steps fixed frames until `gameSeconds` of game time (or real time under time scale 0) pass.
    void StepSeconds(double seconds, float dt);
    int Run(const RunOptions& options);
    Clock& GetClock() { return clock; }
    const Clock& GetClock() const { return clock; }
    void SetTargetFrameRate(int fps) { targetFrameRate = fps; }
    int TargetFrameRate() const { return targetFrameRate; }
    int AddFrameHook(FramePhase phase, std::function<void(const FrameTime&)> hook);
    void RemoveFrameHook(int id);

    void Quit() { quitRequested = true; }
    bool QuitRequested() const { return quitRequested; }

    // Objects
    void Destroy(GameObject* object);                 // at the end of the frame
    void Destroy(GameObject* object, float delay);    // after `delay` game seconds
    void Destroy(Component* component);
    void DestroyImmediate(GameObject* object);
    GameObject* Find(std::string_view path) const;    // active scene, then persistent
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        active->GetAll<T>(out, includeInactive);
        persistent->GetAll<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        auto all = FindObjectsOfType<T>(includeInactive);
        return all.empty() ? nullptr : all.front();
    }

    // Templates and resources
    void RegisterTemplate(Template t);
    const Template* FindTemplate(std::string_view name) const;
    // Builds a copy of the template under `parent` (nullptr: a root of the active scene).
    GameObject& Instantiate(const Template& t, GameObject* parent = nullptr, Vec3 localPosition = {},
                            bool active = true);
    void RegisterResource(std::string path, Template t);
    const Template* LoadResource(std::string_view path) const;

    // Routines and delayed calls that belong to no component; they survive scene loads.
    RoutineHandle StartRoutine(Routine routine) { return routines.Start(std::move(routine)); }
    RoutineHandle DelayedCall(float delay, std::function<void()> fn);
    RoutineRunner& Routines() { return routines; }

    // Components added while a scope lives wake when the outermost scope ends, so set-up code
    // can fill their fields first (scene set-up and Instantiate open one).
    class BuildScope {
    public:
        explicit BuildScope(App& app);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        App& app;
    };

    // Opens an http or https address in the system browser; anything else is refused with a
    // warning. The opener can be replaced (tests, platforms without a browser).
    static bool OpenURL(std::string_view url);
    static bool IsOpenableUrl(std::string_view url);
    static void SetUrlOpener(std::function<bool(const std::string&)> opener);

    size_t LiveComponentCount() const;

    // The run's state (context, save document, room, caches...): one instance per type, made on
    // first use, destroyed with this App after its scenes.
    RunState& Run() { return runState; }
    template <class T>
    T& State() { return runState.Get<T>(); }

private:
    friend class GameObject;
    friend class Component;
    void Register(Component* c);
    void Unregister(Component* c);
    void Wake(Component* c);
    void ActivateComponents(GameObject& go);
    void DeactivateComponents(GameObject& go);
    void DestroyNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    // OnDisable, routines stopped, OnDestroy, out of the registry: the one order a component ends in.
    void TearDown(Component* c);
    void RunDestroyCallbacks(GameObject& go);
    void FlushDestroyQueue();
    void FlushIfIdle();
    void PerformSceneLoad(const std::string& name);
    void EndBuild();
    void RunHooks(FramePhase phase);

    Clock clock;
    std::unique_ptr<Scene> persistent;
    std::unique_ptr<Scene> active;
    std::map<std::string, SceneSetup, std::less<>> sceneSetups;
    std::map<std::string, Template, std::less<>> templates;
    std::map<std::string, Template, std::less<>> resources;
    std::string pendingScene;
    std::shared_ptr<AsyncOperation> pendingAsync;
    std::vector<Component*> all;
    std::vector<Ref<Component>> pendingWake;
    std::vector<Ref<GameObject>> destroyQueue;
    std::vector<Ref<Component>> destroyComponentQueue;
    struct Hook {
        int Id;
        FramePhase Phase;
        std::function<void(const FrameTime&)> Fn;
    };
    std::vector<Hook> hooks;
    int lastHookId = 0;
    RoutineRunner routines;
    int buildDepth = 0;
    int dispatchDepth = 0;
    int targetFrameRate = 60;
    bool quitRequested = false;
    bool inFrame = false;
    App* previous = nullptr;
    RunState runState;
};

// The running App's instance of T, for code that has no App of its own at hand.
template <class T>
T& RunStateOf() {
    return App::Current().State<T>();
}

}  // namespace Engine
