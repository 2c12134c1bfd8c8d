/*
 * Runs the frame loop and manages the lifetime of scenes, objects and components. Step drives one
 * frame over the component registry `all`, whose slots are blanked rather than erased while loops
 * walk it and compacted near the frame's end. Destroy requests go into queues that are flushed at
 * a fixed point of the frame, or at once when no frame, callback or build is in progress.
 * Components registered inside a BuildScope wait in pendingWake until the outermost scope closes.
 * The constructor, the destructor and Step all switch currentApp, so apps can nest.
 */
#include "engine/core/App.h"

#include "engine/core/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace Engine {
namespace {
App* currentApp = nullptr;

// A function-local static shared by the whole process, not held per App. Returning a reference
// lets SetUrlOpener assign over it.
std::function<bool(const std::string&)>& UrlOpener() {
    static std::function<bool(const std::string&)> opener = [](const std::string& url) {
        // No shell: the address is one argument of xdg-open and cannot become a command.
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
        // posix_spawnp returns an error number instead of setting errno, hence the test against 0.
        // Success means only that xdg-open started, not that a page opened.
        if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
            Log::Warning("Could not start the system browser for " + url);
            return false;
        }
        // Reap it in the background so no zombie is left.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
        return true;
    };
    return opener;
}
}  // namespace

App::App() : previous(currentApp) {
    persistent = std::make_unique<Scene>(*this, "DontDestroyOnLoad", true);
    active = std::make_unique<Scene>(*this, "", false);
    currentApp = this;
}

App::~App() {
    // OnDisable and OnDestroy may call App::Current(), so this app is made current for the
    // teardown. The run state is cleared after both scenes, which keeps it reachable from those
    // callbacks. At the end the pointer goes to `previous` if this app was the current one,
    // otherwise back to the app that was.
    auto* saved = currentApp;
    currentApp = this;
    routines.StopAll();
    // Scene objects first, then the survivors, with their OnDisable/OnDestroy.
    for (Scene* s : {active.get(), persistent.get()})
        while (!s->roots.empty()) DestroyNow(s->roots.back().get());
    active.reset();
    persistent.reset();
    runState.Clear();
    currentApp = saved == this ? previous : saved;
}

App& App::Current() {
    // A programmer error, but one that must not read through a null pointer in an optimised build.
    if (!currentApp) {
        Log::Error("No app is running: the run's state is out of reach");
        std::abort();
    }
    return *currentApp;
}
App* App::TryCurrent() { return currentApp; }

// ---- scenes ---------------------------------------------------------------------------------

void App::RegisterScene(std::string name, SceneSetup setup) { sceneSetups[std::move(name)] = std::move(setup); }

bool App::HasScene(std::string_view name) const { return sceneSetups.find(name) != sceneSetups.end(); }

bool App::LoadScene(std::string_view name) {
    if (!HasScene(name)) {
        Log::Error("Scene '" + std::string(name) + "' is not registered");
        return false;
    }
    pendingScene = std::string(name);
    // The latest request wins: this drops a waiting async load, and LoadSceneAsync clears
    // pendingScene in turn, so at most one load is pending.
    pendingAsync.reset();
    // Outside a frame the scene is replaced before LoadScene returns. Inside one, Step does it
    // after the update loops, so a component is not freed while its own Update is calling this.
    if (!inFrame) PerformSceneLoad(pendingScene), pendingScene.clear();
    return true;
}

std::shared_ptr<AsyncOperation> App::LoadSceneAsync(std::string_view name) {
    auto op = std::make_shared<AsyncOperation>();
    op->SceneName = std::string(name);
    if (!HasScene(name)) {
        Log::Error("Scene '" + std::string(name) + "' is not registered");
        // Marked done although nothing loads, so code waiting on IsDone does not wait forever.
        // Progress stays 0.
        op->IsDone = true;
        return op;
    }
    pendingScene.clear();
    pendingAsync = op;
    return op;
}

void App::DontDestroyOnLoad(GameObject& object) {
    // Scene lists hold only roots, so a nested object takes its whole hierarchy along, from the
    // topmost parent down.
    GameObject* root = &object;
    while (root->parent) root = root->parent;
    if (root->scene == persistent.get()) return;
    auto& list = root->scene->roots;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == root; });
    if (it == list.end()) return;
    auto owned = std::move(*it);
    list.erase(it);
    owned->SetSceneRecursive(persistent.get());
    persistent->roots.push_back(std::move(owned));
}

void App::PerformSceneLoad(const std::string& name) {
    auto it = sceneSetups.find(name);
    if (it == sceneSetups.end()) return;
    while (!active->roots.empty()) DestroyNow(active->roots.back().get());
    active = std::make_unique<Scene>(*this, name, false);
    {
        // Closing this scope wakes what the set-up created, so when no outer build is open,
        // SceneLoaded listeners find components already awake. Their Start still waits for a Step.
        BuildScope scope(*this);
        it->second(*active);
    }
    SceneLoaded.Raise(name);
}

// ---- frames ---------------------------------------------------------------------------------

int App::AddFrameHook(FramePhase phase, std::function<void(const FrameTime&)> hook) {
    hooks.push_back({++lastHookId, phase, std::move(hook)});
    return lastHookId;
}

// Only blanks the function. RunHooks erases the entry after its loop, so a hook can remove itself
// or another without shifting the indices being walked.
void App::RemoveFrameHook(int id) {
    for (auto& h : hooks)
        if (h.Id == id) h.Fn = nullptr;
}

void App::RunHooks(FramePhase phase) {
    const size_t n = hooks.size();
    for (size_t i = 0; i < n; ++i)
        if (hooks[i].Phase == phase && hooks[i].Fn) {
            // Copied because the hook may add hooks, which can reallocate the vector, or remove
            // itself, which would clear the function while it runs.
            auto fn = hooks[i].Fn;
            fn(clock.Now());
        }
    std::erase_if(hooks, [](const Hook& h) { return !h.Fn; });
}

void App::Step(float realSeconds) {
    App* saved = currentApp;
    currentApp = this;
    inFrame = true;
    clock.Advance(realSeconds);
    const FrameTime& ft = clock.Now();
    RunHooks(FramePhase::BeforeFrame);

    // Start: every woken, enabled component that has not started, including ones made here.
    for (size_t i = 0; i < all.size(); ++i) {
        // The bound is read anew on each pass, so a component created by another's Start is
        // started in this same loop. A slot is null if its component was torn down earlier in the
        // frame.
        Component* c = all[i];
        if (c && !c->started && c->awoken && c->IsActiveAndEnabled()) {
            c->started = true;
            c->Start();
        }
    }
    // Components made from here on wait for the next frame.
    const size_t n = all.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = all[i];
        if (c && c->started && c->IsActiveAndEnabled()) c->Update(ft);
    }
    routines.Tick();
    for (size_t i = 0; i < n; ++i) {
        Component* c = all[i];
        // Enabled is not checked here: disabling a component alone does not pause its routines in
        // this loop, whereas deactivating its object stops them through DeactivateComponents.
        if (c && !c->routines.Empty() && !c->pendingDestroy) c->routines.Tick();
    }
    for (size_t i = 0; i < n; ++i) {
        Component* c = all[i];
        if (c && c->started && c->IsActiveAndEnabled()) c->LateUpdate(ft);
    }
    FlushDestroyQueue();

    if (pendingAsync) {
        auto op = pendingAsync;
        op->Progress = std::max(op->Progress, 0.9f);
        if (op->AllowSceneActivation) {
            // Cleared before the load, so a request made by the scene's set-up or a SceneLoaded
            // listener is kept for the next frame. The local `op` keeps the operation alive
            // meanwhile. Until activation is allowed, it stays pending at 0.9.
            pendingAsync.reset();
            PerformSceneLoad(op->SceneName);
            op->Progress = 1.f;
            op->IsDone = true;
        }
    } else if (!pendingScene.empty()) {
        std::string name;
        std::swap(name, pendingScene);
        PerformSceneLoad(name);
    }
    // Compact the registry, keeping creation order.
    size_t w = 0;
    for (size_t r = 0; r < all.size(); ++r)
        if (all[r]) {
            // Unregister finds a component by this index, so it must move with the slot. With
            // slots A, null, B, component B goes from index 2 to 1.
            all[r]->registryIndex = w;
            all[w++] = all[r];
        }
    all.resize(w);
    // Cleared before the after-frame hooks, so a LoadScene or Destroy called from one takes effect
    // immediately instead of waiting for another frame.
    inFrame = false;
    RunHooks(FramePhase::AfterFrame);
    currentApp = saved;
}

void App::StepFrames(int frames, float dt) {
    for (int i = 0; i < frames && !quitRequested; ++i) Step(dt);
}

void App::StepSeconds(double seconds, float dt) {
    const double gameEnd = clock.Now().GameTime + seconds;
    const double realEnd = clock.Now().RealTime + seconds;
    while (!quitRequested) {
        const auto& t = clock.Now();
        // The small tolerance absorbs rounding in the summed frame times. Starting at 10 with
        // `seconds` at 1, stepping ends once game time reaches about 11, rather than running an
        // extra frame for a tiny shortfall.
        if (t.GameTime + 1e-6 >= gameEnd) break;
        if (clock.TimeScale() == 0.f && t.RealTime + 1e-6 >= realEnd) break;
        Step(dt);
    }
}

int App::Run(const RunOptions& options) {
    using namespace std::chrono;
    auto last = steady_clock::now();
    uint64_t frames = 0;
    while (!quitRequested) {
        if (options.MaxFrames && frames >= options.MaxFrames) break;
        // Limits are tested between frames, so the last frame may overshoot. With MaxGameSeconds
        // at 5, the real-time bound on the next check is 5 * 10 + 10 = 60 seconds.
        if (options.MaxGameSeconds > 0 && clock.Now().GameTime + 1e-6 >= options.MaxGameSeconds) break;
        // A paused game still ends a bounded run: real time bounds it too.
        if (options.MaxGameSeconds > 0 && clock.Now().RealTime >= options.MaxGameSeconds * 10 + 10) break;
        if (options.FixedDeltaTime > 0.f) {
            Step(options.FixedDeltaTime);
        } else {
            const auto frameStart = steady_clock::now();
            // Measured from one frame start to the next, so time slept under the cap counts
            // towards the following frame. The first value is close to zero.
            const float dt = duration<float>(frameStart - last).count();
            last = frameStart;
            Step(dt);
            if (targetFrameRate > 0) {
                const auto budget = duration_cast<steady_clock::duration>(duration<double>(1.0 / targetFrameRate));
                const auto spent = steady_clock::now() - frameStart;
                // At 60 frames per second the budget is about 16.7 ms, so a frame that took 5 ms
                // sleeps for about 11.7. A late frame does not sleep, and a target of 0 or less
                // turns the cap off.
                if (spent < budget) std::this_thread::sleep_for(budget - spent);
            }
        }
        ++frames;
    }
    return 0;
}

// ---- components -----------------------------------------------------------------------------

void App::Register(Component* c) {
    c->registryIndex = all.size();
    all.push_back(c);
    if (buildDepth > 0) pendingWake.emplace_back(c);
    else Wake(c);
}

void App::Unregister(Component* c) {
    // The slot is blanked, not erased, because Step may be looping over the registry by index.
    // Setting the index to SIZE_MAX makes a repeated call harmless.
    if (c->registryIndex < all.size() && all[c->registryIndex] == c) all[c->registryIndex] = nullptr;
    c->registryIndex = SIZE_MAX;
}

void App::Wake(Component* c) {
    // A component on an inactive object stays unawoken here; ActivateComponents wakes it later.
    if (c->awoken || c->pendingDestroy || !c->owner->ActiveInHierarchy()) return;
    ++dispatchDepth;  // a destroy asked for inside these callbacks waits until they return
    c->awoken = true;
    c->Awake();
    // Checked again because Awake may have disabled the component, deactivated its object or asked
    // for its destruction. enableCalled guards against a second OnEnable if Awake already
    // triggered one.
    if (c->enabled && !c->enableCalled && !c->pendingDestroy && c->owner->ActiveInHierarchy()) {
        c->enableCalled = true;
        c->OnEnable();
    }
    --dispatchDepth;
    FlushIfIdle();
}

void App::FlushIfIdle() {
    if (!inFrame && dispatchDepth == 0 && buildDepth == 0) FlushDestroyQueue();
}

void App::ActivateComponents(GameObject& go) {
    ++dispatchDepth;
    for (size_t i = 0; i < go.components.size(); ++i) {
        Component* c = go.components[i].get();
        if (c->pendingDestroy) continue;
        if (!c->awoken) {
            if (buildDepth == 0) Wake(c);  // inside a build its wake is already queued
            continue;
        }
        if (c->enabled && !c->enableCalled) {
            c->enableCalled = true;
            c->OnEnable();
        }
    }
    --dispatchDepth;
}

void App::DeactivateComponents(GameObject& go) {
    ++dispatchDepth;
    for (size_t i = 0; i < go.components.size(); ++i) {
        Component* c = go.components[i].get();
        if (c->enableCalled) {
            c->enableCalled = false;
            c->OnDisable();
        }
        c->routines.StopAll();  // sequences end with their object's activity
    }
    --dispatchDepth;
}

App::BuildScope::BuildScope(App& a) : app(a) { ++app.buildDepth; }
App::BuildScope::~BuildScope() {
    if (--app.buildDepth == 0) app.EndBuild();
}

void App::EndBuild() {
    std::vector<Ref<Component>> batch;
    // Swapped out first, since an Awake may open its own BuildScope and queue more components
    // while this batch is being walked.
    batch.swap(pendingWake);
    for (auto& r : batch)
        if (Component* c = r.Get()) Wake(c);
    FlushIfIdle();
}

size_t App::LiveComponentCount() const {
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](Component* c) { return c != nullptr; }));
}

// ---- destruction ----------------------------------------------------------------------------

void App::Destroy(GameObject* object) {
    if (!object || object->pendingDestroy) return;
    object->MarkPendingDestroy();
    destroyQueue.emplace_back(object);
    FlushIfIdle();
}

namespace {
// Holds a Ref rather than a pointer because the object may be destroyed during the wait; the call
// then does nothing.
Routine DestroyLater(float delay, Ref<GameObject> target) {
    co_await Wait(delay);
    if (auto* go = target.Get()) go->GetApp().Destroy(go);
}
}  // namespace

void App::Destroy(GameObject* object, float delay) {
    if (!object) return;
    routines.Start(DestroyLater(delay, Ref<GameObject>(object)));
}

void App::Destroy(Component* component) {
    if (!component || component->pendingDestroy) return;
    component->pendingDestroy = true;
    destroyComponentQueue.emplace_back(component);
    FlushIfIdle();
}

void App::DestroyImmediate(GameObject* object) {
    if (!object) return;
    DestroyNow(object);
}

void App::FlushDestroyQueue() {
    // Callbacks may destroy more; keep going until nothing is queued.
    while (!destroyQueue.empty() || !destroyComponentQueue.empty()) {
        std::vector<Ref<Component>> comps;
        // The queues are emptied into locals because callbacks can append to the members during
        // the loop. Entries whose target is already gone are skipped by the null check.
        comps.swap(destroyComponentQueue);
        for (auto& r : comps)
            if (Component* c = r.Get()) DestroyComponentNow(c);
        std::vector<Ref<GameObject>> objs;
        objs.swap(destroyQueue);
        for (auto& r : objs)
            if (GameObject* go = r.Get()) DestroyNow(go);
    }
}

void App::RunDestroyCallbacks(GameObject& go) {
    go.pendingDestroy = true;
    for (size_t i = 0; i < go.components.size(); ++i) {
        Component* c = go.components[i].get();
        if (c->destroyed) continue;
        c->pendingDestroy = true;
        TearDown(c);
    }
    // Callbacks run parent first, then children, while the whole hierarchy is still in memory.
    // DestroyNow frees it only afterwards.
    for (size_t i = 0; i < go.children.size(); ++i) RunDestroyCallbacks(*go.children[i]);
}

void App::DestroyNow(GameObject* go) {
    ++dispatchDepth;
    RunDestroyCallbacks(*go);
    --dispatchDepth;
    // Looked up after the callbacks, which may have changed the lists. The object leaves its list
    // before it is freed.
    auto& list = go->parent ? go->parent->children : go->scene->roots;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == go; });
    if (it == list.end()) return;
    auto owned = std::move(*it);
    list.erase(it);
    owned.reset();
    FlushIfIdle();
}

void App::TearDown(Component* c) {
    if (c->enableCalled) {
        c->enableCalled = false;
        c->OnDisable();
    }
    c->routines.StopAll();
    // OnDestroy pairs with Awake: a component that was never woken gets neither.
    if (c->awoken) c->OnDestroy();
    c->destroyed = true;
    Unregister(c);
}

void App::DestroyComponentNow(Component* c) {
    if (c->destroyed) return;
    TearDown(c);
    auto& list = c->owner->components;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
    if (it != list.end()) list.erase(it);
}

GameObject* App::Find(std::string_view path) const {
    if (auto* f = active->Find(path)) return f;
    return persistent->Find(path);
}

// ---- templates, resources, calls ------------------------------------------------------------

void App::RegisterTemplate(Template t) {
    std::string name = t.Name;
    templates[std::move(name)] = std::move(t);
}

const Template* App::FindTemplate(std::string_view name) const {
    auto it = templates.find(name);
    return it == templates.end() ? nullptr : &it->second;
}

GameObject& App::Instantiate(const Template& t, GameObject* parent, Vec3 localPosition, bool activeState) {
    BuildScope scope(*this);
    Scene& s = parent ? *parent->GetScene() : *active;
    GameObject& go = s.Spawn(t.Name, {.position = localPosition, .parent = parent});
    if (t.Build) t.Build(go);
    // Done while the build scope is open, so an inactive copy is not woken when it closes; its
    // components get Awake on first activation.
    if (!activeState) go.SetActive(false);
    return go;
}

void App::RegisterResource(std::string path, Template t) { resources[std::move(path)] = std::move(t); }

const Template* App::LoadResource(std::string_view path) const {
    auto it = resources.find(path);
    return it == resources.end() ? nullptr : &it->second;
}

RoutineHandle App::DelayedCall(float delay, std::function<void()> fn) {
    // The callable is a coroutine parameter, so it is stored in the coroutine frame. A capturing
    // lambda coroutine would keep it in the closure, which would be gone before the delay ends.
    struct L {
        static Routine Call(float d, std::function<void()> f) {
            co_await Wait(d);
            f();
        }
    };
    return routines.Start(L::Call(delay, std::move(fn)));
}

// ---- addresses ------------------------------------------------------------------------------

bool App::IsOpenableUrl(std::string_view url) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return out;
    };
    std::string_view rest;
    if (lower(url.substr(0, 7)) == "http://") rest = url.substr(7);
    else if (lower(url.substr(0, 8)) == "https://") rest = url.substr(8);
    else return false;
    if (rest.empty() || rest.front() == '/') return false;  // needs a host
    // The unsigned type matters: with a signed char, bytes above 0x7f would be negative and be
    // rejected as control characters.
    for (unsigned char ch : url)
        if (ch <= 0x20 || ch == 0x7f) return false;  // spaces and control characters
    return true;
}

bool App::OpenURL(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("Refused to open an address that is not http or https: " + std::string(url));
        return false;
    }
    return UrlOpener()(std::string(url));
}

// Replaces the opener for every App in the process. It must be callable, since OpenURL invokes it
// without a check and an empty std::function throws.
void App::SetUrlOpener(std::function<bool(const std::string&)> opener) { UrlOpener() = std::move(opener); }

}  // namespace Engine
