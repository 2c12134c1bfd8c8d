/*
 * Simulates ad loading and showing for two networks. A load is a timed Invoke that sets a flag,
 * and a show goes to the registered AdPresenter, whose answer comes back through a closure and
 * ends in the reward callbacks held by VeskAdsManager. InitAds must run first, as it starts the
 * first loads. With no presenter registered, interstitials and videos complete at once.
 */
#include "services/remote/AdNetworks.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "services/remote/VeskAdsManager.h"

namespace VeskGame {

namespace {
// A function-local static is initialised on first use, so Use can be called during start-up
// whatever the order of static initialisation.
AdPresenter*& presenterSlot() {
    static AdPresenter* p = nullptr;
    return p;
}
}  // namespace

AdPresenter* AdPresenter::Current() { return presenterSlot(); }
// Keeps only the pointer and never deletes it. A presenter about to be destroyed must be replaced
// or cleared with null first.
void AdPresenter::Use(AdPresenter* presenter) { presenterSlot() = presenter; }

// ---- AdMob stand-in -----------------------------------------------------------------------

void AdmobManager::InitAds() {
    // The ids must be set before the requests below, which do nothing when their id is empty.
    appId = APP_ANDROID_ID;
    bannerId = BANNER_ANDROID_ID;
    interId = INTERSTITIAL_ANDROID_ID;
    rewardId = REWARD_ANDROID_ID;
    Engine::Log::Info("[Admob] test mode, app " + appId);
    CreateAndLoadRewardedAd();
    RequestBanner(1);
    RequestInterstitial();
}

void AdmobManager::loadLater(std::function<void()> loaded) {
    Invoke(LoadSeconds, std::move(loaded));
}

void AdmobManager::RequestBanner(int position) {
    (void)position;  // 1: the bottom of the screen, the only place the stand-in draws
    if (bannerId.empty()) return;
    bannerView = AdSlot{.Exists = true, .UnitId = bannerId};
    loadLater([this] { HandleOnAdLoaded(); });
}

void AdmobManager::RequestInterstitial() {
    if (interId.empty()) return;
    interstitial = AdSlot{.Exists = true, .UnitId = interId};
    // Ties the timer to this request. If a second request comes before the first timer fires, the
    // counter goes from 1 to 2, and the first callback sees the mismatch and leaves the new slot
    // unloaded.
    const int generation = ++interGeneration;
    loadLater([this, generation] {
        if (generation == interGeneration) HandleInterstitialLoaded();
    });
}

void AdmobManager::CreateAndLoadRewardedAd() {
    // Replaces the whole slot, which also clears Loaded and Showing from the previous ad.
    rewardedAd = AdSlot{.Exists = !rewardId.empty(), .UnitId = rewardId};
    if (!rewardedAd.Exists) return;
    loadLater([this] { HandleRewardedAdLoaded(); });
}

void AdmobManager::HandleOnAdLoaded() {
    Engine::Log::Info("HandleAdLoaded event received");
    bannerView.Loaded = true;
    HideBanner();  // visible only through a later ShowBanner
}

void AdmobManager::HandleOnAdFailedToLoad(const std::string& message) {
    Engine::Log::Info("HandleFailedToReceiveAd event received with message: " + message);
}

void AdmobManager::HandleInterstitialLoaded() { interstitial.Loaded = true; }
void AdmobManager::HandleRewardedAdLoaded() { rewardedAd.Loaded = true; }

void AdmobManager::ShowBanner() {
    if (!bannerView.Exists) return;
    bannerView.Showing = true;
    if (auto* p = AdPresenter::Current()) p->SetBanner(true);
}

void AdmobManager::HideBanner() {
    if (!bannerView.Exists) return;
    bannerView.Showing = false;
    if (auto* p = AdPresenter::Current()) p->SetBanner(false);
}

void AdmobManager::DestroyBanner() {
    // Hide first: once the slot is reset, HideBanner returns early and the presenter would keep
    // the banner up.
    HideBanner();
    bannerView = {};
}

void AdmobManager::ShowInter() {
    if (interstitial.Exists) InterShow();
}

void AdmobManager::InterShow() {
    if (!IsInterLoaded()) return;
    interstitial.Showing = true;
    // The presenter may answer after this component is destroyed, so the closure holds a Ref and
    // checks it instead of capturing this.
    Engine::Ref<AdmobManager> self(this);
    auto closed = [self] {
        if (auto* me = self.Get()) me->HandleInterstitialClosed();
    };
    if (auto* p = AdPresenter::Current())
        p->ShowCard("admob", closed);
    RequestInterstitial();  // the next one loads while this one shows
    // Without a presenter nobody would report the close, so it is done here.
    if (!AdPresenter::Current()) closed();
}

void AdmobManager::HandleInterstitialClosed() { Engine::Log::Info("HandleInterstitialClosed event received"); }

void AdmobManager::ShowRewardVideoAds() { ShowRewardVideoAds(0); }

void AdmobManager::ShowRewardVideoAds(int id) {
    // Stored before the loaded check, so the id changes even when no ad is shown.
    _id = id;
    if (!IsVideoLoaded()) return;
    rewardedAd.Showing = true;
    Engine::Ref<AdmobManager> self(this);
    auto finished = [self](bool watched) {
        auto* me = self.Get();
        if (!me) return;
        // The reward comes before the close, because closing replaces the slot and starts the next
        // load.
        if (watched) me->HandleUserEarnedReward();
        me->HandleRewardedAdClosed();
    };
    if (auto* p = AdPresenter::Current())
        p->ShowVideo("admob", VidnetAdsManager::VideoSeconds, finished);
    else
        finished(true);
}

void AdmobManager::HandleUserEarnedReward() {
    Engine::Log::Info("HandleRewardedAdRewarded event received");
    auto* ads = VeskAdsManager::Instance();
    if (ads && ads->RewardCallback) ads->RewardCallback(_id);
    _id = -1;
}

void AdmobManager::HandleRewardedAdClosed() {
    Engine::Log::Info("HandleRewardedAdClosed event received");
    rewardedAd.Showing = false;
    auto* ads = VeskAdsManager::Instance();
    if (ads && ads->RewardFailedCallback) ads->RewardFailedCallback(_id);
    CreateAndLoadRewardedAd();
}

// ---- the second network's stand-in --------------------------------------------------------

void VidnetAdsManager::InitAds() {
    Engine::Log::Info("[Vidnet] test mode, game " + AppId);
    // Shows are refused until the timer fires, and for good when AppId is empty.
    Ready = false;
    if (AppId.empty()) return;
    Invoke(LoadSeconds, [this] { Ready = true; });
}

void VidnetAdsManager::ShowInterAds() {
    _id = 0;
    // An interstitial passes false, so neither reward callback runs when it ends.
    if (Ready) show(false);
}

void VidnetAdsManager::ShowVideoAds(int id) {
    _id = id;
    if (Ready) show(true);
}

// Reuses the id left by the last call: after ShowVideoAds(3) it reports 3, after ShowInterAds it
// reports 0.
void VidnetAdsManager::ShowVideoAds() {
    if (Ready) show(true);
}

void VidnetAdsManager::show(bool withResult) {
    showing = true;
    Engine::Ref<VidnetAdsManager> self(this);
    auto finished = [self, withResult](bool watched) {
        auto* me = self.Get();
        if (!me) return;
        // Cleared before the result is reported, so a reward callback already sees the ad as
        // finished.
        me->showing = false;
        if (withResult) me->AdCallbackhandler(watched ? ShowResult::Finished : ShowResult::Skipped);
    };
    if (auto* p = AdPresenter::Current())
        p->ShowVideo("vidnet", VideoSeconds, finished);
    else
        finished(true);
}

// Finished and Skipped each reach one callback with the stored id; Failed is only logged. Unset
// callbacks are passed over.
void VidnetAdsManager::AdCallbackhandler(ShowResult result) {
    auto* ads = VeskAdsManager::Instance();
    switch (result) {
    case ShowResult::Finished:
        if (ads && ads->RewardCallback) ads->RewardCallback(_id);
        break;
    case ShowResult::Skipped:
        if (ads && ads->RewardFailedCallback) ads->RewardFailedCallback(_id);
        break;
    case ShowResult::Failed:
        Engine::Log::Info("I swear this has never happened to me before");
        break;
    }
}

Engine::Routine VidnetAdsManager::WaitForAd() {
    // Remembers the scale in force, so a game already slowed to 0.5 returns to 0.5 and not to 1.
    const float scale = Engine::Time::TimeScale();
    Engine::Time::SetTimeScale(0.f);
    co_await Engine::NextFrame();
    while (showing) co_await Engine::NextFrame();
    Engine::Time::SetTimeScale(scale);
}

}  // namespace VeskGame
