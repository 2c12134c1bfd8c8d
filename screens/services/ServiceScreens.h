// Joins the services to the screens: the screens' service slots (ScreenServices) get the advert
// mediator, the social sign-in, the share popup and the achievements table; the desktop social
// dialogs become the SDK unless a scripted one is installed; the advert stand-ins are drawn; and
// the scenes that carry the rate popup get the rating trigger and the upgrade prompt.
#pragma once

namespace Engine {
class App;
}

namespace Screens {

// Installs everything above for this app; Uninstall puts the screens' defaults back.
void InstallServiceScreens(Engine::App& app);
void UninstallServiceScreens();

}  // namespace Screens
