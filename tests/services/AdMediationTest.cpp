// Advert mediation on the two stand-in networks: banners per screen, interstitial counters and
// their reset, the fallback to the second network, and the rewarded rotation with its refill.
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "services/remote/AdNetworks.h"
#include "services/remote/VeskAdsManager.h"
#include "services/remote/VeskExecute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VeskGame;

namespace {

// Records what would be on screen; cards close and videos end only when the test says so.
struct SeenAds : AdPresenter {
    bool banner = false;
    std::vector<std::string> shown;  // "card:admob", "video:vidnet", ...
    std::function<void()> closeCard;
    std::function<void(bool)> endVideo;
    void SetBanner(bool visible) override { banner = visible; }
    void ShowCard(const std::string& network, std::function<void()> closed) override {
        shown.push_back("card:" + network);
        closeCard = std::move(closed);
    }
    void ShowVideo(const std::string& network, int, std::function<void(bool)> finished) override {
        shown.push_back("video:" + network);
        endVideo = std::move(finished);
    }
};

class AdMediation : public ::testing::Test {
protected:
    void SetUp() override {
        AdPresenter::Use(&seen);
        app.RegisterScene("S", [](Engine::Scene&) {});
        app.LoadScene("S");
        app.Step(0.f);
        auto* admob = AdmobManager::Instance();
        admob->BANNER_ANDROID_ID = "banner";
        admob->INTERSTITIAL_ANDROID_ID = "inter";
        admob->REWARD_ANDROID_ID = "reward";
        VidnetAdsManager::Instance()->AppId = "game";
        ads = VeskAdsManager::Instance();
        ads->RewardCallback = [this](int id) { rewards.push_back("reward:" + std::to_string(id)); };
        ads->RewardFailedCallback = [this](int id) { rewards.push_back("failed:" + std::to_string(id)); };
    }
    void TearDown() override {
        AdPresenter::Use(nullptr);
    }
    // Starts the networks and takes a document over; lets the stand-ins load.
    void Configure(const std::string& json) {
        ads->Init();
        auto config = JsonUtils::ParserDataFromJsonString<Config>(json);
        ASSERT_TRUE(config) << config.error();
        VeskExecute::GameConfig() = config.value();
        ads->OnServerInit();
        Settle();
    }
    void Settle() { app.StepSeconds(AdmobManager::LoadSeconds + 0.1, 0.05f); }
    int Cards() const {
        return static_cast<int>(std::count_if(seen.shown.begin(), seen.shown.end(),
                                              [](const std::string& s) { return s.starts_with("card:"); }));
    }

    Engine::App app;
    SeenAds seen;
    VeskAdsManager* ads = nullptr;
    std::vector<std::string> rewards;
};

const char* Inters = R"({"AdConfig":{"BannerShow":true,"InterShow":true,"VideoShow":true},
  "Banners":[{"action":"menu","show":true},{"action":"game","show":false}],
  "Inters":[{"action":"win","count":3},{"action":"lose","count":-1},{"action":"quit","count":0},
            {"action":"menu","count":1}]})";

TEST_F(AdMediation, InterstitialCountersShowOnEveryNthMomentAndReset) {
    Configure(Inters);
    Engine::Log::Capture log;
    std::vector<int> shownAt;
    for (int win = 1; win <= 6; ++win) {
        const int before = Cards();
        ads->ShowInter("win");
        if (Cards() > before) shownAt.push_back(win);
        if (seen.closeCard) std::exchange(seen.closeCard, nullptr)();
        Settle();  // the next interstitial loads
    }
    EXPECT_EQ(shownAt, (std::vector<int>{3, 6}));
    EXPECT_TRUE(log.Contains("SHOW INTER : win || 3"));
    // -1 and an absent moment never show; 0 and 1 show every time.
    ads->ShowInter("lose");
    ads->ShowInter("loading");
    EXPECT_EQ(Cards(), 2);
    for (const char* every : {"quit", "menu"}) {
        ads->ShowInter(every);
        Settle();
    }
    EXPECT_EQ(Cards(), 4);
}

TEST_F(AdMediation, InterShowOffLeavesTheCountersAlone) {
    Configure(R"({"AdConfig":{"InterShow":false},"Inters":[{"action":"win","count":2}]})");
    for (int i = 0; i < 5; ++i) ads->ShowInter("win");
    EXPECT_EQ(ads->Inters.at(0).count, 2);
    EXPECT_TRUE(seen.shown.empty());
}

TEST_F(AdMediation, SecondNetworkStandsInWhenTheInterstitialIsNotLoaded) {
    Configure(Inters);
    AdmobManager::Instance()->interstitial.Loaded = false;
    ads->ShowInter("menu");
    EXPECT_EQ(seen.shown, std::vector<std::string>{"video:vidnet"});
    // Neither network ready: nothing, but the counter is still spent and reset.
    VidnetAdsManager::Instance()->Ready = false;
    ads->ShowInter("menu");
    EXPECT_EQ(seen.shown.size(), 1u);
    EXPECT_EQ(ads->Inters.at(3).count, 1);
}

TEST_F(AdMediation, BannerPerScreenAndHiddenUntilAskedAfterLoading) {
    ads->Init();
    ads->AdConfig.BannerShow = true;
    ads->Banners = {{"menu", true}};
    ads->ShowBanner("menu");  // before the banner has loaded
    EXPECT_TRUE(seen.banner);
    Settle();
    EXPECT_FALSE(seen.banner);  // loading hides it until the next request
    ads->ShowBanner("menu");
    EXPECT_TRUE(seen.banner);
    ads->ShowBanner("settings");  // no entry: hidden
    EXPECT_FALSE(seen.banner);
    ads->ShowBanner("menu");
    ads->ShowBanner("");
    EXPECT_FALSE(seen.banner);
    ads->AdConfig.BannerShow = false;
    ads->ShowBanner("menu");  // switched off: the banner keeps its state
    EXPECT_FALSE(seen.banner);
}

struct RotationCase {
    const char* name;
    const char* videos;
    std::vector<std::string> expected;  // networks shown by eight requests
};

class Rotation : public AdMediation, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(Rotation, RewardedVideosFollowTheBudgetsAndRefill) {
    Configure(std::string(R"({"AdConfig":{"VideoShow":true},"Videos":)") + GetParam().videos + "}");
    for (int i = 0; i < 8; ++i) {
        ads->ShowRewardVideo(i);
        if (seen.endVideo) std::exchange(seen.endVideo, nullptr)(true);
        Settle();  // the AdMob rewarded ad reloads after each close
    }
    std::vector<std::string> networks;
    for (const auto& s : seen.shown) networks.push_back(s.substr(6));
    EXPECT_EQ(networks, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, Rotation,
    ::testing::Values(
        RotationCase{"three_to_one",
                     R"([{"mediation":"vidnet","view":1,"priority":2},{"mediation":"admob","view":3,"priority":1}])",
                     {"admob", "admob", "admob", "vidnet", "admob", "admob", "admob", "vidnet"}},
        RotationCase{"all_zero", R"([{"mediation":"admob","view":0,"priority":1},{"mediation":"vidnet","view":0,"priority":2}])",
                     {}},
        RotationCase{"unknown_key_spends_its_turn",
                     R"([{"mediation":"other","view":1,"priority":1},{"mediation":"vidnet","view":1,"priority":2}])",
                     {"vidnet", "vidnet", "vidnet", "vidnet"}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(AdMediation, RewardedCallbacksOfBothNetworks) {
    Configure(R"({"AdConfig":{"VideoShow":true},"Videos":[{"mediation":"admob","view":1,"priority":1},
                  {"mediation":"vidnet","view":1,"priority":2}]})");
    ads->ShowRewardVideo(7);  // AdMob, watched: reward, then the close reports -1
    seen.endVideo(true);
    ads->ShowRewardVideo(8);  // the second network, skipped
    seen.endVideo(false);
    EXPECT_EQ(rewards, (std::vector<std::string>{"reward:7", "failed:-1", "failed:8"}));
    // The AdMob video is not loaded again yet: the second network takes its turn.
    ads->ShowRewardVideo(9);
    EXPECT_EQ(seen.shown.back(), "video:vidnet");
}

TEST_F(AdMediation, VideoShowOffShowsNothingAndSpendsNothing) {
    Configure(R"({"AdConfig":{"VideoShow":false},"Videos":[{"mediation":"admob","view":2,"priority":1}]})");
    ads->ShowRewardVideo(1);
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_EQ(ads->Videos.at(0).view, 2);
}

}  // namespace
