/*
 * Connects the screens' service slots to the advert mediator, the social manager and the popups,
 * and builds the popups a loaded scene needs. InstallServiceScreens keeps one heap-allocated
 * Installed record in a function-local static and lends raw pointers to its members;
 * UninstallServiceScreens takes them back before the record is destroyed. In between, each
 * SceneLoaded event runs decorate. OpenOnMenu relies on the popups decorate creates, so it looks
 * them up only when its delayed call runs.
 */
#include "screens/services/ServiceScreens.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/results/PopupRate.h"
#include "screens/services/AdStandIns.h"
#include "screens/services/DesktopSocialSdk.h"
#include "screens/services/ServicePopups.h"
#include "screens/services/StandInDialog.h"
#include "services/remote/AdNetworks.h"
#include "services/remote/VeskAdsManager.h"
#include "services/social/TavriFacebookManager.h"

#include <memory>

namespace Screens {

namespace {

// Looks the manager up on each call instead of keeping it, so a request made while there is no
// instance is dropped silently.
class MediatedAdverts : public AdvertService {
public:
    void ShowBanner(std::string_view placement) override {
        if (auto* ads = VeskGame::VeskAdsManager::Instance()) ads->ShowBanner(placement);
    }
    void ShowInter(std::string_view placement) override {
        if (auto* ads = VeskGame::VeskAdsManager::Instance()) ads->ShowInter(placement);
    }
};

class SocialSignIn : public SocialService {
public:
    // With no manager the callback is dropped too, so a caller must not depend on onSuccess ever
    // running.
    void LoginFacebook(std::function<void()> onSuccess) override {
        if (auto* fb = Tavri::TavriFacebookManager::Instance()) fb->LoginFacebook(std::move(onSuccess));
    }
    void InviteFriend(const std::string& message, std::function<void()> onDone) override {
        if (auto* fb = Tavri::TavriFacebookManager::Instance()) fb->InviteFriend(message, std::move(onDone));
    }
    // Our own achievements table stands in for the platform's view.
    void ShowAchievementUI() override {
        if (auto* table = PopupAchievements::Instance()) table->Show();
    }
};

class SharePopup : public MenuPopupService {
public:
    void OpenShare() override {
        if (auto* share = PopupShare::Instance()) share->Show();
    }
};

struct Installed {
    MediatedAdverts adverts;
    SocialSignIn social;
    SharePopup menuPopups;
    DesktopSocialSdk desktopSdk;
    std::unique_ptr<AdStandIns> standIns;
    Engine::App* app = nullptr;
    int hook = 0;
};

// Null means nothing is installed, which is what lets Uninstall be called at any time.
std::unique_ptr<Installed>& installed() {
    static std::unique_ptr<Installed> i;
    return i;
}

// The menu carries the share popup, the achievements table and the upgrade prompt; every scene
// with a rate popup carries the rating trigger.
void decorate(const std::string& scene) {
    auto& app = Engine::App::Current();
    if (scene == SceneNames::MenuScene) {
        auto& overlay = OverlayCanvas();
        PopupShare::Create(overlay);
        PopupAchievements::Create(overlay);
        PopupUpgrade::Create(overlay);
    }
    // The search runs once per load, so a scene's PopupRate must already exist when SceneLoaded
    // fires.
    if (app.FindObjectOfType<PopupRate>(true)) app.ActiveScene().Spawn("RatePanelUI").Add<RatePanelUI>();
}

}  // namespace

const std::vector<std::string>& ServiceViews() {
    static const std::vector<std::string> views{"share", "signin", "invite", "interstitial", "video", "achievements",
                                                "upgrade"};
    return views;
}

void OpenOnMenu(Engine::App& app, const std::string& view) {
    // The flag is shared by every copy of the handler and set on the first menu load, so coming
    // back to the menu does not open the view again.
    auto once = std::make_shared<bool>(false);
    app.SceneLoaded.Subscribe([&app, view, once](const std::string& scene) {
        if (*once || scene != SceneNames::MenuScene) return;
        *once = true;
        // After the menu's own opening and the stand-in adverts' loading.
        app.DelayedCall(1.2f, [view] {
            // The names must match those in ServiceViews(); any other name falls through every
            // branch and opens nothing.
            if (view == "share") {
                if (auto* p = PopupShare::Instance()) p->Show();
            } else if (view == "signin") {
                // Drops an earlier sign-in before asking for a new one.
                DesktopSocialSdk::SignOut();
                ScreenServices::Social().LoginFacebook({});
            } else if (view == "invite") {
                if (auto* fb = Tavri::TavriFacebookManager::Instance())
                    fb->InviteFriend("Play Capsa Quest with me! Room code 123456", {});
            } else if (view == "interstitial") {
                if (auto* admob = VeskGame::AdmobManager::Instance()) admob->InterShow();
            } else if (view == "video") {
                if (auto* admob = VeskGame::AdmobManager::Instance()) admob->ShowRewardVideoAds(0);
            } else if (view == "achievements") {
                ScreenServices::Social().ShowAchievementUI();
            } else if (view == "upgrade") {
                if (auto* p = PopupUpgrade::Instance()) p->Show();
            }
        });
    });
}

void InstallServiceScreens(Engine::App& app) {
    // Installing again first removes the previous set, so there is only one scene hook and one set
    // of lent pointers.
    UninstallServiceScreens();
    auto i = std::make_unique<Installed>();
    i->app = &app;
    ScreenServices::SetAdverts(&i->adverts);
    ScreenServices::SetSocial(&i->social);
    ScreenServices::SetMenuPopups(&i->menuPopups);
    if (&Tavri::SocialSdks::Current() == &Tavri::SocialSdks::Fallback()) Tavri::SocialSdks::Use(&i->desktopSdk);
    i->standIns = std::make_unique<AdStandIns>(app);
    VeskGame::AdPresenter::Use(i->standIns.get());
    i->hook = app.SceneLoaded.Subscribe([](const std::string& scene) { decorate(scene); });
    // Moving the unique_ptr does not move the record, so the pointers handed out above stay valid.
    installed() = std::move(i);
}

void UninstallServiceScreens() {
    auto& i = installed();
    if (!i) return;
    // Goes through the app stored at install time, which must therefore still be alive here.
    i->app->SceneLoaded.Unsubscribe(i->hook);
    ScreenServices::SetAdverts(nullptr);
    ScreenServices::SetSocial(nullptr);
    ScreenServices::SetMenuPopups(nullptr);
    // The SDK and the presenter are reset only if they are still ours; a replacement made since
    // the install is left in place.
    if (&Tavri::SocialSdks::Current() == &i->desktopSdk) Tavri::SocialSdks::Use(nullptr);
    if (VeskGame::AdPresenter::Current() == i->standIns.get()) VeskGame::AdPresenter::Use(nullptr);
    // Comes last, because the comparisons and the unsubscribing above still read the record.
    i.reset();
}

}  // namespace Screens
