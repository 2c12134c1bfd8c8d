// The game's side of the server: rooms, matches, lobby chat, rankings and
// invitations, driven by the Socket.IO events of connected players. Thread-safe:
// the transport calls it from many threads; room state sits under one mutex and
// packets are sent after it is released.
#pragma once

#include "server/game/Cluster.h"
#include "server/game/Metrics.h"
#include "server/game/Peer.h"
#include "server/game/ShardedSharedMutex.h"
#include "server/storage/Storage.h"

#include <boost/container/small_vector.hpp>

#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace capsa::server {

struct HubOptions {
    double EventsPerSecond = 50;      // per connection, sustained
    double EventBurst = 100;          // per connection, bucket size
    // The game paces lobby lines and match phrases at one per 3 s each; 0.5 s for network jitter.
    double ChatIntervalSeconds = 2.5;
    double PhraseIntervalSeconds = 2.5;
    size_t MaxListedRooms = 200;
    int ChatHistory = 50;
    int RankListSize = 100;
    int TopPlayers = 3;
    int ChallengeListSize = 50;
    int MaxPendingWrites = 16;        // per connection: writes queued to storage at once
};

class GameHub : public SocketHandler, public ClusterHost {
public:
    GameHub(Storage& storage, Metrics& metrics, HubOptions options = {});
    ~GameHub() override;

    // Binds the connection to the FbId of its CONNECT auth and checks or issues that id's
    // player token (see server/README.md, "Player token").
    Json Admit(const std::shared_ptr<Peer>& peer, const Json& auth) override;
    void OnConnect(const std::shared_ptr<Peer>& peer) override;
    void OnEvent(const std::shared_ptr<Peer>& peer, const std::string& name, Json args,
                 std::optional<uint64_t> ackId) override;
    // The match relay `eat.monster.games` in the exact form the game sends, read without a
    // JSON tree; anything else is left to OnEvent.
    bool OnEventText(const std::shared_ptr<Peer>& peer, std::string_view args) override;
    void OnDisconnect(const std::shared_ptr<Peer>& peer, std::string_view reason) override;
    // From now on a lost connection decides no match: the players were not beaten,
    // the server went away.
    void OnShutdown() override { shuttingDown = true; }

    struct RoomCounts {
        size_t Waiting = 0;
        size_t Playing = 0;
    };
    RoomCounts CountRooms();

    // Shares rooms, quick join, results and relays with the other nodes (before the first
    // connection; the cluster must outlive the hub's use of it). Without one the hub is a
    // single node.
    void AttachCluster(Cluster* c) { cluster = c; }

    // ClusterHost: called on the cluster's threads.
    void DeliverRelayed(const std::string& sid, std::string packet) override;
    void OnClusterMessage(const std::string& json) override;
    void OnLobbyLine(std::string packet) override;
    std::vector<std::string> RemoteNodes() override;
    void OnNodesDead(const std::vector<std::string>& nodes) override;
    void OnClusterBack() override;
    void OnGivenUp() override;

    // Seconds on a monotonic clock; tests replace it to step rate limits.
    void SetClock(std::function<double()> clock);
    // Called (on the storage thread) after an invitation joined the outbox.
    std::function<void()> OnInviteQueued;

private:
    struct Seat {
        std::shared_ptr<Peer> Who;
        Json Config;   // PlayerRoomConfig
        std::string Node;   // the node the player is on; empty: this one
    };
    struct Room {
        std::string Str;
        std::string Code;
        bool Quick = false;
        bool Playing = false;
        std::atomic<bool> Decided{false};   // a result has been given: no second one
        uint64_t Seq = 0;
        std::vector<Seat> Seats;
        bool Shared = false;   // registered with the cluster (this node holds the room)
        uint64_t Match = 0;    // the cluster's number of the room: names its match on every node
    };
    struct Player {
        std::shared_ptr<Peer> Who;
        std::string FbId;   // the CONNECT's id, else the first id the connection presented
        bool HoldsToken = false;   // presented or was given the token of FbId
        std::shared_ptr<Room> InRoom;
        double Tokens = 0;
        double LastRefill = 0;
        double LastChat = -1e18;     // lobby line
        double LastPhrase = -1e18;   // in-match phrase
        uint64_t Refusals = 0;
        std::shared_ptr<std::atomic<int>> PendingWrites = std::make_shared<std::atomic<int>>(0);
        // Set while one of this player's events is handled: the check of SocketHandler's
        // one-event-at-a-time rule, which the relays rely on (see m below).
        std::atomic<bool> InEvent{false};
    };
    // Room for a relay's one packet without a heap allocation.
    using Outbox = boost::container::small_vector<std::pair<std::shared_ptr<Peer>, std::string>, 2>;
    // Handlers run under the mutex (see below); false means the event is refused.
    using Handler = bool (GameHub::*)(Player&, const Json&, std::optional<uint64_t>, Outbox&);

    bool ListRooms(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool CreateRoom(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool QuickRoom(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool JoinRoom(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool JoinCodeRoom(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool LeaveRoom(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool EatMonster(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool RelayMonster(Player& p, std::string_view room, int monster, Outbox& out);
    bool WinGame(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool LoseGame(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool ChatGame(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool LeaveGame(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool SendChat(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool ListChats(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool PutRanks(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool ListRanks(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool TopRanks(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool TopScoreRanks(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool ChallengeRanks(Player&, const Json&, std::optional<uint64_t>, Outbox&);
    bool Invite(Player&, const Json&, std::optional<uint64_t>, Outbox&);

    static const std::unordered_map<std::string, Handler>& Handlers();
    // One event of `peer`: its player found under the lock (shared or exclusive), the
    // one-at-a-time check and the rate limit, then `run(player, outbox)`, whose false
    // refuses the event; the outbox is sent after the lock is released.
    template <class Run>
    void Dispatch(const std::shared_ptr<Peer>& peer, const std::string& name, bool sharedLock, Run&& run);

    // Shared steps
    struct RoomRequest {
        std::string Str;
        Json Config;
    };
    std::optional<RoomRequest> ReadRoomRequest(Player& p, const Json& body, bool ownRoom);
    bool Claim(Player& p, const std::string& fbId);
    // May write as its player: the id holds no token, or the connection proved it.
    bool MayWrite(const Player& p) const;
    // A write refused for want of the token: answers [false] when asked to; false.
    bool RefuseWrite(Player& p, std::optional<uint64_t> ackId, Outbox& out);
    // A write the storage queue or the connection's share of it cannot take now.
    bool RefuseBusy(Player& p, const char* event, std::optional<uint64_t> ackId, Outbox& out);
    // Takes one of the connection's pending writes; false when it has none left.
    bool BeginWrite(Player& p);
    bool TakeToken(Player& p, double now);
    // The storage learned the token hash that holds for an id (another node's claim).
    void LearnTokenHash(const std::string& fbId, const std::string& sha256);
    // True (and `last` moves to `now`) when `interval` has passed since `last`.
    static bool Paced(double& last, double interval, double now);
    std::shared_ptr<Room> SeatedRoom(Player& p, const Json& body);
    Seat* OtherSeat(Room& room, const Peer& me);
    void SitDown(Player& p, const std::shared_ptr<Room>& room, Json config);
    void LeaveCurrent(Player& p);
    void RemoveRoom(const std::shared_ptr<Room>& room);
    void AddRoom(const std::shared_ptr<Room>& room);
    void Refuse(Player* p, const Peer& who, const std::string& event, const char* why);
    // The first result of a match, across nodes when a seat is on another one.
    bool DecideResult(Room& room, const Seat& other);
    // Redis is away: a new match cannot start; answered as a failed join.
    bool RefuseNoCluster(Player& p, const char* event, Outbox& out);
    SharedRoom ShareOf(const Player& p, const RoomRequest& req) const;
    // Takes the seat of a room that another node holds (the cluster claimed it for p).
    void JoinRemote(Player& p, const SharedRoom& room, Json config, std::string_view hostEvent,
                    std::string_view joinerEvent, bool joinerGetsRoom, Outbox& out);
    // A room of this node claimed through the cluster: the seat is taken here.
    bool JoinLocalClaim(Player& p, const SharedRoom& claimed, Json config, std::string_view hostEvent,
                        std::string_view joinerEvent, bool joinerGetsRoom, Outbox& out);
    void DropRemoteSeats(const std::shared_ptr<Room>& room, const std::vector<std::string>& nodes, Outbox& out);
    void Broadcast(const std::string& packet);
    static Json PlayersOf(const Room& room);
    static void Push(Outbox& out, const std::shared_ptr<Peer>& to, std::string_view event, const Json& body);
    // {"socketId":from[,key:value]} on `event`, encoded without a JSON tree.
    static void PushRelay(Outbox& out, const std::shared_ptr<Peer>& to, std::string_view event, const std::string& from,
                          std::string_view key = {}, int value = 0);
    static std::string AckText(uint64_t id, const Json& args);

    Storage& storage;
    Metrics& metrics;
    HubOptions options;
    std::function<double()> clock;
    std::atomic<bool> shuttingDown{false};
    Cluster* cluster = nullptr;

    // Exclusive for anything that changes rooms or players; shared for the match relays,
    // which only read them, except their sender's own fields (rate tokens, chat pace,
    // refusals). Those stay race-free because the transport never overlaps two events of
    // one connection (SocketHandler::OnEvent); OnEvent checks that with Player::InEvent.
    // Sharded: the relays of different threads never touch the same lock word.
    ShardedSharedMutex m;
    std::unordered_map<std::string, Player> players;   // by socket id
    std::unordered_map<std::string, std::shared_ptr<Room>> rooms;   // by room string
    std::unordered_multimap<std::string, std::shared_ptr<Room>> roomsByCode;
    std::map<uint64_t, std::shared_ptr<Room>> quickWaiting;   // oldest first
    uint64_t nextSeq = 1;
    // Rooms with a seat on another node, by room string and match number (a restarted Redis
    // numbers matches from 1 again).
    std::map<std::pair<std::string, uint64_t>, std::shared_ptr<Room>> crossRooms;
    std::unordered_map<std::string, std::string> tokenHashes;   // by FbId: SHA-256 of its token
    struct Admitted {
        std::string FbId;
        bool HoldsToken = false;
    };
    std::unordered_map<std::string, Admitted> admitted;   // by socket id, until OnConnect
};

} // namespace capsa::server
