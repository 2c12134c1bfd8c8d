/*
 * Passes the shop rules' requests on to the sound, popup and app services and keeps no state of
 * its own. A message or scene load is silently dropped when its popup or app does not exist, so
 * `yes` may never run.
 */
#include "screens/shop/ShopScreenFeedback.h"

#include "engine/core/App.h"
#include "screens/device/DeviceUtils.h"
#include "screens/popup/PopupUI.h"
#include "services/sound/SoundUtils.h"

namespace Screens {

void ShopScreenFeedback::PlayClick() { Tavri::SoundUtils::Click(); }
void ShopScreenFeedback::PlayWood() { Tavri::SoundUtils::Wood(); }
void ShopScreenFeedback::PlayEat() { Tavri::SoundUtils::Eat(); }

void ShopScreenFeedback::ShowMessage(const std::string& title, const std::string& message, std::function<void()> yes) {
    if (auto* box = PopupUI::Instance()) box->Show(title, message, std::move(yes));
}

void ShopScreenFeedback::LoadScene(const std::string& name) {
    if (auto* app = Engine::App::TryCurrent()) app->LoadScene(name);
}

bool ShopScreenFeedback::IsTallPhone() const { return DeviceUtils::IsIphoneX(); }

void ShopScreenFeedback::Install() {
    // One static object, so the pointer handed over stays valid until the process ends and
    // repeated installs pass the same one.
    static ShopScreenFeedback feedback;
    Player::ShopFeedback::Install(&feedback);
}

}  // namespace Screens
