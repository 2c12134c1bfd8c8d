// The two advert networks. The mobile SDKs are not on the desktop: each adapter drives a
// stand-in of its own in test mode that shows what a player would see (a banner strip at the
// bottom, an interstitial card with a close button, a rewarded video counting down with a skip
// button) and reports the SDK's events. Ads "load" a moment after they are requested.
#pragma once
#include "services/framework/Singletons.h"

#include <functional>
#include <string>

namespace VeskGame {

// Shows the stand-ins on screen (installed by the screens; without one nothing is drawn, a card
// closes at once and a video plays to its end at once). Each callback runs once, on the main loop.
class AdPresenter {
public:
    virtual ~AdPresenter() = default;
    virtual void SetBanner(bool visible) = 0;
    virtual void ShowCard(const std::string& network, std::function<void()> closed) = 0;
    // finished(true) when watched to the end, finished(false) when skipped.
    virtual void ShowVideo(const std::string& network, int seconds, std::function<void(bool)> finished) = 0;

    static AdPresenter* Current();
    static void Use(AdPresenter* presenter);  // not owned
};

// One ad object of the SDK: created, loaded, on screen.
struct AdSlot {
    bool Exists = false;
    bool Loaded = false;
    bool Showing = false;
    std::string UnitId;
};

class AdmobManager : public Tavri::Singleton<AdmobManager> {
public:
    static constexpr float LoadSeconds = 0.5f;  // the stand-in's load time

    // Identifier settings; this build uses the four Android ones.
    std::string APP_ID, BANNER_ID, INTERSTITIAL_ID, REWARD_ID;
    std::string APP_ANDROID_ID, BANNER_ANDROID_ID, INTERSTITIAL_ANDROID_ID, REWARD_ANDROID_ID;

    AdSlot bannerView, interstitial, rewardedAd;
    std::string appId, bannerId, interId, rewardId;
    int _id = 0;

    void InitAds();
    void RequestBanner(int position);
    void RequestInterstitial();
    void CreateAndLoadRewardedAd();
    void ShowBanner();
    void HideBanner();
    void DestroyBanner();
    void ShowInter();
    void InterShow();
    bool IsInterLoaded() const { return interstitial.Exists && interstitial.Loaded; }
    bool IsVideoLoaded() const { return rewardedAd.Exists && rewardedAd.Loaded; }
    void ShowRewardVideoAds();
    void ShowRewardVideoAds(int id);

    // SDK events.
    void HandleOnAdLoaded();           // banner
    void HandleOnAdFailedToLoad(const std::string& message);
    void HandleInterstitialLoaded();
    void HandleInterstitialClosed();
    void HandleRewardedAdLoaded();
    void HandleUserEarnedReward();
    void HandleRewardedAdClosed();

private:
    void loadLater(std::function<void()> loaded);
    int interGeneration = 0;  // a replaced interstitial's late load is ignored
};

class VidnetAdsManager : public Tavri::Singleton<VidnetAdsManager> {
public:
    static constexpr float LoadSeconds = 0.5f;
    static constexpr int VideoSeconds = 5;  // the stand-in video's length; skip after 2 s

    enum class ShowResult { Finished, Skipped, Failed };

    std::string AppId;
    int _id = 0;
    bool Ready = false;  // the default placement is ready

    void InitAds();
    bool IsLoaded() const { return Ready; }
    void ShowInterAds();
    void ShowVideoAds();
    void ShowVideoAds(int id);
    void AdCallbackhandler(ShowResult result);
    Engine::Routine WaitForAd();
    bool IsShowing() const { return showing; }

private:
    void show(bool withResult);
    bool showing = false;
};

}  // namespace VeskGame
