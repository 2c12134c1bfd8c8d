// The drawing of the single-player heads-up display (level "12/130", viruses left, seconds,
// pause button) and the on-screen left, right, down and rotate buttons. It reads HudManager's
// state and hears its changes; the buttons call the input handler's press and release handlers,
// which run their own repeats. In an online match the counters stand aside for the match panel.
#pragma once
#include "puzzle/PuzzleEvents.h"
#include "services/framework/MonoBase.h"

#include <cstdint>

namespace Engine {
class GameObject;
class Scene;
}  // namespace Engine

namespace Puzzle {
class HudManager;
class MainPlayInputHandler;
}  // namespace Puzzle

namespace PuzzleView {

class QzLabelValueIndicator;

class GameHud : public Tavri::MonoBase {
public:
    Puzzle::HudManager* Hud = nullptr;
    QzLabelValueIndicator* Level = nullptr;
    QzLabelValueIndicator* Virus = nullptr;
    QzLabelValueIndicator* Time = nullptr;
    Engine::GameObject* Counters = nullptr;  // hidden in an online match

    // The top bar's centre line and the pause button's place (UI units); other parts that add
    // buttons beside the HUD line up with these.
    static constexpr float TopBarY = 584.f, PauseX = 312.f;

    // Builds the HUD's canvas in the scene and a GameHud on the HUD manager's object.
    static GameHud& Build(Engine::Scene& scene, Puzzle::HudManager& hud, Puzzle::MainPlayInputHandler* input);

protected:
    void Awake() override;
    void Start() override;
    void Update(const Engine::FrameTime& t) override;

private:
    void bind();
    void refresh(bool immediate);
    Puzzle::ScopedSubscription<> labelsChanged;
    bool bound = false;
    int32_t shownTime = -1;
};

}  // namespace PuzzleView
