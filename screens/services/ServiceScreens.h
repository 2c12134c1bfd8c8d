// Joins the services to the screens: the screens' service slots (ScreenServices) get the advert
// mediator, the social sign-in, the share popup and the achievements table; the desktop social
// dialogs become the SDK unless a scripted one is installed; the advert stand-ins are drawn; and
// the scenes that carry the rate popup get the rating trigger and the upgrade prompt.
#pragma once
#include <string>
#include <vector>

namespace Engine {
class App;
}

namespace Screens {

// Installs everything above for this app; Uninstall puts the screens' defaults back.
void InstallServiceScreens(Engine::App& app);
void UninstallServiceScreens();

// What OpenOnMenu can show: "share", "signin", "invite", "interstitial", "video",
// "achievements", "upgrade".
const std::vector<std::string>& ServiceViews();
// Shows one of them a moment after the menu first starts (screenshots, trying a view out).
void OpenOnMenu(Engine::App& app, const std::string& view);

}  // namespace Screens
