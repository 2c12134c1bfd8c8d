#include "app/Scenes.h"

#include "engine/core/App.h"
#include "online/OnlineScenes.h"
#include "online/social/SocialScenes.h"
#include "puzzle/MainGameScene.h"
#include "puzzle/view/PresentedGameScene.h"
#include "screens/flow/GameScreens.h"
#include "screens/flow/ScreenScenes.h"
#include "screens/services/ServicePopups.h"
#include "screens/services/ServiceScreens.h"
#include "services/remote/ServicesSetup.h"
#include "vscpu/VsCpuRace.h"
#include "vscpu/VsCpuScreen.h"

void RegisterScenes(Engine::App& app, const VeskGame::ServicesSettings& services) {
    // Loading, menus, difficulty screens, tutorial, end and leader screens, lobbies.
    PuzzleView::RegisterSpriteHints();
    auto game = PuzzleView::PresentedGameSceneOptions();
    Screens::ScreenScenesOptions screens;
    screens.TutorialBoard = game;  // board visuals and sounds, no result popups
    screens.StorePageUrl = services.StorePageUrl;
    screens.LoadingExtras = [services](Engine::Scene& scene) {
        Online::AddOnlineSession(scene);  // before the fetcher, which starts the session
        VeskGame::AddServices(scene, services);
    };
    screens.OnlineExtras = [](Engine::Scene& scene, bool tallPhone) { Online::BuildOnlineLobby(scene, tallPhone); };
    screens.MenuExtras = [](Engine::Scene& scene) { Online::AddWaitingIcon(scene); };
    Online::InstallOnlinePlay();
    Online::AddSocialToScreens(screens);
    Screens::RegisterScreenScenes(app, screens);

    // The game scene: the puzzle with its presentation, HUD and result popups. The HUD has
    // its own pause button and already routes the puzzle's sounds.
    const auto board = Screens::DecorateWithGameScreens(game.Decorate, {.PauseButton = false, .RouteSounds = false});
    auto online = Online::DecorateWithMatchChat([board](Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts) {
        if (board) board(scene, parts);
        Online::DecorateMatch(scene, parts);  // the match panel and its result popups
    });
    // A race against the computer rival has its own cards, rival's bottle and popups instead.
    game.Decorate = VsCpu::DecorateRaceOr(board, std::move(online));
    Puzzle::RegisterPuzzleScenes(app, game);
    VsCpu::RegisterVsCpuScreen(app);
    VsCpu::InstallRaces(app);

    // Adverts, sign-in, sharing, promotion, upgrade and rating prompts on the screens.
    Screens::PopupShare::StorePageUrl() = services.StorePageUrl;
    Screens::PopupUpgrade::StorePageUrl() = services.StorePageUrl;
    Screens::InstallServiceScreens(app);
    // Chat, rankings and invitations, over the services above.
    Online::InstallSocialServices(services.AvatarUrl);
}
