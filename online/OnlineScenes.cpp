/*
 * Puts the online objects into scenes and ties them to the rest of the game through callbacks. The
 * scene builders spawn panels, popups and the session object, while the install step hands over
 * functions that are called later. Those callbacks look their target up when they run and skip it
 * if it is gone, so they can outlive the screen they were made for. The session object has to
 * exist before the server address arrives, because the address handler does not keep an address it
 * cannot deliver.
 */
#include "online/OnlineScenes.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "online/ChallengePanel.h"
#include "online/ChallengePopups.h"
#include "online/GameServerClient.h"
#include "online/IconWait.h"
#include "online/OnlinePopups.h"
#include "online/OnlineScreen.h"
#include "online/RoomManager.h"
#include "online/SocketManager.h"
#include "playerdata/PlayerManager.h"
#include "puzzle/GameLogic.h"
#include "puzzle/GameManager.h"
#include "puzzle/MainGameScene.h"
#include "services/remote/VeskExecute.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenWidgets.h"
#include "engine/render/Drawable.h"
#include "screens/popup/PopupUI.h"

namespace Online {

namespace W = Screens::ScreenWidgets;
using Engine::GameObject;

// Vertical offsets below the top row are stretched by spread: on a tall phone the Host button sits
// at -360 * 1.08 = -388.8 instead of -360. The room and login panels share the same area, and
// OnlineScreen decides which of the two is active.
void BuildOnlineLobby(Engine::Scene& scene, bool tallPhone) {
    const float top = tallPhone ? 520.f : 560.f;
    const float spread = tallPhone ? 1.08f : 1.f;
    GameObject& canvas = W::Canvas(scene, false, 1);
    auto& screen = canvas.Add<OnlineScreen>();
    Engine::Ref<OnlineScreen> self = &screen;
    // Turns a handler method into a click callback that holds a Ref instead of a raw pointer, so a
    // click that arrives after the screen is gone does nothing.
    auto call = [self](void (OnlineScreen::*handler)()) {
        return [self, handler] {
            if (auto* s = self.Get()) (s->*handler)();
        };
    };
    W::IconButton(canvas, "Profile", "icon_profile", 100.f, {300.f, top, 0.f}, call(&OnlineScreen::OnClickProfile));

    // Signed in: the rooms and the ways into one.
    GameObject& rooms = canvas.CreateChild("PanelRoom");
    // OnlineScreen skips a panel reference that is not set, so without this assignment the panel
    // would stay as built whatever the login state.
    screen.PanelRoom = &rooms;
    // Refresh sits left of the chat bubble (x 290), the caption between it and the waiting icon.
    // Cream: gold read at under 3:1 on the lighter parts of the backdrop.
    W::Text(rooms, "Caption", "OPEN ROOMS", {260.f, 50.f}, {-20.f, (top - 130.f), 0.f}, 36.f, true, W::Cream);
    W::IconButton(rooms, "Refresh", "icon_replay", 90.f, {175.f, top - 130.f, 0.f}, call(&OnlineScreen::OnClickRefresh));
    PopupRoomList::Create(rooms, {0.f, 90.f * spread, 0.f});
    W::Button(rooms, "Host", "btn_green", {300.f, 110.f}, {-160.f, -360.f * spread, 0.f}, call(&OnlineScreen::OnClickHost),
              "HOST");
    W::Button(rooms, "QuickJoin", "btn_purple", {300.f, 110.f}, {160.f, -360.f * spread, 0.f},
              call(&OnlineScreen::OnClickQuickJoin), "QUICK JOIN");
    W::IconButton(rooms, "Ranks", "icon_rank", 100.f, {0.f, -490.f * spread, 0.f}, call(&OnlineScreen::OnClickRanks));

    // Not signed in: the login prompt.
    GameObject& login = canvas.CreateChild("PanelLogin");
    screen.PanelLogin = &login;
    W::Picture(login, "Character", "pill_character_0", {170.f, 220.f}, {0.f, 160.f, 0.f});
    auto& text = W::Text(login, "Text", "Sign in to race other players and earn coins.", {540.f, 110.f},
                         {0.f, -20.f, 0.f}, 34.f, false, W::Cream);
    text.Wrap = true;
    W::Button(login, "Login", "btn_blue", {400.f, 110.f}, {0.f, -170.f, 0.f}, call(&OnlineScreen::OnClickLogin), "LOGIN");
    // Starts hidden so that the two panels do not overlap before OnlineScreen::Start has checked
    // the login.
    login.SetActive(false);

    // A child of the canvas, not of the room panel, so switching that panel off leaves the icon
    // alone. The popups are created after it and so come later among the siblings.
    IconWait::Create(canvas, {-215.f, top - 150.f, 0.f});
    PopupHostMatch::Create(canvas);
    PopupQuickJoin::Create(canvas);
    PopupJoinRoom::Create(canvas);
    PopupProfileChallenge::Create(canvas);
    Screens::PopupUI::Create(canvas);
}

void AddWaitingIcon(Engine::Scene& scene) {
    // On the screen's own canvas, under its popups, so an open popup covers the icon; in the
    // free strip between the logo and the buttons (menu) or under the cards (difficulty).
    GameObject* canvas = nullptr;
    // Takes the first root object that carries a Canvas itself; a canvas deeper in the tree is not
    // looked for. A scene without one gets a new canvas below.
    for (auto& root : scene.Roots())
        if (root->Get<Engine::Canvas>()) {
            canvas = root.get();
            break;
        }
    if (!canvas) canvas = &W::Canvas(scene, false, 5);
    const bool menu = scene.Name() == Screens::SceneNames::MenuScene;
    IconWait& icon = IconWait::Create(*canvas, menu ? Engine::Vec3{-170.f, 253.f, 0.f} : Engine::Vec3{-150.f, -90.f, 0.f},
                                      true);
    const auto& children = canvas->Children();
    // Moves the icon to the index of the first popup, which pushes that popup and its followers
    // back by one: with a backdrop, buttons and two popups, the icon lands at index 2. The move
    // changes the order being walked, so the loop has to stop there. Without a popup the icon
    // keeps its place.
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->Get<Screens::PopupBase>()) {
            icon.GetGameObject().SetSiblingIndex(static_cast<int>(i));
            break;
        }
}

void DecorateMatch(Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts) {
    // A single-play win sends its replay: the server re-plays it and ranks the level as verified.
    if (parts.Logic)
        parts.Logic->OnGameRecorded.Subscribe([](const Rules::Replay& replay) {
            // Only wins in single play go on; a Challenge result is not sent from here.
            if (Puzzle::GameContext::IsChallenge() || replay.Result != Rules::Outcome::Won) return;
            const auto* data = Player::PlayerManager::GetPlayerData();
            const std::string fbId = data ? data->FbId.value_or("") : std::string();
            GameServerClient& client = GameServerClient::Get();
            // Without a social id or a connection the replay is dropped, and nothing here keeps it
            // for a later try.
            if (fbId.empty() || !client.IsConnected()) return;
            client.PutReplay(fbId, Rules::EncodeReplay(replay), nullptr);
        });
    GameObject& canvas = W::Canvas(scene, false, 20);
    canvas.Name = "OnlineMatch";
    ChallengePanel::Create(canvas);
    PopupWinChallenge::Create(canvas);
    PopupLoseChallenge::Create(canvas);
}

// May run for each loading scene: the session and the refusal handler are set up on the first pass
// only, since a second subscription would handle every refusal twice. The GameHandle is spawned on
// each pass.
void AddOnlineSession(Engine::Scene& loadingScene) {
    if (!SocketManager::IsInit()) {
        GameObject& host = loadingScene.Spawn("SocketManager");
        host.Add<SocketManager>();
        // A refused join closes the join popup with a warning, on whichever screen is up.
        GameServerClient::Get().Events().Refused.Subscribe([](JoinRefusal why) {
            // Both popups are looked up separately, so the warning still appears when no join
            // popup exists. A reason other than the two named ones reads as a room that does not
            // exist.
            if (auto* join = Live<PopupJoinRoom>()) join->Hide();
            if (auto* ui = Live<Screens::PopupUI>())
                ui->Show("Warning", why == JoinRefusal::RoomFull      ? "Room is full"
                                    : why == JoinRefusal::OtherClients ? "Room is for another version of the game"
                                                                       : "Room not exist")
                    .HideNo();
        });
    }
    loadingScene.Spawn("GameHandle").Add<GameHandle>();
}

void InstallOnlinePlay() {
    VeskGame::VeskExecute::SetSocketStarter([](const std::string& address) {
        // An address that arrives before AddOnlineSession has created the manager is dropped.
        if (auto* socket = SocketManager::Instance()) socket->StartSession(address);
    });
    // Both sources read the room when they are called, so they follow a room change without a new
    // install. Without a room the count is 0, and mode -1 gives 0 stars.
    Puzzle::GameManager::RoomNumberMonsterSource() = [] { return RoomManager::GetNumberMonster(); };
    Puzzle::GameManager::RoomStarsSource() = [] { return RoomManager::StarsForMode(RoomManager::GetMode()); };
}

}  // namespace Online
