/*
 * Runs the lobby: on start it picks the login prompt or the room list, and afterwards each button
 * plays its click and then opens a popup, changes scene or shows a message. Hosting and quick join
 * pass through one shared check first. The popups live beside this screen and are looked up at
 * each click.
 */
#include "online/OnlineScreen.h"

#include "engine/core/GameObject.h"
#include "online/ChallengePanel.h"
#include "online/ChallengePopups.h"
#include "online/GameServerClient.h"
#include "online/SocketManager.h"
#include "online/IconWait.h"
#include "online/OnlinePopups.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "services/social/TavriFacebookManager.h"

namespace Online {

void OnlineScreen::Awake() {
    SingletonGame::Awake();
    GameServerEvents& server = GameServerClient::Of(GetApp()).Events();
    // Held as members so that the subscriptions end with the screen, while the event source
    // belongs to the App's client.
    connectionLost = Puzzle::ScopedSubscription<>(server.ConnectionLost, [] { ShowMessage(ConnectionLostText); });
    connectionBack = Puzzle::ScopedSubscription<>(server.ConnectionBack, [] {
        // A connection that came back without being recovered gets no message here.
        if (SocketManager::Recovered()) ShowMessage(BackOnlineText);
    });
}

void OnlineScreen::Start() {
    Screens::ScreenSounds::Wood();
    if (IsLoggedIn()) {
        showRooms();
    } else {
        if (auto* r = PanelRoom.Get()) r->SetActive(false);
        if (auto* l = PanelLogin.Get()) l->SetActive(true);
    }
    Screens::ScreenSounds::ReplayMusic();
    Screens::ScreenServices::Adverts().ShowBanner("");
}

void OnlineScreen::showRooms() {
    if (auto* r = PanelRoom.Get()) r->SetActive(true);
    if (auto* l = PanelLogin.Get()) l->SetActive(false);
    if (auto* list = Live<PopupRoomList>()) list->Show();
}

void OnlineScreen::OnClickBack() {
    Screens::ScreenSounds::Click();
    Screens::LoadScene(Screens::SceneNames::MenuScene);
}

void OnlineScreen::OnClickRefresh() {
    Screens::ScreenSounds::Click();
    if (!IsLoggedIn()) {
        ShowMessage(MustLoginText);
        return;
    }
    if (auto* list = Live<PopupRoomList>()) list->Show();
}

// Login is checked before waiting, so a signed-out player sees only the login message.
bool OnlineScreen::mayEnterRoom() {
    if (!IsLoggedIn()) {
        ShowMessage(MustLoginText);
        return false;
    }
    // The visible waiting icon serves as the sign that a wait is already running; a second one
    // must not start over it.
    if (IconWait::IsShow()) {
        ShowMessage(WaitingText);
        return false;
    }
    return true;
}

void OnlineScreen::OnClickHost() {
    Screens::ScreenSounds::Click();
    if (!mayEnterRoom()) return;
    if (auto* p = Live<PopupHostMatch>()) p->Show();
}

void OnlineScreen::OnClickQuickJoin() {
    Screens::ScreenSounds::Click();
    if (!mayEnterRoom()) return;
    if (auto* p = Live<PopupQuickJoin>()) p->Show();
}

void OnlineScreen::OnClickRanks() {
    Screens::ScreenSounds::Click();
    Screens::ScreenServices::MenuPopups().OpenRankings();
}

void OnlineScreen::OnClickProfile() {
    Screens::ScreenSounds::Click();
    if (auto* p = Live<PopupProfileChallenge>()) p->Show();
}

void OnlineScreen::OnClickLogin() {
    Screens::ScreenSounds::Click();
    // The login answer can arrive after the player has left the lobby. The rank entry is still put
    // then, and only the panel switch is skipped.
    Engine::Ref<OnlineScreen> self = this;
    Tavri::TavriFacebookManager::Instance()->LoginFacebook([self] {
        Screens::ScreenServices::Ranks().Put();
        if (auto* s = self.Get()) s->showRooms();
    });
}

}  // namespace Online
