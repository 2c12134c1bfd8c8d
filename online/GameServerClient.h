// The game-server client: the one way the screens talk to the game server. Calls name what
// the player does (create a room, join by code, report a clear...); what comes back arrives as
// typed events, each with as many subscribers as want it. Every incoming body passes one
// decode function for its event before anything is raised; a body that does not decode is
// dropped. One client per App, over the App's socket session (or a link a test installs).
#pragma once
#include "engine/core/Event.h"
#include "online/RoomManager.h"
#include "online/ServerLink.h"
#include "online/WireRecords.h"
#include "puzzle/GameContext.h"
#include "screens/flow/ScreenServices.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

namespace Engine {
class App;
}

namespace Online {

// Why the server turned a join down.
enum class JoinRefusal { RoomFull, RoomMissing };

// A match result the server reports about the rival's side.
struct MatchResult {
    enum class Kind { RivalWon, RivalLost, RivalLeft } What = Kind::RivalWon;
    std::optional<std::string> SocketId;  // whose result it is
    bool WhileAway = false;               // decided while this player's connection was down
};

struct GameServerEvents {
    // Answers to this player's requests.
    Engine::Event<const ResponseRoomList&> RoomList;
    Engine::Event<const ResponseRoomPlayer&> RoomCreated;
    Engine::Event<const ResponseRoomPlayer&> QuickQueued;
    Engine::Event<Puzzle::GameDifficult, const ResponseRank&> RankList;
    Engine::Event<const ResponseRank&> ChallengeList;
    Engine::Event<const std::optional<Screens::ResponseTopPlayer>&> TopPlayers;
    Engine::Event<const std::optional<Screens::ResponseTopScorePlayer>&> TopScore;
    // Pushed by the server: the room's players (the room is booked first), a refused join,
    // the rival's clears, results and phrases.
    Engine::Event<const std::vector<PlayerRoomConfig>&> Joined;
    Engine::Event<JoinRefusal> Refused;
    Engine::Event<const ResponseEatMonster&> RivalCleared;
    Engine::Event<const MatchResult&> Result;
    Engine::Event<int> RivalPhrase;
    // This player's own phrase, for their card.
    Engine::Event<int> OwnPhrase;
    // The lobby chat, while a chat popup listens.
    Engine::Event<const ChatResponse&> LobbyHistory;
    Engine::Event<const ChatMessage&> LobbyLine;
    // The connection went, or came back.
    Engine::Event<> ConnectionLost;
    Engine::Event<> ConnectionBack;
    // Back with a new socket (the server restarted or let ours go): no match survives it.
    Engine::Event<> SessionRestarted;
    // The rival's connection dropped: the seconds the server waits for it; 0 when it is back.
    Engine::Event<int> RivalReconnecting;
};

class GameServerClient {
public:
    GameServerClient();
    ~GameServerClient();
    GameServerClient(const GameServerClient&) = delete;
    GameServerClient& operator=(const GameServerClient&) = delete;

    // The running App's client.
    static GameServerClient& Get();
    static GameServerClient& Of(Engine::App& app);

    GameServerEvents& Events() { return events; }

    // Subscribes a fixed handler once per run, by the key type `Key`: for screens whose answers
    // look their popup up when they arrive (and are kept when it is gone).
    template <class Key, class... Args>
    void ListenOnce(Engine::Event<Args...>& event, typename Engine::Event<Args...>::Listener handler) {
        if (!listening.insert(std::type_index(typeid(Key))).second) return;
        event.Subscribe(std::move(handler));
    }

    // A scripted link in place of the session (tests); nullptr puts the session back. Not owned.
    void SetLink(ServerLink* link) { installed = link; }
    ServerLink& Link();
    bool IsConnected() { return Link().IsConnected(); }

    // ---- rooms
    void ListRooms();
    void CreateRoom(const RoomBody& body);
    void QuickJoin(const RoomBody& body);
    void JoinRoom(const RoomBody& body);
    void JoinByCode(const JoinCodeBody& body);
    void LeaveRoom(const std::optional<std::string>& room);

    // ---- the match
    // The player's board has `remaining` viruses left after a clear (more than none).
    void ReportClear(const std::optional<std::string>& room, int remaining);
    // The player cleared the board (won) or was blocked (lost); both leave the match.
    // `answered` gets the server's acknowledgement of the result, when one comes.
    void ReportResult(const std::optional<std::string>& room, bool won, std::function<void(const ServerLink::Json& args)> answered = {});
    // A canned phrase to the rival, shown on the player's own card as well.
    void SendPhrase(const std::string& room, int id);

    // ---- the lobby chat
    // The chat popup listens: lines and history reach LobbyLine and LobbyHistory.
    void ListenToLobby();
    void SendLobbyLine(const ChatMessage& message);
    void RequestLobbyHistory();

    // ---- rankings and invitations
    void PutRank(const Player::PlayerData& record);
    // The same upload, acknowledged: `stored` hears whether the server kept it.
    void PutRank(const Player::PlayerData& record, std::function<void(bool stored)> stored);
    // The open connection may not write as its player (another install holds the id's token).
    bool RecordsReadOnly() { return Link().IsReadOnly(); }
    void RequestRankList(Puzzle::GameDifficult mode);
    void RequestChallengeList(const std::string& fbId);
    // False while disconnected (nothing is sent).
    bool RequestTopPlayers(int32_t mode);
    bool RequestTopScore(int32_t mode);
    void Invite(const std::string& content, const std::string& oneId);

    // The room state the social parts read (through the link, so a script can stand in).
    std::string RoomInfo() { return Link().RoomInfo(); }
    std::string RoomCode() { return Link().RoomCode(); }
    std::vector<std::string>& ChallengeMeList() { return Link().ChallengeMeList(); }

private:
    class SessionLink;

    static void noteWaiting(RoomState::Waiting kind);
    void waitAgain();
    void send(const char* ev, const std::optional<ServerLink::Json>& body, int index = 0,
              ServerLink::Answer answer = nullptr);
    void listenToSession();

    GameServerEvents events;
    std::unique_ptr<SessionLink> session;
    ServerLink* installed = nullptr;
    std::set<std::type_index> listening;
};

}  // namespace Online
