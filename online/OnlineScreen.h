// The online lobby: a login prompt until the player has signed in, then the room list with
// host, quick join, refresh, ranks and profile.
#pragma once
#include "engine/core/Ref.h"
#include "puzzle/PuzzleEvents.h"
#include "services/framework/Singletons.h"

namespace Engine {
class GameObject;
}

namespace Online {

class OnlineScreen : public Tavri::SingletonGame<OnlineScreen> {
public:
    Engine::Ref<Engine::GameObject> PanelRoom;
    Engine::Ref<Engine::GameObject> PanelLogin;

    void OnClickBack();
    void OnClickRefresh();
    void OnClickHost();
    void OnClickQuickJoin();
    void OnClickRanks();
    void OnClickProfile();
    void OnClickLogin();

protected:
    void Awake() override;
    void Start() override;

private:
    void showRooms();
    // The lobby tells the player when the connection is lost and when it is back.
    Puzzle::ScopedSubscription<> connectionLost, connectionBack;
    // The login and waiting checks of hosting and quick join; true when the player may go on.
    static bool mayEnterRoom();
};

}  // namespace Online
