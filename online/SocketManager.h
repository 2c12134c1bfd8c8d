// The game's one connection to the game server, alive from its first creation to the end of
// the run (its App). It emits named events with an optional JSON body, routes each request's
// answer to the first callback given for it (by a naming rule on the event name), and hands
// what the server pushes on its own to the handlers listening for it (the game-server client's).
//
// Handlers run on the main thread: the client queues what arrives and Update() hands it over
// once per frame, in arrival order. Only IsConnected is written from the network thread.
//
// What outlives one instance (the flags, the chat callbacks, the client factory) is the App's
// run state, so every App starts without a session.
#pragma once
#include "engine/core/Event.h"
#include "engine/json/JsonUtils.h"
#include "engine/net/SocketIoClient.h"
#include "online/WireRecords.h"
#include "services/framework/Singletons.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Online {

using SocketClientFactory = std::function<std::unique_ptr<Engine::Net::ISocketIo>(const std::string& address)>;

class SocketManager;

// One run's session flags and hooks, held by the App.
struct SessionState {
    std::atomic<bool> Connected{false};
    bool EverConnected = false;  // a connection was made in this run (seen on the main thread)
    bool Init = false;
    std::function<void(const ChatMessage&)> OnChatMessage;
    std::function<void(const ChatResponse&)> OnChatHistory;
    SocketClientFactory ClientFactory;
    // Handlers of pushed events, registered on every client the session makes.
    std::vector<std::pair<std::string, Engine::Net::ISocketIo::Handler>> Pushed;
    // Raised on the main thread when the connection goes (false) or opens (true).
    Engine::Event<bool> ConnectionChanged;
    SocketManager* Live = nullptr;  // the instance that serves the run
};

class SocketManager : public Tavri::SingletonGame<SocketManager> {
public:
    using Json = nlohmann::ordered_json;
    using Callback = std::function<void(const ResponseData&)>;

    // The running App's session state.
    static SessionState& State();
    static std::atomic<bool>& IsConnected() { return State().Connected; }
    static bool& IsInit() { return State().Init; }
    // One key per request kind that already has a response handler: event + "." + index.
    std::vector<std::string> EventList;

    // The lobby chat's callbacks (the chat popup sets them each time it opens).
    static std::function<void(const ChatMessage&)>& OnChatMessage() { return State().OnChatMessage; }
    static std::function<void(const ChatResponse&)>& OnChatHistory() { return State().OnChatHistory; }

    // Every later arrival of the pushed event `ev` goes to `handler` (the run's session, now and
    // after a reconnect).
    static void Listen(const std::string& ev, Engine::Net::ISocketIo::Handler handler);

    // Makes the client that StartSession uses; tests put a scripted one here.
    static SocketClientFactory& ClientFactory() { return State().ClientFactory; }

    ~SocketManager() override;

    // Connects to the game server at "host[:port]" and runs Init; an empty address starts no
    // session (IsConnected stays false). A second call while a session exists does nothing.
    void StartSession(const std::string& address);
    // Registers the connection handlers and the fixed server-event handlers, unless connected.
    void Init();

    void Send(const std::string& ev, const std::optional<Json>& msg, Callback callback = {});
    void Send(const std::string& ev, const std::optional<Json>& msg, int index, Callback callback);
    template <JsonRecordDetail::Record T>
    void Send(const std::string& ev, const T& record, Callback callback = {}) {
        Send(ev, std::optional<Json>(JsonUtils::ToJson(record)), 0, std::move(callback));
    }
    template <JsonRecordDetail::Record T>
    void Send(const std::string& ev, const T& record, int index, Callback callback) {
        Send(ev, std::optional<Json>(JsonUtils::ToJson(record)), index, std::move(callback));
    }

    // Emits with an acknowledgement; `done` gets true when the server answers [true], false
    // when it refuses. Dropped (never called) while disconnected.
    void SendWithAnswer(const std::string& ev, const Json& msg, std::function<void(const Json& args)> done);
    void SendWithAck(const std::string& ev, const Json& msg, std::function<void(bool)> done);
    // Sent now or once the same socket is back, until the server took it (see ISocketIo::EmitQueued).
    void SendKept(const std::string& ev, const Json& msg, std::function<void(const Json& args)> answered = {});
    void SetEager(bool eager);
    // The open connection took the earlier socket back (its match and rooms with it).
    static bool Recovered();
    // While an event is handled: it was sent while this player's connection was down, and
    // only reached the game with the recovery.
    static bool Missed();
    // Connects again when the open connection does not present the current player id.
    void PresentPlayer();
    // The player id the open connection presented to the server; empty when none.
    const std::string& PresentedId() const { return openId; }
    // The server answered the open connection's CONNECT as read-only (see onConnectAnswer).
    bool ReadOnly() const { return readOnly; }

    void SendChat(const ChatMessage& chatMessage);
    void GetChatList();

    // The session id the server gave this connection; empty before the first open.
    std::string GetSocketId() const;
    // The live instance's GetSocketId, or empty when none exists.
    static std::string CurrentSocketId();
    bool HasSession() const { return client != nullptr; }

    // The player token: the server hands one out on the first connection that names a player
    // id; it is kept in the preference store and presented with the id on every later one.
    static constexpr const char* TokenKey = "online_token";
    static constexpr const char* TokenIdKey = "online_token_id";
    // The CONNECT auth payload for the current player: {"FbId", "token"} as far as known.
    static Json AuthPayload();

protected:
    void Awake() override;
    void Update(const Engine::FrameTime& t) override;

private:
    static std::string ResponseEvent(const std::string& ev, int index);
    void registerServerEvents();
    void refreshAuth();
    void onConnectAnswer(const Json& data);

    SessionState* state = nullptr;  // the App's; the network thread writes only its flag
    std::unique_ptr<Engine::Net::ISocketIo> client;
    bool isCopy = false;
    bool handlersRegistered = false;
    Json presentedAuth;  // what the next CONNECT presents
    std::string openId;  // the player id the open connection presented; empty when none
    bool readOnly = false;
    bool sawConnected = false;  // the connection as the last frame saw it
};

}  // namespace Online
