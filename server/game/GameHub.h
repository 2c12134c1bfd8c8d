// The game's side of the server: rooms, matches, lobby chat, rankings and
// invitations, driven by the Socket.IO events of connected players. Thread-safe:
// the transport calls it from many threads; room state sits under one mutex and
// packets are sent after it is released. Its parts, one file each: admission
// (Admission.cpp), rooms (Rooms.cpp), the match (Match.cpp), lobby chat (Chat.cpp),
// rankings (Rankings.cpp), invitations (Invitations.cpp); dispatch and rate limits here
// (GameHub.cpp). Where rooms are found and claimed is a RoomDirectory.
#pragma once

#include "rules/Replay.h"
#include "rules/Session.h"
#include "server/game/Metrics.h"
#include "server/game/Peer.h"
#include "server/game/RoomDirectory.h"
#include "server/game/ShardedSharedMutex.h"
#include "server/game/Validation.h"
#include "server/storage/Storage.h"

#include <boost/container/small_vector.hpp>

#include <array>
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
    // A racing player's inputs may run this far ahead of the match's time (clocks, latency).
    double RaceSlackSeconds = 5;
    // Refuse the results of players who did not announce that they race seeded bottles.
    bool RequireVerified = false;
    // Easy, Normal and Hard rank only the totals that verified replays back.
    bool RanksVerifiedOnly = false;
    // Where match seeds come from; none: the system's secure source. Tests fix it.
    std::function<uint32_t()> SeedSource;
    // A dropped player's seat in a running match waits this long per drop, and a match
    // holds seats at most SeatHolds times or SeatBudgetSeconds in all.
    double SeatWindowSeconds = 15;
    int SeatHolds = 3;
    double SeatBudgetSeconds = 30;
};

class GameHub : public SocketHandler {
public:
    // Reaches the hub's tables under its lock, from the cluster's threads.
    friend class RedisRoomDirectory;

    GameHub(Storage& storage, Metrics& metrics, HubOptions options = {});
    ~GameHub() override;

    // Binds the connection to the FbId of its CONNECT auth and checks or issues that id's
    // player token (see server/README.md, "Player token").
    Json Admit(const std::shared_ptr<Peer>& peer, const Json& auth) override;
    // An operator's release of a claimed id (the player lost its token): the id holds no token
    // from now on, here and in the database; the next CONNECT or write naming it claims it.
    // False when the id held none.
    bool ReleasePlayer(const std::string& fbId);
    // An operator's deletion of everything kept of a player: its claim, rank record, replays and
    // verified totals (queued to storage).
    void DeletePlayer(const std::string& fbId);
    void OnConnect(const std::shared_ptr<Peer>& peer) override;
    void OnEvent(const std::shared_ptr<Peer>& peer, const std::string& name, Json args,
                 std::optional<uint64_t> ackId) override;
    // The match relay `eat.monster.games` in the exact form the game sends, read without a
    // JSON tree; anything else is left to OnEvent.
    bool OnEventText(const std::shared_ptr<Peer>& peer, std::string_view args) override;
    void OnDisconnect(const std::shared_ptr<Peer>& peer, std::string_view reason) override;
    // A player of a running match gets the seat window (its rival is told it is
    // reconnecting); anyone else the whole window.
    std::chrono::milliseconds OnHeld(const std::shared_ptr<Peer>& peer, std::chrono::milliseconds window) override;
    void OnRecovered(const std::shared_ptr<Peer>& peer) override;
    // From now on a lost connection decides no match: the players were not beaten,
    // the server went away.
    void OnShutdown() override { shuttingDown = true; }

    struct RoomCounts {
        size_t Waiting = 0;
        size_t Playing = 0;
    };
    RoomCounts CountRooms();

    // A running match as spectators may see it: no socket ids, player ids or tokens.
    struct LiveSeat {
        std::string Name, Country;
        int Left = -1;   // viruses left as last reported; -1 before the first report
    };
    struct LiveMatch {
        std::string Code;
        int Viruses = 0;          // at the start, from the room's rules
        int64_t RunningMs = 0;
        std::vector<LiveSeat> Seats;
    };
    // The matches running on this node, under the shared lock.
    std::vector<LiveMatch> LiveMatches();

    // Finds and claims rooms in `d` instead of this process alone (before the first
    // connection; `d` must outlive the hub's use of it).
    void UseDirectory(RoomDirectory& d) { directory = &d; }
    // Every connection here gets `packet`.
    void Broadcast(const std::string& packet);

    // Seconds on a monotonic clock; tests replace it to step rate limits.
    void SetClock(std::function<double()> clock);
    // Called (on the storage thread) after an invitation joined the outbox.
    std::function<void()> OnInviteQueued;

private:
    // A connection's writes between acceptance and their answer, and the reads waiting for
    // them (read-your-writes); shared with the storage callbacks.
    struct PendingWrites {
        std::mutex M;
        int Count = 0;
        std::vector<std::function<void()>> Reads;
        bool TryBegin(int limit);
        // One write answered: the reads waiting run once none is left.
        void End();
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
        std::shared_ptr<PendingWrites> Writes = std::make_shared<PendingWrites>();
        int32_t Races = 0;   // the rules version the CONNECT announced; 0: not announced
        // A racing player's side of the match, re-played from its inputs as they arrive.
        struct Race {
            Rules::SessionConfig Config;
            Rules::Session Game;
            std::string Room;
            double StartedAt = 0;
            int64_t Second = -1;   // the simulated second the pace counts
            int32_t InSecond = 0;
            int64_t Inputs = 0;
            std::vector<Rules::TimedInput> Log;   // kept as the match side's replay when it ends
            Race(const Rules::SessionConfig& c, std::string room) : Config(c), Game(c), Room(std::move(room)) {}
        };
        std::unique_ptr<Race> Racing;
        double HeldSince = -1;   // its connection dropped while seated in a match, waiting for it
        // Set while one of this player's events is handled: the check of SocketHandler's
        // one-event-at-a-time rule, which the relays rely on (see m below).
        std::atomic<bool> InEvent{false};
    };
    // Room for a relay's one packet without a heap allocation.
    using Outbox = boost::container::small_vector<std::pair<std::shared_ptr<Peer>, std::string>, 2>;
    // An event's acknowledgement id. A handler that answers it itself (now, or after a commit)
    // resets it; Dispatch answers the rest: [true] when accepted, [false, {reason}] when refused.
    using AckId = std::optional<uint64_t>;
    // Handlers run under the mutex (see below); false means the event is refused.
    using Handler = bool (GameHub::*)(Player&, const Json&, AckId&, Outbox&);
    // The events that find or claim a room: their directory's reservation is made before
    // the exclusive lock, their checks run under it.
    using RoomHandler = bool (GameHub::*)(Player&, const Json&, const RoomAsk&, Reservation&, Outbox&);

    bool ListRooms(Player&, const std::optional<std::vector<std::string>>& everyNode, Outbox&);
    bool CreateRoom(Player&, const Json&, const RoomAsk&, Reservation&, Outbox&);
    bool QuickRoom(Player&, const Json&, const RoomAsk&, Reservation&, Outbox&);
    bool JoinRoom(Player&, const Json&, const RoomAsk&, Reservation&, Outbox&);
    bool JoinCodeRoom(Player&, const Json&, const RoomAsk&, Reservation&, Outbox&);
    bool LeaveRoom(Player&, const Json&, AckId&, Outbox&);
    bool EatMonster(Player&, const Json&, AckId&, Outbox&);
    bool RelayMonster(Player& p, std::string_view room, int monster, Outbox& out);
    bool WinGame(Player&, const Json&, AckId&, Outbox&);
    bool InputGames(Player&, const Json&, AckId&, Outbox&);
    // A seeded match starts: each racing player's side is re-played from now on.
    void StartRace(Player& p, const Room& room);
    // Whether this player's record clears the bottle within the match's time; why not when not.
    std::string RaceBacksWin(const Player& p) const;
    // The player's race is over: its side is kept as a replay (bounded, see Storage).
    void EndRace(Player& p);
    // put.replay: its body, id and share of writes checked under the lock, its replay re-played
    // with no lock held, then kept.
    struct ReplayCheck {
        std::shared_ptr<Peer> Who;
        std::shared_ptr<PendingWrites> Writes;
        std::string FbId, Text, Token;
        AckId Ack;
    };
    void PutReplayEvent(const std::shared_ptr<Peer>& peer, const std::string& name, const Json& body, AckId ackId);
    bool PutReplay(Player& p, const Json& body, AckId& ackId, Outbox& out, std::optional<ReplayCheck>& check);
    void VerifyAndKeep(ReplayCheck check);
    // A stream past its bounds: the match goes to the rival.
    void ForfeitRace(Player& p, Room& room, const std::string& why, AckId& ackId, Outbox& out);
    // A join of a racer into a non-racer's room, or the other way round.
    bool RefuseMixedPairing(Player& p, const Room& room, Outbox& out);
    bool RefuseMixedPairing(Player& p, int32_t hostRaces, Outbox& out);
    bool LoseGame(Player&, const Json&, AckId&, Outbox&);
    bool ChatGame(Player&, const Json&, AckId&, Outbox&);
    bool LeaveGame(Player&, const Json&, AckId&, Outbox&);
    bool SendChat(Player&, const Json&, AckId&, Outbox&);
    bool ListChats(Player&, const Json&, AckId&, Outbox&);
    bool PutRanks(Player&, const Json&, AckId&, Outbox&);
    bool ListRanks(Player&, const Json&, AckId&, Outbox&);
    bool TopRanks(Player&, const Json&, AckId&, Outbox&);
    bool TopScoreRanks(Player&, const Json&, AckId&, Outbox&);
    bool ChallengeRanks(Player&, const Json&, AckId&, Outbox&);
    bool Invite(Player&, const Json&, AckId&, Outbox&);

    static constexpr size_t MaxRoomStringLength = 4 * MaxIdLength;

    static const std::unordered_map<std::string, Handler>& Handlers();
    // One event of `peer`: its player found under the lock (shared or exclusive), the
    // one-at-a-time check and the rate limit, then `run(player, outbox)`, whose false
    // refuses the event; the outbox is sent after the lock is released.
    template <class Run>
    void Dispatch(const std::shared_ptr<Peer>& peer, const std::string& name, bool sharedLock, AckId ackId, Run&& run);
    // A room event: the player's turn and rate limit under the shared lock, the directory's
    // reservation with no lock held, then `h` under the exclusive lock; what `h` did not
    // use is released.
    void RoomEvent(const std::shared_ptr<Peer>& peer, const std::string& name, const Json& body, RoomAsk::Kind kind,
                   RoomHandler h, AckId ackId);
    // The ask of a room event, read under the shared lock; false when its checks under the
    // exclusive lock would refuse it anyway (nothing is reserved then).
    bool ReadAsk(RoomAsk::Kind kind, const Player& p, const Json& body, RoomAsk& ask) const;
    // list.rooms: every node's rooms are read before the lock.
    void ListRoomsEvent(const std::shared_ptr<Peer>& peer, const std::string& name, AckId ackId);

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
    bool RefuseWrite(Player& p, const char* event, AckId& ackId, Outbox& out);
    // A write the storage queue or the connection's share of it cannot take now.
    bool RefuseBusy(Player& p, const char* event, AckId& ackId, Outbox& out);
    // The first write for an id nobody has claimed claims it for this connection: returns the
    // new token, else empty. The token goes in the write's answer, and to a write sent without
    // an acknowledgement id on token.players.
    std::string ClaimOnWrite(Player& p, Outbox& out);
    // [true] (or [true, {"token"}]) and [false, {...}] of a write, encoded now.
    static std::array<std::string, 2> WriteAcks(const AckId& ackId, const char* failure, const std::string& token);
    // A read that must see the connection's own writes still waiting for their commit runs
    // once they are answered: true when `read` was kept for then.
    bool AfterOwnWrites(Player& p, std::function<void()> read);
    // A read's answer `event`: at once from the view, or once the connection's own writes are
    // answered while some wait for their commit (then on the storage thread: `answer` holds
    // nothing of the hub). True.
    bool ReadNow(Player& p, std::string event, std::function<Json()> answer, Outbox& out);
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
    void AddRoom(const std::shared_ptr<Room>& room, bool made);
    void Refuse(Player* p, const Peer& who, const std::string& event, const char* why);
    // Refuse, and the acknowledgement (when asked for and not yet given) says why.
    void RefuseAnswered(Player* p, const std::shared_ptr<Peer>& who, const std::string& event, const char* why,
                        AckId& ackId, Outbox& out);
    // [false, {"reason": why}], plus the token when this event claimed the id.
    static std::string RefusalAck(uint64_t id, std::string_view why, const std::string& token = {});
    // The first result of a match, wherever its seats are.
    // `event` from `from` is what `other` is told when this is the match's result.
    bool DecideResult(Room& room, const Seat& other, std::string_view event, const std::string& from,
                      const std::string& winner = {}, bool* already = nullptr);
    // A second result for a decided match: the sender hears so (when it asked for an answer),
    // with the winner when this node knows it; nothing is relayed.
    void RefuseDecided(Player& p, const Room& room, const char* event, AckId& ackId, Outbox& out);
    // The directory cannot start a new match now: answered as a failed join.
    bool RefuseNoNewMatch(Player& p, const char* event, Outbox& out);
    // The asker takes the seat of the waiting room `room` (found here) and both are answered.
    void JoinHere(Player& p, const std::shared_ptr<Room>& room, Json config, std::string_view hostEvent,
                  std::string_view joinerEvent, bool joinerGetsRoom, Outbox& out);
    // The asker takes the seat of a room that another node holds (claimed for it).
    void JoinElsewhere(Player& p, const Reservation& r, Json config, std::string_view hostEvent,
                       std::string_view joinerEvent, bool joinerGetsRoom, Outbox& out);
    // The seat's player is connected here (not a seat of a player on another node).
    bool Here(const Seat& s) const;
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
    InProcessRoomDirectory inProcess;
    RoomDirectory* directory = &inProcess;
    // One room event's reservation and its landing in the tables at a time (taken before m,
    // never under it); a seat another node claimed in a room of ours takes it too.
    std::mutex claiming;

    // Exclusive for anything that changes rooms or players; shared for the match relays,
    // which only read them, except their sender's own fields (rate tokens, chat pace,
    // refusals). Those stay race-free because the transport never overlaps two events of
    // one connection (SocketHandler::OnEvent); OnEvent checks that with Player::InEvent.
    // Sharded: the relays of different threads never touch the same lock word.
    ShardedSharedMutex m;
    std::unordered_map<std::string, Player> players;   // by socket id
    RoomDirectory::RoomTable rooms;   // by room string, the rooms this node holds
    uint64_t nextSeq = 1;
    std::unordered_map<std::string, std::string> tokenHashes;   // by FbId: SHA-256 of its token
    struct Admitted {
        std::string FbId;
        bool HoldsToken = false;
        int32_t Races = 0;
    };
    std::unordered_map<std::string, Admitted> admitted;   // by socket id, until OnConnect
};

} // namespace capsa::server
