/*
 * Copies the loaded settings into the advert managers and then into a newly spawned VeskExecute
 * object, unless that is already initialised. The two network managers come from Instance(), which
 * returns null without a running App, so one must exist by then. The mediator's lists set here are
 * starting values, which its OnServerInit replaces with those of the fetched configuration.
 */
#include "services/remote/ServicesSetup.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "services/remote/AdNetworks.h"
#include "services/remote/VeskAdsManager.h"
#include "services/remote/VeskExecute.h"

namespace VeskGame {

void AddServices(Engine::Scene& scene, const ServicesSettings& s) {
    if (VeskExecute::IsInit()) return;  // the first copy of the loading scene already started them

    // Advert networks and the mediator's defaults, before the fetcher wakes and starts them.
    auto* admob = AdmobManager::Instance();
    admob->APP_ID = s.Admob.APP_ID;
    admob->BANNER_ID = s.Admob.BANNER_ID;
    admob->INTERSTITIAL_ID = s.Admob.INTERSTITIAL_ID;
    admob->REWARD_ID = s.Admob.REWARD_ID;
    admob->APP_ANDROID_ID = s.Admob.APP_ANDROID_ID;
    admob->BANNER_ANDROID_ID = s.Admob.BANNER_ANDROID_ID;
    admob->INTERSTITIAL_ANDROID_ID = s.Admob.INTERSTITIAL_ANDROID_ID;
    admob->REWARD_ANDROID_ID = s.Admob.REWARD_ANDROID_ID;
    VidnetAdsManager::Instance()->AppId = s.VidnetAppId;
    auto* ads = VeskAdsManager::Instance();
    ads->AdConfig = s.AdConfig;
    ads->Inters = s.Inters;
    ads->Banners = s.Banners;
    ads->Videos = s.Videos;

    auto& go = scene.Spawn("VeskExecute");
    auto& fetcher = go.Add<VeskExecute>();
    fetcher.urlDropbox = s.urlDropbox;
    fetcher.urlParsebin = s.urlParsebin;
    fetcher.GeoUrl = s.GeoUrl;
    fetcher.PushId = s.PushId;
    // Only 1 selects LOCAL; 0 and every other number fall back to VPS.
    fetcher.ServerType = s.ServerType == 1 ? ServerType::LOCAL : ServerType::VPS;
    fetcher.LocalServer = s.LocalServer;
}

}  // namespace VeskGame
