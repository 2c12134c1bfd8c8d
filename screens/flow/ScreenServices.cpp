/*
 * Gives the screens their services from one set of slots per running App: an installed pointer
 * wins, and a built-in default answers while the slot is null, so callers get a usable reference
 * either way. The setters only swap pointers, and ResetAll clears them together. The choice
 * between two scene names by device is defined here too.
 */
#include "screens/flow/ScreenServices.h"

#include "screens/device/DeviceUtils.h"
#include "screens/flow/SceneNames.h"
#include "engine/core/App.h"
#include "engine/ui/UiImage.h"

#include <memory>

namespace Screens {
namespace {

struct Slots {
    AdvertService defaultAdverts;
    SocialService defaultSocial;
    RankService defaultRanks;
    // Held by pointer, unlike its neighbours, so that ResetAll can swap in a new object whose
    // count starts at 0.
    std::unique_ptr<RateService> defaultRate = std::make_unique<RateService>();
    MenuPopupService defaultMenuPopups;
    AdvertService* adverts = nullptr;
    SocialService* social = nullptr;
    RankService* ranks = nullptr;
    RateService* rate = nullptr;
    MenuPopupService* menuPopups = nullptr;
};

// The running App's services: what a run installs goes with it.
Slots& slots() { return Engine::RunStateOf<Slots>(); }

}  // namespace

void RankService::ShowAvatar(Engine::Ref<Engine::UiImage> image, const std::optional<std::string>& fbId) {
    (void)fbId;
    if (auto* i = image.Get()) i->SetSprite("avatar_default");
}

AdvertService& ScreenServices::Adverts() { return slots().adverts ? *slots().adverts : slots().defaultAdverts; }
SocialService& ScreenServices::Social() { return slots().social ? *slots().social : slots().defaultSocial; }
RankService& ScreenServices::Ranks() { return slots().ranks ? *slots().ranks : slots().defaultRanks; }
RateService& ScreenServices::Rate() { return slots().rate ? *slots().rate : *slots().defaultRate; }
MenuPopupService& ScreenServices::MenuPopups() {
    return slots().menuPopups ? *slots().menuPopups : slots().defaultMenuPopups;
}

void ScreenServices::SetAdverts(AdvertService* service) { slots().adverts = service; }
void ScreenServices::SetSocial(SocialService* service) { slots().social = service; }
void ScreenServices::SetRanks(RankService* service) { slots().ranks = service; }
// Only the pointer changes: if the default has counted 3 games, installing a service and later
// passing null brings it back still at 3.
void ScreenServices::SetRate(RateService* service) { slots().rate = service; }
void ScreenServices::SetMenuPopups(MenuPopupService* service) { slots().menuPopups = service; }

void ScreenServices::ResetAll() {
    auto& s = slots();
    s.adverts = nullptr;
    s.social = nullptr;
    s.ranks = nullptr;
    s.rate = nullptr;
    s.menuPopups = nullptr;
    // Destroys the old default, so a reference to it taken from Rate() before the reset must not
    // be used afterwards.
    s.defaultRate = std::make_unique<RateService>();
}

std::string SceneNames::ModeSceneForDevice() { return DeviceUtils::IsIphoneX() ? ModeSceneX : ModeScene; }
std::string SceneNames::OnlineSceneForDevice() { return DeviceUtils::IsIphoneX() ? OnlineSceneX : OnlineScene; }

}  // namespace Screens
