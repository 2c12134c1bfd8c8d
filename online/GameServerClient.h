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
#include "rules/Replay.h"
#include "screens/flow/ScreenServices.h"

#include <functional>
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

// The server's answer to a level win's replay (put.replay).
struct ReplayAnswer {
    enum class Kind {
        Kept,          // re-played to its win and kept: it backs the player's totals
        AlreadyKept,   // the same replay came before
        Refused,       // not verified (the reason says why), or not stored
        Unreadable,    // an answer that is no acknowledgement of ours
    } What = Kind::Unreadable;
    std::string Reason;
};
inline constexpr size_t MaxReplayReason = 300;
// Reads the acknowledgement's arguments: [true] or [false, {"reason"}]; anything else is Unreadable.
ReplayAnswer DecodeReplayAnswer(const nlohmann::ordered_json& args);

// What the server refused of a seeded race.
struct RaceRefusal {
    enum class Kind { Win, Stream } What = Kind::Win;
    std::string Room, Reason;
};
// {"room", "reason"} of win.games.refused / input.games.refused; none when it is not two
// strings of sane length.
std::optional<RaceRefusal> DecodeRaceRefusal(RaceRefusal::Kind kind, const nlohmann::ordered_json& body);

// Why the server turned a join down.
enum class JoinRefusal {
    RoomFull,
    RoomMissing,
    OtherClients,   // the room's host plays with clients that do not race seeded bottles (or other rules)
};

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
    // The server did not take this player's win (its streamed inputs do not back it) or its
    // stream (past its bounds: the match is lost); the reason as the server gave it.
    Engine::Event<const RaceRefusal&> RaceRefused;
    // What the server made of a level win's replay (put.replay).
    Engine::Event<const ReplayAnswer&> ReplayAnswered;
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

    // ---- a seeded race: this player's inputs, with their steps, streamed as the match runs
    using RaceInputs = std::function<const std::vector<Rules::TimedInput>*()>;
    static constexpr double StreamInterval = 0.25;   // seconds between two batches at most this often
    static constexpr size_t MaxBatch = 64;           // inputs in one batch
    // From now on `source`'s inputs (the game in play; none while there is none) go to the
    // server for the match in `room`.
    void BeginRace(const std::string& room, RaceInputs source);
    // Sends the inputs not sent yet, when StreamInterval has passed since the last batch (`now`
    // in seconds on any steady clock) or at once when `now` is none.
    void StreamInputs(std::optional<double> now);
    void EndRace();
    bool Racing() const { return race.has_value(); }
    // Test-only cheat (the headless client's --test-cheat-win): in a match, this many seconds in,
    // the client reports a win without clearing its bottle.
    std::optional<double> CheatWinAfterSeconds;

    // ---- the lobby chat
    // The chat popup listens: lines and history reach LobbyLine and LobbyHistory.
    void ListenToLobby();
    void SendLobbyLine(const ChatMessage& message);
    void RequestLobbyHistory();

    // ---- rankings and invitations
    void PutRank(const Player::PlayerData& record);
    // The same upload, acknowledged: `stored` hears whether the server kept it.
    void PutRank(const Player::PlayerData& record, std::function<void(bool stored)> stored);
    // A single-play level win's replay file (its bytes) for the server to re-play; `answered`
    // hears what it made of it. Dropped while disconnected.
    void PutReplay(const std::string& fbId, const std::string& replay, std::function<void(const ReplayAnswer&)> answered);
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

    struct Race {
        std::string Room;
        RaceInputs Source;
        size_t Sent = 0;
        int64_t LastStep = -1;
        std::optional<double> LastBatch;
    };
    std::optional<Race> race;

    GameServerEvents events;
    std::unique_ptr<SessionLink> session;
    ServerLink* installed = nullptr;
    std::set<std::type_index> listening;
};

}  // namespace Online
