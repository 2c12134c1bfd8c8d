/*
 * Decides when an advert is due and which network shows it. Inters and Videos are working lists
 * whose counts run down as adverts are requested, while _interCache and _videoCache keep the full
 * counts for refilling them. Init fills the caches from the scene's defaults, and OnServerInit
 * replaces both lists and caches with the fetched configuration. Interstitials and videos use the
 * other network when the preferred one has nothing ready.
 */
#include "services/remote/VeskAdsManager.h"

#include "engine/core/Log.h"
#include "services/remote/AdNetworks.h"
#include "services/remote/VeskExecute.h"

#include <algorithm>

namespace VeskGame {

void VeskAdsManager::Init() {
    _interCache.assign(Inters.begin(), Inters.end());
    _videoCache.assign(Videos.begin(), Videos.end());
    AdmobManager::Instance()->InitAds();
    VidnetAdsManager::Instance()->InitAds();
}

// A list absent from the configuration becomes empty; the scene's defaults are not kept. Only
// Videos is sorted, since the cache is searched by network name, and equal priorities keep their
// given order.
void VeskAdsManager::OnServerInit() {
    const auto& config = VeskExecute::GameConfig();
    _interCache = config.Inters.value_or(std::vector<VeskInterAction>{});
    _videoCache = config.Videos.value_or(std::vector<VeskVideoMediation>{});
    AdConfig = config.AdConfig;
    Inters = _interCache;
    Banners = config.Banners.value_or(std::vector<VeskBannerAction>{});
    Videos = _videoCache;
    std::stable_sort(Videos.begin(), Videos.end(),
                     [](const VeskVideoMediation& a, const VeskVideoMediation& b) { return a.priority < b.priority; });
}

// With BannerShow off the banner is left as it is; an empty or unlisted action, or one with show
// off, hides it.
void VeskAdsManager::ShowBanner(std::string_view action) {
    if (!AdConfig.BannerShow) return;
    auto* admob = AdmobManager::Instance();
    if (!admob) return;
    auto it = std::find_if(Banners.begin(), Banners.end(), [&](const VeskBannerAction& b) { return b.action == action; });
    if (action.empty() || it == Banners.end() || !it->show)
        admob->HideBanner();
    else
        admob->ShowBanner();
}

void VeskAdsManager::ShowInter(std::string_view action) {
    if (!AdConfig.InterShow) return;
    auto it = std::find_if(Inters.begin(), Inters.end(), [&](const VeskInterAction& i) { return i.action == action; });
    if (it == Inters.end() || it->count == -1) return;
    // With a count of 3, two calls only count down and the third goes on to show the advert and
    // refill to 3. A count of 1 or 0 gets here on each call.
    if (--it->count > 0) return;

    auto* admob = AdmobManager::Instance();
    auto* vidnet = VidnetAdsManager::Instance();
    if (admob && admob->interstitial.Exists && admob->IsInterLoaded())
        admob->InterShow();
    else if (vidnet && vidnet->IsLoaded())
        vidnet->ShowInterAds();

    auto cached = std::find_if(_interCache.begin(), _interCache.end(),
                               [&](const VeskInterAction& i) { return i.action == action; });
    // Refilled even when neither network was ready, so the next try waits a full round.
    it->count = cached != _interCache.end() ? cached->count : 0;
    Engine::Log::Info("SHOW INTER : " + std::string(action) + " || " + std::to_string(it->count));
}

bool VeskAdsManager::IsVideoLoaded() {
    auto* admob = AdmobManager::Instance();
    auto* vidnet = VidnetAdsManager::Instance();
    return (admob && admob->IsVideoLoaded()) || (vidnet && vidnet->IsLoaded());
}

void VeskAdsManager::ShowRewardVideo(int id) {
    if (!AdConfig.VideoShow) return;
    auto* admob = AdmobManager::Instance();
    auto* vidnet = VidnetAdsManager::Instance();
    auto next = std::find_if(Videos.begin(), Videos.end(), [](const VeskVideoMediation& v) { return v.view >= 1; });
    if (next != Videos.end()) {
        // The view is spent before readiness is known, even if the other network plays the video
        // or none does.
        --next->view;
        const bool admobReady = admob && admob->IsVideoLoaded();
        const bool vidnetReady = vidnet && vidnet->IsLoaded();
        if (next->mediation == "admob") {
            if (admobReady)
                admob->ShowRewardVideoAds(id);
            else if (vidnetReady)
                vidnet->ShowVideoAds(id);
        } else if (next->mediation == "vidnet") {
            if (vidnetReady)
                vidnet->ShowVideoAds(id);
            else if (admobReady)
                admob->ShowRewardVideoAds(id);
        }
        Engine::Log::Info("VIDEO : " + next->mediation + " || " + std::to_string(next->view));
    }
    // Refills once every entry has used its views: with admob at 2 and vidnet at 1, the third call
    // uses the last view and restores 2 and 1 at once.
    if (std::all_of(Videos.begin(), Videos.end(), [](const VeskVideoMediation& v) { return v.view == 0; })) {
        for (auto& v : Videos) {
            auto cached = std::find_if(_videoCache.begin(), _videoCache.end(),
                                       [&](const VeskVideoMediation& c) { return c.mediation == v.mediation; });
            if (cached != _videoCache.end()) v.view = cached->view;
            Engine::Log::Info("VIDEO RESET: " + v.mediation + " || " + std::to_string(v.view));
        }
    }
}

void VeskAdsManager::DestroyBanner() {
    if (auto* admob = AdmobManager::Instance()) admob->DestroyBanner();
}

}  // namespace VeskGame
