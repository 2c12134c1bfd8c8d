/*
 * Owns the run's socket client and turns its traffic into callbacks and shared session state. The
 * first manager to wake serves the whole run, and later ones mark themselves as copies and stay
 * idle. StartSession creates the client, registers handlers, sets the credentials and connects, in
 * that order. From then on Update refreshes the credentials, reports connection changes and
 * dispatches messages each frame. The connection flag, chat hooks and pushed handlers live in
 * SessionState, so static callers can use them without holding a manager.
 */
#include "online/SocketManager.h"


#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/net/SocketIoClient.h"
#include "engine/store/PlayerPrefs.h"
#include "online/WireEvents.h"
#include "playerdata/PlayerManager.h"
#include "screens/flow/SceneNames.h"

#include <algorithm>

namespace Online {

namespace {

// Reads a body as its record; a body that is not one is dropped (false).
template <class T>
bool Read(const nlohmann::ordered_json& body, T& out) {
    // On failure `out` is left untouched.
    auto r = JsonUtils::FromJson<T>(body);
    if (!r) return false;
    out = std::move(r).value();
    return true;
}

// Gives "" when the payload is no object, has no FbId or holds one that is not a string, so
// callers can compare ids without further checks.
std::string IdOf(const nlohmann::ordered_json& auth) {
    const auto id = auth.is_object() ? auth.find("FbId") : auth.end();
    return id != auth.end() && id->is_string() ? id->get<std::string>() : std::string();
}

std::string ActiveSceneName() {
    auto* app = Engine::App::TryCurrent();
    return app ? app->ActiveScene().Name() : std::string();
}

}  // namespace

SocketManager::~SocketManager() {
    // Only the serving manager clears Live; a destroyed copy must not cut the session off from the
    // static calls.
    if (state && state->Live == this) state->Live = nullptr;
}

SessionState& SocketManager::State() { return Engine::App::Current().State<SessionState>(); }

void SocketManager::Awake() {
    SingletonGame::Awake();
    // Fetched before the copy check, so copies have a valid state pointer too.
    state = &GetApp().State<SessionState>();
    if (state->Init) {
        isCopy = true;  // the first one serves the whole run
        return;
    }
    state->Init = true;
    state->Live = this;
    EventList.clear();
    GetApp().DontDestroyOnLoad(*gameObject());
}

void SocketManager::StartSession(const std::string& address) {
    // Only the first usable address counts. A later call, a copy, or a manager that has not woken
    // yet is ignored.
    if (client || isCopy || !state) return;
    if (address.empty()) {
        Engine::Log::Warning("[Socket] no game server address: online play is off");
        return;
    }
    // A factory in the state replaces the real client; if it returns null, no session starts and a
    // later call may try again.
    if (state->ClientFactory) {
        client = state->ClientFactory(address);
    } else {
        Engine::Net::SocketIoClientOptions options;
        options.Address = address;
        client = std::make_unique<Engine::Net::SocketIoClient>(options);
    }
    if (!client) return;
    // Handlers and credentials must be in place before Connect: otherwise the first CONNECT could
    // go out without the player's id, or its answer could find no handler.
    Init();
    refreshAuth();
    client->Connect();
}

void SocketManager::Init() {
    if (!state || state->Connected || !client || handlersRegistered) return;
    handlersRegistered = true;
    // The callbacks capture the flag in the App's state, not this manager. They only flip it and
    // log; Update notices the change and raises ConnectionChanged from the frame loop.
    std::atomic<bool>* connected = &state->Connected;
    client->OnOpen = [connected](const std::string& sid) {
        *connected = true;
        Engine::Log::Info("[Socket Open] " + sid);
    };
    client->OnClose = [connected] {
        *connected = false;
        Engine::Log::Info("[Socket Close]");
    };
    client->On(Wire::Connect, [this](const Json& data) { onConnectAnswer(data); });
    registerServerEvents();
    // Attaches what Listen collected before the client existed.
    for (const auto& [ev, handler] : state->Pushed) client->On(ev, handler);
}

// Builds one of three payloads: only "races" when signed out, "FbId" and "races" when signed in
// without a matching token, and all three fields with one. The token is stored next to the id it
// was issued for, so a token kept for player A is not presented after player B signs in.
SocketManager::Json SocketManager::AuthPayload() {
    Json auth = Json::object();
    const auto* data = Player::PlayerManager::GetPlayerData();
    const std::string fbId = data ? data->FbId.value_or("") : std::string();
    if (!fbId.empty()) auth["FbId"] = fbId;
    // This build streams its inputs in seeded matches: the server pairs it only with racers,
    // whether or not the player has signed in yet.
    auth["races"] = Wire::RacesRules;
    if (fbId.empty()) return auth;
    const std::string token = Engine::PlayerPrefs::GetString(TokenKey);
    if (!token.empty() && Engine::PlayerPrefs::GetString(TokenIdKey) == fbId) auth["token"] = token;
    return auth;
}

void SocketManager::refreshAuth() {
    Json auth = AuthPayload();
    // Update calls this every frame, so an unchanged payload must not reach the client again.
    if (auth == presentedAuth) return;
    presentedAuth = auth;
    client->SetAuth(std::move(auth));
}

void SocketManager::PresentPlayer() {
    if (!client || isCopy) return;
    // The new payload has to be set before Reconnect, since the next CONNECT presents it. Example:
    // the connection opened signed out, so openId is ""; after a sign-in the payload names an id,
    // the two differ and the client reconnects. While disconnected, the refreshed payload simply
    // waits for the next connection.
    refreshAuth();
    // The server knows a connection by the id its CONNECT named: after a sign-in the player's
    // writes need a new connection, or they go out as nobody's (or read-only).
    if (state->Connected && openId != IdOf(presentedAuth)) client->Reconnect();
}

void SocketManager::onConnectAnswer(const Json& data) {
    if (!data.is_object()) return;
    // Remembers which id this connection was opened with, so PresentPlayer can tell later whether
    // the player has changed.
    openId = IdOf(presentedAuth);
    const auto token = data.find("token");
    const auto id = presentedAuth.find("FbId");
    // A token is issued for the id this connection presented; kept for every later one.
    if (token != data.end() && token->is_string() && id != presentedAuth.end() && id->is_string()) {
        Engine::PlayerPrefs::SetString(TokenIdKey, id->get<std::string>());
        Engine::PlayerPrefs::SetString(TokenKey, token->get<std::string>());
        // Puts the new token into the payload at once, so a reconnect presents it.
        refreshAuth();
    }
    const auto flag = data.find("readOnly");
    // A missing flag or one that is not a boolean reads as false, so each object answer sets the
    // state anew instead of keeping an earlier true.
    readOnly = flag != data.end() && flag->is_boolean() && flag->get<bool>();
    if (readOnly) Engine::Log::Warning("[Socket] this player id is held with another token: its records are read-only here");
}

void SocketManager::registerServerEvents() {
    // A write claimed the id before any CONNECT named it: kept as a CONNECT's token would be.
    client->On(Wire::TokenPlayers, [this](const Json& body) {
        if (!body.is_object()) return;
        const auto id = body.find("FbId");
        const auto token = body.find("token");
        // Both values must be strings before either is stored, which keeps the saved id and token
        // a pair.
        if (id == body.end() || !id->is_string() || token == body.end() || !token->is_string()) return;
        Engine::PlayerPrefs::SetString(TokenIdKey, id->get<std::string>());
        Engine::PlayerPrefs::SetString(TokenKey, token->get<std::string>());
        refreshAuth();
    });
    client->On(Wire::SendChatsResponse, [this](const Json& body) {
        // The scene is checked when the line arrives: chat that comes in during a match, for
        // example, is dropped and not saved for later.
        const std::string scene = ActiveSceneName();
        // The tall-phone lobby shows live chat as the plain one does.
        if (scene != Screens::SceneNames::MenuScene && scene != Screens::SceneNames::OnlineScene &&
            scene != Screens::SceneNames::OnlineSceneX)
            return;
        ChatMessage message;
        if (Read(body, message) && state->OnChatMessage) state->OnChatMessage(message);
    });
    client->On(Wire::ListChatsResponse, [this](const Json& body) {
        ChatResponse history;
        // An empty history is not passed on, so the chat handler gets no call for it.
        if (Read(body, history) && !history.data.empty() && state->OnChatHistory) state->OnChatHistory(history);
    });
}

void SocketManager::Update(const Engine::FrameTime&) {
    if (!client || isCopy) return;
    refreshAuth();  // a sign-in changes what the next connection presents
    // Read once, so that the whole pass works with a single value even if the flag changes
    // meanwhile.
    const bool connected = state->Connected;
    // A lost connection no longer stands for any player; the next CONNECT answer fills the id in
    // again.
    if (!connected) openId.clear();
    if (connected) state->EverConnected = true;
    if (connected != sawConnected) {
        sawConnected = connected;
        state->ConnectionChanged.Raise(connected);
    }
    // Comes last, so listeners have heard of a new connection before this frame's messages are
    // handed out.
    client->Dispatch();
}

std::string SocketManager::ResponseEvent(const std::string& ev, int index) { return Wire::ResponseEvent(ev, index); }

void SocketManager::Listen(const std::string& ev, Engine::Net::ISocketIo::Handler handler) {
    SessionState& s = State();
    // Stored as a copy for Init to attach later. If the handlers are already registered, the line
    // below attaches it right away; Init does not run through the list twice, so a handler is not
    // attached twice.
    s.Pushed.emplace_back(ev, handler);
    if (s.Live && s.Live->client && s.Live->handlersRegistered) s.Live->client->On(ev, std::move(handler));
}

void SocketManager::Send(const std::string& ev, const std::optional<Json>& msg, Callback callback) {
    Send(ev, msg, 0, std::move(callback));
}

void SocketManager::Send(const std::string& ev, const std::optional<Json>& msg, int index, Callback callback) {
    // A request made while disconnected is dropped without calling back; SendKept is the way for
    // events that must get through.
    if (!client || !state->Connected) return;
    if (msg) client->Emit(ev, *msg);
    else client->Emit(ev);
    // The index separates answers of the same event: indexes 0 and 1 give the keys "ev.0" and
    // "ev.1", each with its own callback. The message has already been emitted here, so a repeated
    // key loses only its new callback.
    const std::string key = ev + "." + std::to_string(index);
    if (!callback || std::find(EventList.begin(), EventList.end(), key) != EventList.end()) return;
    EventList.push_back(key);
    // The first callback serves every later answer of this key; later ones are dropped.
    client->On(ResponseEvent(ev, index), [callback = std::move(callback)](const Json& body) {
        callback(ResponseData{body.dump()});
    });
}

void SocketManager::SendWithAck(const std::string& ev, const Json& msg, std::function<void(bool)> done) {
    if (!client || !state->Connected) return;
    client->EmitWithAck(ev, msg, [done = std::move(done)](const Json& args) {
        // Only a leading boolean true counts as taken: [true] gives true, while [], [false] and
        // ["ok"] give false.
        if (done) done(args.is_array() && !args.empty() && args[0].is_boolean() && args[0].get<bool>());
    });
}

void SocketManager::SendWithAnswer(const std::string& ev, const Json& msg, std::function<void(const Json&)> done) {
    if (!client || !state->Connected) return;
    client->EmitWithAck(ev, msg, [done = std::move(done)](const Json& args) {
        if (done) done(args);
    });
}

void SocketManager::SendKept(const std::string& ev, const Json& msg, std::function<void(const Json& args)> answered) {
    // Has no check for an open connection, unlike Send, because the client queues the event
    // itself. Without a client it is dropped.
    if (client) client->EmitQueued(ev, msg, std::move(answered));
}

void SocketManager::SetEager(bool eager) {
    if (client) client->SetEager(eager);
}

// Static callers reach the client through Live, and without a running session the answer is false.
bool SocketManager::Recovered() {
    SessionState& s = State();
    return s.Live && s.Live->client && s.Live->client->Recovered();
}

bool SocketManager::Missed() {
    SessionState& s = State();
    return s.Live && s.Live->client && s.Live->client->Missed();
}

void SocketManager::SendChat(const ChatMessage& chatMessage) {
    if (client && state->Connected) client->Emit(Wire::SendChats, JsonUtils::ToJson(chatMessage));
}

void SocketManager::GetChatList() {
    if (client && state->Connected) client->Emit(Wire::ListChats);
}

std::string SocketManager::GetSocketId() const { return client ? client->Sid() : std::string(); }

std::string SocketManager::CurrentSocketId() {
    auto* app = Engine::App::TryCurrent();
    if (!app) return {};
    // Passes over copies and managers without a client, so the id comes from the one that runs the
    // session. Without an App or a session the result is empty.
    for (auto* m : app->FindObjectsOfType<SocketManager>(true))
        if (!m->isCopy && m->client) return m->GetSocketId();
    return {};
}

}  // namespace Online
