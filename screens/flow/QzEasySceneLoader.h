// A faded, asynchronous scene load: fade an overlay in, load the next scene with activation held
// back, switch it in after a short delay, fade the overlay out and go. The loader survives the
// scene change it performs. The game's own screens load scenes directly; this is for scenes
// that want a fade.
#pragma once
#include "engine/core/App.h"
#include "engine/core/Ref.h"
#include "engine/render/Drawable.h"
#include "services/framework/MonoBase.h"

#include <memory>
#include <string>

namespace QzLib {

class QzEasySceneLoader : public Tavri::MonoBase {
public:
    std::string SceneToLoad;
    float PreloadDelay = 0.25f;
    float ActivateDelay = 0.25f;
    float FadeInTime = 0.25f;
    float FadeOutTime = 0.25f;

    static QzEasySceneLoader* Instance() { return Engine::RunStateOf<Slot>().Loader.Get(); }
    // Instance()->LoadScene(newSceneName); nothing without a live loader.
    static void LoadNext(const std::string& newSceneName);

    void LoadScene(const std::string& sceneName = {});

    bool isLoading() const { return loadingStarted; }
    // The load operation's progress 0..1, or -1 when there is none.
    float loadProgress() const { return asynop ? asynop->Progress : -1.f; }
    float loadTime() const { return loadStopTime - loadStartTime; }

    Engine::CanvasGroup* OverlayGroup() const { return overlayCanvasGroup.Get(); }
    Engine::Canvas* OverlayCanvas() const { return overlayCanvas.Get(); }

protected:
    void Awake() override;
    void Start() override;

private:
    Engine::Routine fadeIn();
    Engine::Routine load();
    Engine::Routine fadeOut();
    void destroySoon();

    struct Slot {
        Engine::Ref<QzEasySceneLoader> Loader;
    };
    std::shared_ptr<Engine::AsyncOperation> asynop;
    bool loadingStarted = false;
    float loadStartTime = 0.f;
    float loadStopTime = 0.f;
    Engine::Ref<Engine::CanvasGroup> overlayCanvasGroup;
    Engine::Ref<Engine::Canvas> overlayCanvas;
};

}  // namespace QzLib
