// The first scene's screen: loads the saved document, runs the first-run set-up, starts the
// menu music, then fills its bar one hundredth per tick (about 2.5 s at 40 frames per second)
// and goes on to the menu.
#pragma once
#include "engine/core/Ref.h"
#include "services/framework/MonoBase.h"

namespace Engine {
class Label;
class UiImage;
}  // namespace Engine

namespace Screens {

class LoadingScreen : public Tavri::MonoBase {
public:
    static constexpr int FrameRate = 40;
    // The identity stored when P is 1 (a development setting).
    static constexpr const char* TestFbId = "100000000000001";
    static constexpr const char* TestUsername = "Test Player";

    bool IsTest = false;  // development: delete every preference key first
    Engine::Ref<Engine::Label> TxtLoading;
    Engine::Ref<Engine::UiImage> LoadingBar;
    float _loadingValue = 0.f;
    int P = 0;  // development: 1 stores a fixed test identity

    // "LOADING " + the value in percent, rounded.
    static std::string Caption(float value);

protected:
    void Awake() override;
    void Start() override;

private:
    Engine::Routine tick();
};

}  // namespace Screens
