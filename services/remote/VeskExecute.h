// Start-up of the services, once per run: fetches the remote configuration (the primary
// address retried every second, the backup address once, then the built-in copy "config/config"),
// looks the player's country up while the profile has none, initialises the social SDK, push and
// the advert mediator, and starts the socket session with the chosen game-server address.
//
// The socket session is a seam: the online client installs its starter with SetSocketStarter;
// until then the chosen address is only recorded (ChosenServer).
#pragma once
#include "engine/core/App.h"
#include "services/framework/MonoBase.h"
#include "services/remote/VeskRespone.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VeskGame {

enum class ServerType { VPS = 0, LOCAL = 1 };

class VeskExecute : public Tavri::MonoBase {
public:
    // Settings, entered with the scene (assets/settings/services.json).
    std::string urlDropbox;   // primary address of the configuration document
    std::string urlParsebin;  // backup address
    std::string GeoUrl;       // geolocation service
    std::string PushId;       // push application id; empty disables push set-up
    VeskGame::ServerType ServerType = ServerType::VPS;
    std::string LocalServer;  // game server used when ServerType is LOCAL

    // The running App's configuration and start-up flags.
    static bool& IsLoaded() { return run().IsLoaded; }
    static bool& IsInit() { return run().IsInit; }
    static Config& GameConfig() { return run().GameConfig; }
    static std::optional<VeskGame::GameData>& GameData() { return run().GameData; }
    static std::optional<std::vector<MoreGameData>>& MoreGameList() { return run().MoreGameList; }

    int responseCount = 1;  // backup fetches still allowed

    void GetData(const std::string& url);
    void GetOtherData();
    // Takes the document over; false (and IsLoaded false again) when the text is not one.
    bool PaserData(const std::string& jsonText);
    void OneSignalConfig();
    Engine::Routine StartGetData();
    void HandleNotificationReceived(const std::string& notification) { (void)notification; }
    void HandleNotificationOpened(const std::string& result) { (void)result; }

    // The socket session's start with a "host:port" address; replaces any earlier starter.
    using SocketStarter = std::function<void(const std::string& address)>;
    static void SetSocketStarter(SocketStarter starter);
    // The game-server address chosen when the document was taken over; empty: none started.
    static const std::string& ChosenServer();

protected:
    void Awake() override;

private:
    struct Run {
        bool IsLoaded = false;
        bool IsInit = false;
        Config GameConfig;
        std::optional<VeskGame::GameData> GameData;
        std::optional<std::vector<MoreGameData>> MoreGameList;
        SocketStarter Starter;
        std::string Chosen;
    };
    static Run& run() { return Engine::RunStateOf<Run>(); }
    void startSocket(const std::string& address);
};

}  // namespace VeskGame
