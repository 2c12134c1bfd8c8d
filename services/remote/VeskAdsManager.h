// Advert mediation between the two networks: banner visibility per screen, one interstitial
// counter per moment with its reset from the configured value, and the weighted rotation of
// rewarded videos with fallback to the other network. Survives scene loads; counters and video
// budgets live for the process only.
#pragma once
#include "services/framework/Singletons.h"
#include "services/remote/VeskRespone.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace VeskGame {

class VeskAdsManager : public Tavri::Singleton<VeskAdsManager> {
public:
    // Scene defaults until the configuration arrives, then the configuration's own records.
    VeskGame::AdConfig AdConfig;
    std::vector<VeskInterAction> Inters;
    std::vector<VeskBannerAction> Banners;
    std::vector<VeskVideoMediation> Videos;  // priority order; `view` is spent
    std::function<void(int)> RewardCallback;
    std::function<void(int)> RewardFailedCallback;

    void Init();
    void OnServerInit();  // takes VeskExecute::GameConfig() over
    void ShowBanner(std::string_view action);
    void ShowInter(std::string_view action);
    bool IsVideoLoaded();
    void ShowRewardVideo(int id);
    void DestroyBanner();

    const std::vector<VeskInterAction>& InterCache() const { return _interCache; }
    const std::vector<VeskVideoMediation>& VideoCache() const { return _videoCache; }

private:
    std::vector<VeskInterAction> _interCache;
    std::vector<VeskVideoMediation> _videoCache;
};

}  // namespace VeskGame
