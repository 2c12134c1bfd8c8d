/*
 * Runs one scene load as a chain of routines: LoadScene shows the overlay and starts fadeIn, which
 * awaits load, which awaits fadeOut, which destroys the loader's object. The object is marked to
 * survive the scene change because the chain is still running when the new scene comes in. Overlay
 * and group are optional and held as references that are looked up again after each wait.
 */
#include "screens/flow/QzEasySceneLoader.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace QzLib {

void QzEasySceneLoader::LoadNext(const std::string& newSceneName) {
    if (auto* loader = Instance()) loader->LoadScene(newSceneName);
}

void QzEasySceneLoader::Awake() {
    MonoBase::Awake();
    GetApp().State<Slot>().Loader = this;
    if (auto* canvas = GetGameObject().GetInChildren<Engine::Canvas>(true)) {
        overlayCanvas = canvas;
        // The group is found and made transparent before the canvas is switched off, so the
        // overlay starts invisible when LoadScene switches it on.
        if (auto* group = canvas->GetGameObject().GetInChildren<Engine::CanvasGroup>(true)) {
            overlayCanvasGroup = group;
            group->Alpha = 0.f;
        }
        canvas->GetGameObject().SetActive(false);
    }
}

void QzEasySceneLoader::Start() {
    // Negative times count as zero, which the fades treat as a jump straight to the end value.
    if (FadeInTime < 0.f) FadeInTime = 0.f;
    if (FadeOutTime < 0.f) FadeOutTime = 0.f;
    GetApp().DontDestroyOnLoad(GetGameObject());
}

void QzEasySceneLoader::LoadScene(const std::string& sceneName) {
    // An empty name falls back to the SceneToLoad already set on the object.
    if (!sceneName.empty()) {
        if (!SceneToLoad.empty()) Engine::Log::Warning("Scene To Load already set. Resetting it in LoadScene.");
        SceneToLoad = sceneName;
    }
    if (SceneToLoad.empty()) {
        Engine::Log::Warning("No scene to load.  Set the SceneToLoad value or pass a string into LoadScene");
        return;
    }
    // The name is stored before this check, and load() reads it only after the fade, so a call
    // during the fade-in still changes the target.
    if (asynop || loadingStarted) return;
    loadStartTime = static_cast<float>(Engine::Time::GameTime());
    loadingStarted = true;
    if (auto* canvas = overlayCanvas.Get()) canvas->GetGameObject().SetActive(true);
    StartRoutine(fadeIn());
}

Engine::Routine QzEasySceneLoader::fadeIn() {
    if (auto* group = overlayCanvasGroup.Get()) {
        if (FadeInTime > 0.f) {
            float counter = 0.f;
            for (;;) {
                if (counter <= 1.f) {
                    if (auto* g = overlayCanvasGroup.Get()) g->Alpha = counter;
                } else {
                    if (auto* g = overlayCanvasGroup.Get()) g->Alpha = 1.f;
                    break;
                }
                // The counter is the share of the fade done: with 0.25 s and frames of 0.05 s it
                // grows by 0.2, so alpha takes about five frames to reach 1.
                counter += Engine::Time::DeltaTime() / FadeInTime;
                co_await Engine::NextFrame();
            }
        } else {
            group->Alpha = 1.f;
        }
        // Inside the group check, so without an overlay group there is neither fade nor preload
        // delay.
        float waited = 0.f;
        while (waited < PreloadDelay) {
            co_await Engine::NextFrame();
            waited += Engine::Time::DeltaTime();
        }
    }
    co_await load();
}

Engine::Routine QzEasySceneLoader::load() {
    asynop = GetApp().LoadSceneAsync(SceneToLoad);
    // An unknown scene gives an operation that is finished before it began: no operation.
    if (!asynop || (asynop->IsDone && asynop->Progress < 0.9f)) {
        asynop.reset();
        co_return;
    }
    asynop->AllowSceneActivation = false;
    while (asynop->Progress < 0.9f) co_await Engine::NextFrame();
    // Taken before the activation delay, so loadTime() leaves that delay out.
    loadStopTime = static_cast<float>(Engine::Time::GameTime());
    while (Engine::Time::GameTime() < static_cast<double>(loadStopTime + ActivateDelay)) co_await Engine::NextFrame();
    asynop->AllowSceneActivation = true;
    // From here loadProgress() gives -1 again, while isLoading() stays true through the fade-out.
    asynop.reset();
    co_await fadeOut();
}

Engine::Routine QzEasySceneLoader::fadeOut() {
    if (overlayCanvasGroup.Get() && FadeOutTime > 0.f) {
        float counter = 0.f;
        for (;;) {
            auto* g = overlayCanvasGroup.Get();
            if (!g) break;
            if (counter < 1.f) {
                g->Alpha = 1.f - counter;
            } else {
                g->Alpha = 0.f;
                break;
            }
            co_await Engine::NextFrame();
            counter += Engine::Time::DeltaTime() / FadeOutTime;
        }
    } else if (auto* g = overlayCanvasGroup.Get()) {
        g->Alpha = 0.f;
    }
    destroySoon();
}

void QzEasySceneLoader::destroySoon() { GetApp().Destroy(&GetGameObject(), 0.01f); }

}  // namespace QzLib
