// The lobby's ways into a room: the room list and its rows, the host popup (rules, then the
// code while waiting), quick join (random, or by a typed code) and the join-in-progress popup.
// The game-server client's answers go to fixed handlers that look their screen up when they run.
#pragma once
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "online/WireRecords.h"
#include "screens/flow/WaitNote.h"
#include "screens/popup/PopupBase.h"
#include "services/framework/Singletons.h"

#include <string>
#include <vector>

namespace Engine {
class GameObject;
class Label;
class InputField;
class UiImage;
}  // namespace Engine

namespace Online {

// The message box with an empty title and only its confirm button.
void ShowMessage(const std::string& text);
// PlayerData.FbId is set.
bool IsLoggedIn();

inline constexpr const char* MustLoginText = "You must login facebook first.";
inline constexpr const char* WaitingText = "You are waiting for player join.";
inline constexpr const char* ReadOnlyText =
    "Your scores are not saved online: this player id is held by another install of the game. "
    "Ask support to release it, then open the game again.";
inline constexpr const char* ConnectionLostText = "Connection lost \u2014 reconnecting\u2026";
inline constexpr const char* BackOnlineText = "Back online";

// What a wait on the server says of the connection: nothing while connected, that the server
// cannot be reached while no connection was ever made in this run, else that it was lost.
std::string WaitConnectionLine(bool connected, bool everConnected);
// The same for this run's session now.
std::string WaitConnectionLine();

class RoomItem : public Tavri::MonoBase {
public:
    Engine::Ref<Engine::Label> TxtMonster;
    Engine::Ref<Engine::Label> TxtMode;
    Engine::Ref<Engine::UiImage> Avatar;
    std::string Room;

    void Config(const std::string& room);
    void OnClickJoin();
    static RoomItem& Create(Engine::GameObject& parent, const std::string& name);
};

class PopupRoomList : public Tavri::SingletonGame<PopupRoomList> {
public:
    static constexpr const char* UnreachableText = "Can't reach the game server \xE2\x80\x94 retrying\xE2\x80\xA6";
    Engine::Ref<Engine::GameObject> EmptyMarker;
    // Stands in for the empty list while no connection was ever made, saying why.
    Engine::Ref<Engine::GameObject> OfflineMarker;
    Engine::Ref<Engine::GameObject> Content;   // holds the rows
    std::vector<Engine::Ref<RoomItem>> Rows;
    // Rows shown at most: a server listing thousands would hold their memory for nothing.
    static constexpr size_t MaxRows = 200;

    void Show();
    // The server's list of open rooms.
    void OnRoomList(const ResponseRoomList& list);
    static PopupRoomList& Create(Engine::GameObject& parent, Engine::Vec3 position);

    // What the list says about the connection: the unreachable line while none was ever made
    // in this run, else nothing (a dropped connection has its own banner).
    static std::string ConnectionText(bool connected, bool everConnected);

protected:
    void Update(const Engine::FrameTime& t) override;

private:
    void clearRows();
};

class PopupHostMatch : public Tavri::SingletonGame<PopupHostMatch> {
public:
    Engine::Ref<Screens::PopupBase> PopupBase;
    // HostMatchCreate: the rules (three ticks and the monster count) and the create button.
    Engine::Ref<Engine::GameObject> HostMatchCreate;
    Engine::Ref<Engine::GameObject> PanelRules;
    Engine::Ref<Engine::GameObject> ButtonCreate;
    // "Creating": the hourglass while the server makes the room, with its connection line.
    Engine::Ref<Engine::GameObject> PanelCreating;
    Engine::Ref<Screens::WaitNote> CreateWait;
    std::vector<Engine::Ref<Engine::GameObject>> Ticks;
    Engine::Ref<Engine::InputField> InputMonster;
    // HostMatchWaitPlayer: the code and the hide-and-wait button.
    Engine::Ref<Engine::GameObject> HostMatchWaitPlayer;
    Engine::Ref<Engine::Label> TxtCode;
    int Mode = 0;  // 0 Easy each time the screen loads

    void Show();
    void OnClickMode(int mode);
    void OnClickCreate();
    void OnCreated(const ResponseRoomPlayer& answer);
    void OnClickHideWait();
    void OnClickClose();
    // A whole number from 5 to 50 ("07" counts as 7).
    static bool IsValidMonsterCount(const std::string& text);
    static PopupHostMatch& Create(Engine::GameObject& canvas);

private:
    // No room came in time: the rules come back and the player is told why.
    void onCreateTimeout();
};

class PopupQuickJoin : public Tavri::SingletonGame<PopupQuickJoin> {
public:
    static constexpr int CodeLimit = 6;  // characters the room-code field takes

    Engine::Ref<Screens::PopupBase> PopupBase;
    Engine::Ref<Engine::GameObject> PanelControl;
    Engine::Ref<Engine::GameObject> PanelSearching;
    Engine::Ref<Engine::GameObject> SearchingMarker;
    // Until the server has queued the player; then the search for a rival has no end but Close.
    Engine::Ref<Screens::WaitNote> QueueWait;
    Engine::Ref<Engine::InputField> InputCode;

    void Show();
    void OnClickRandom();
    void OnQuickRoom(const ResponseRoomPlayer& answer);
    void OnClickJoinCode();
    void OnClickClose();
    static PopupQuickJoin& Create(Engine::GameObject& canvas);

private:
    void onQueueTimeout();
};

class PopupJoinRoom : public Tavri::SingletonGame<PopupJoinRoom> {
public:
    static constexpr float JoinDelay = 2.f;
    // How long a sent join may go unanswered before the player is told and the popup closes.
    static constexpr float AnswerTimeout = 15.f;
    static constexpr const char* NoAnswerText = "The game server did not answer. Try again in a moment.";
    enum class JoinMode { List, Code };

    Engine::Ref<Screens::PopupBase> PopupBase;

    void Show(JoinMode mode);
    void Hide();
    // The player gives up waiting.
    void OnClickClose();
    static PopupJoinRoom& Create(Engine::GameObject& canvas);

private:
    Engine::Routine join(JoinMode mode);
};

}  // namespace Online
