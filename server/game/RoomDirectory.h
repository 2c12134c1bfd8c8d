// Where the hub finds and claims rooms, and what it tells whoever else must know of them.
// InProcessRoomDirectory: this process alone. RedisRoomDirectory (server/cluster): the
// rooms of every node of a cluster. The hub's own tables (rooms by string, players) stay
// in GameHub; a directory keeps what only it needs.
#pragma once

#include "server/game/Peer.h"

#include <functional>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace capsa::server {

struct Seat {
    std::shared_ptr<Peer> Who;
    Json Config;   // PlayerRoomConfig
};

struct Room {
    std::string Str;
    std::string Code;
    bool Quick = false;
    bool Playing = false;
    std::atomic<bool> Decided{false};   // a result has been given: no second one
    // Whose win the result was, once known here (a late second result is told so).
    std::string Winner() const {
        std::lock_guard lk(winnerLock);
        return winner;
    }
    void SetWinner(std::string sid) {
        std::lock_guard lk(winnerLock);
        winner = std::move(sid);
    }
    uint64_t Seq = 0;
    std::vector<Seat> Seats;
    uint64_t Match = 0;   // the directory's number of the room: names its match wherever its seats are
    std::optional<uint32_t> Seed;   // the bottle both players race, dealt when the second one sits down
    int32_t Races = 0;   // the rules version its host races (0: none); pairs only with the same
    // Seats held for dropped players so far: drops must not stall a match.
    int Holds = 0;
    double HeldSeconds = 0;
    // For spectators: each seat's last reported virus count (-1: none yet) and when play began.
    std::atomic<int> Left[2] = {-1, -1};
    std::atomic<int64_t> StartedMs{0};

private:
    mutable std::mutex winnerLock;
    std::string winner;
};

// What an asker wants, read from its event before the hub's lock is taken.
struct RoomAsk {
    enum class Kind { Create, Quick, Join, Code };
    Kind What = Kind::Create;
    std::string Str;        // the asker's room (Create, Quick) or the room asked for (Join)
    std::string Code;       // the code of Str; Code: the code asked for
    std::string Sid;        // the asker's socket id
    std::string FbId;
    Json Config;            // the asker's PlayerRoomConfig
    std::string Current;    // the string of the room the asker is in now, if any
    bool Again = false;     // Create, Quick: Str is the asker's own waiting room, made again
    int32_t Races = 0;      // the rules version the asker races (0: none)
};

// What a directory reserved for an ask before the lock. Decide: nothing; the hub's tables
// decide under the lock.
struct Reservation {
    enum class Outcome { Decide, Made, Claimed, Empty, Full, Taken, Down };
    Outcome Result = Outcome::Decide;
    uint64_t Match = 0;     // Made: the asker's new room; Claimed: the room taken
    std::string Str;        // Made, Claimed: the room
    std::string Node, HostSid, HostConfig;   // Claimed: the node that holds it, its host
    int32_t HostRaces = 0;                   // Claimed: the rules version its host races
    bool Used = false;   // the hub took it; else it is released
};

// Where the asker goes, decided under the hub's lock.
struct Placement {
    enum class Outcome { New, Here, Elsewhere, Empty, Full, Refused, Down };
    Outcome Result = Outcome::Refused;
    std::shared_ptr<Room> Found;   // Here: the waiting room the asker joins
    uint64_t Match = 0;            // New: the number of the asker's new room
};

class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;

    // Before the hub's exclusive lock (they may wait on another service).
    virtual Reservation Reserve(const RoomAsk& ask) = 0;
    // Every node's waiting rooms, oldest first; none: the hub lists its own.
    virtual std::optional<std::vector<std::string>> WaitingRooms(size_t most) = 0;

    using RoomTable = std::unordered_map<std::string, std::shared_ptr<Room>>;
    // Under the hub's exclusive lock; they never wait. `self` is the asker, `current` the
    // room it is in now.
    virtual Placement Place(const RoomAsk& ask, Reservation& r, const Peer& self, const RoomTable& rooms,
                            const Room* current) = 0;
    // Elsewhere: the room held by another node, with its host's seat, for the asker to sit in;
    // then, once seated, the host's node is told.
    virtual std::shared_ptr<Room> RoomElsewhere(const Reservation& r, uint64_t seq) = 0;
    virtual void JoinedElsewhere(Room& room, const Peer& joiner, Json config, std::string hostPacket) = 0;
    // The hub's checks under the lock refused what Reserve took: it is given back.
    virtual void Release(Reservation& r) = 0;
    virtual void Added(const std::shared_ptr<Room>& room, bool made) = 0;
    virtual void Started(Room& room) = 0;
    virtual void Removed(const std::shared_ptr<Room>& room) = 0;
    // A player here leaves a running match.
    virtual void SeatLeft(Room& room, const Peer& who) = 0;
    // True for the first result of the match wherever its seats are (the room's Decided
    // flag is already taken by the caller): the caller tells it now. False when another
    // result came first, or when that cannot be known yet: then `tell` runs later, once
    // this result is agreed to be the first, and never otherwise.
    virtual bool DecideOnce(Room& room, const Seat& other, std::function<void()> tell) = 0;
    virtual void PlayerHere(const std::string& sid) = 0;
    virtual void PlayerGone(const std::string& sid) = 0;
    virtual void LobbyLine(const std::string& packet) = 0;

    // After the hub's lock is released: what the calls above left to do that may wait.
    virtual void Settle() {}
};

// One process: rooms are found in the hub's tables; the directory keeps the quick queue
// and the index by code.
class InProcessRoomDirectory final : public RoomDirectory {
public:
    Reservation Reserve(const RoomAsk&) override { return {}; }
    std::optional<std::vector<std::string>> WaitingRooms(size_t) override { return std::nullopt; }
    Placement Place(const RoomAsk& ask, Reservation& r, const Peer& self, const RoomTable& rooms,
                    const Room* current) override;
    std::shared_ptr<Room> RoomElsewhere(const Reservation&, uint64_t) override { return nullptr; }
    void JoinedElsewhere(Room&, const Peer&, Json, std::string) override {}
    void Release(Reservation&) override {}
    void Added(const std::shared_ptr<Room>& room, bool made) override;
    void Started(Room& room) override;
    void Removed(const std::shared_ptr<Room>& room) override;
    void SeatLeft(Room&, const Peer&) override {}
    bool DecideOnce(Room&, const Seat&, std::function<void()>) override { return true; }
    void PlayerHere(const std::string&) override {}
    void PlayerGone(const std::string&) override {}
    void LobbyLine(const std::string&) override {}

private:
    std::unordered_multimap<std::string, std::shared_ptr<Room>> byCode;
    std::map<uint64_t, std::shared_ptr<Room>> quickWaiting;   // oldest first
};

} // namespace capsa::server
