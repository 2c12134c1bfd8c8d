// What a player sees of the advert networks on the desktop, in test mode: a banner strip at the
// bottom of every screen while a banner shows, an interstitial card with a close button, and a
// rewarded video that counts down with a skip button after two seconds. Drawn on the services
// overlay of the active scene; the banner comes back on each new scene while it is shown.
#pragma once
#include "services/remote/AdNetworks.h"

namespace Engine {
class App;
}

namespace Screens {

class AdStandIns : public VeskGame::AdPresenter {
public:
    static constexpr float SkipAfterSeconds = 2.f;

    explicit AdStandIns(Engine::App& app);
    ~AdStandIns() override;
    void SetBanner(bool visible) override;
    void ShowCard(const std::string& network, std::function<void()> closed) override;
    void ShowVideo(const std::string& network, int seconds, std::function<void(bool)> finished) override;

private:
    void drawBanner();
    Engine::App& app;
    int sceneHook = 0;
    bool bannerVisible = false;
};

}  // namespace Screens
