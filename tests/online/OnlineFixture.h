// The whole game's scenes with online play, headless, on a scripted socket.io client: a test
// opens and closes the connection, reads what the game emitted and pushes server events, which
// the game takes in on its next frame as it would from the network.
#pragma once
#include "engine/net/SocketIoClient.h"
#include "online/ChallengePanel.h"
#include "online/ChallengePopups.h"
#include "online/IconWait.h"
#include "online/OnlinePopups.h"
#include "online/OnlineScenes.h"
#include "online/OnlineScreen.h"
#include "online/RoomManager.h"
#include "online/SocketManager.h"
#include "screens/popup/PopupUI.h"
#include "tests/screens_flow/ScreensFixture.h"

#include <functional>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace OnlineTest {

using Json = nlohmann::ordered_json;

class FakeSocketIo : public Engine::Net::ISocketIo {
public:
    struct Emitted {
        std::string Event;
        std::optional<Json> Body;
        std::function<void(const Json& args)> Answered;   // EmitQueued's answer callback, if any
    };
    std::vector<Emitted> Sent;
    Json Auth;
    bool Connected = false;
    std::string SessionId;

    void Connect() override {}
    void On(const std::string& event, Handler handler) override { handlers[event].push_back(std::move(handler)); }
    void Emit(std::string_view event) override {
        if (Connected) Sent.push_back({std::string(event), std::nullopt});
    }
    void Emit(std::string_view event, const Json& body) override {
        if (Connected) Sent.push_back({std::string(event), body});
    }
    void Dispatch() override {
        auto batch = std::move(inbox);
        inbox.clear();
        for (auto& [event, body, missed] : batch)
            if (auto it = handlers.find(event); it != handlers.end()) {
                dispatchingMissed = missed;
                for (auto& h : std::vector<Handler>(it->second)) h(body);
                dispatchingMissed = false;
            }
    }
    bool Missed() const override { return dispatchingMissed; }
    bool IsConnected() const override { return Connected; }
    std::string Sid() const override { return SessionId; }
    void SetAuth(Json auth) override { Auth = std::move(auth); }
    // As the real client: sent now, or held for a connection that takes the socket back.
    void EmitQueued(std::string_view event, const Json& body, std::function<void(const Json& args)> answered) override {
        (Connected ? Sent : Queued).push_back({std::string(event), body, std::move(answered)});
    }
    bool Recovered() const override { return WasRecovered; }
    void SetEager(bool e) override { Eager = e; }
    std::vector<Emitted> Queued;
    bool WasRecovered = false;
    bool Eager = false;

    // `recovered`: the server gave the earlier socket back; what was queued goes out then.
    void Open(const std::string& sid, bool recovered = false) {
        SessionId = sid;
        Connected = true;
        WasRecovered = recovered;
        if (recovered) Sent.insert(Sent.end(), Queued.begin(), Queued.end());
        Queued.clear();
        if (OnOpen) OnOpen(sid);
    }
    void Drop() {
        Connected = false;
        if (OnClose) OnClose();
    }
    // `missed`: kept by the server while the connection was down, handed over at the recovery.
    void Push(const std::string& event, Json body = Json::object(), bool missed = false) {
        inbox.emplace_back(event, std::move(body), missed);
    }
    size_t HandlerCount(const std::string& event) const {
        auto it = handlers.find(event);
        return it == handlers.end() ? 0 : it->second.size();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& s : Sent) out.push_back(s.Event);
        return out;
    }
    const Emitted* Last(const std::string& event) const {
        for (auto it = Sent.rbegin(); it != Sent.rend(); ++it)
            if (it->Event == event) return &*it;
        return nullptr;
    }

private:
    std::map<std::string, std::vector<Handler>> handlers;
    std::deque<std::tuple<std::string, Json, bool>> inbox;
    bool dispatchingMissed = false;
};

class OnlineFixture : public ScreensTest::ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        Online::SocketManager::ClientFactory() = [this](const std::string&) {
            auto fake = std::make_unique<FakeSocketIo>();
            socket = fake.get();
            return fake;
        };
        Screens::ScreenScenesOptions screens;
        screens.LoadingExtras = [](Engine::Scene& scene) { Online::AddOnlineSession(scene); };
        screens.OnlineExtras = [](Engine::Scene& scene, bool tall) { Online::BuildOnlineLobby(scene, tall); };
        screens.MenuExtras = [](Engine::Scene& scene) { Online::AddWaitingIcon(scene); };
        Screens::RegisterScreenScenes(app, screens);
        Puzzle::MainGameSceneOptions game;
        game.Decorate = Screens::DecorateWithGameScreens([](Engine::Scene& scene, const Puzzle::MainGameSceneParts& parts) {
            Online::DecorateMatch(scene, parts);
        });
        Puzzle::RegisterPuzzleScenes(app, game);
        Puzzle::GameManager::RoomNumberMonsterSource() = [] { return Online::RoomManager::GetNumberMonster(); };
    }
    // Boots to the menu with a session on the scripted client, connected as `sid`.
    void Connect(const std::string& sid = "me") {
        Boot();
        Online::SocketManager::Instance()->StartSession("127.0.0.1:1");
        ASSERT_NE(socket, nullptr);
        socket->Open(sid);
        Frames(1);
    }
    void SignIn(const std::string& fbId = "fb-me", const std::string& name = "Me") {
        Player::PlayerManager::SetFbId(fbId);
        Player::PlayerManager::SetUsername(name);
        Player::PlayerManager::SetCountryCode(std::string("US"));
    }
    // Pushes a server event and lets the game take it in.
    void Server(const std::string& event, Json body = Json::object(), bool missed = false) {
        socket->Push(event, std::move(body), missed);
        Frames(1);
    }
    static Json Players(std::initializer_list<std::pair<const char*, const char*>> sidAndName) {
        Json list = Json::array();
        for (auto& [sid, name] : sidAndName)
            list.push_back({{"FbId", std::string("fb-") + name}, {"Username", name}, {"CountryCode", "US"}, {"SocketId", sid}});
        return list;
    }
    // Both players in a room of `monsters` viruses and `mode`, on the match scene.
    void StartMatch(int monsters, int mode) {
        Online::RoomManager::RoomInfo() = "r_fb-me_" + std::to_string(monsters) + "_" + std::to_string(mode) + "_2_123456";
        Server("join.rooms.response", {{"players", Players({{"me", "Me"}, {"rival", "Rival"}})}});
        Step(0.5);
        ASSERT_EQ(Scene(), "MainGameScene");
        socket->Sent.clear();
    }
    static Player::ChallengeConfig Stats() { return Profile().ModeChallenge; }

    FakeSocketIo* socket = nullptr;
};

}  // namespace OnlineTest
