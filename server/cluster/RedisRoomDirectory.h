// The rooms of every node of a cluster, on Redis (through Cluster): claims are made before
// the hub's lock; what must reach Redis from under it (rooms dropped, claims given back) is
// sent once the lock is released. Also the cluster's way back into the game: relays, seats
// and results from other nodes, dead nodes.
#pragma once

#include "server/cluster/Cluster.h"
#include "server/game/GameHub.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace capsa::server {

class RedisRoomDirectory final : public RoomDirectory, public ClusterHost {
public:
    // `hub` then finds its rooms here (UseDirectory); both must outlive the cluster's threads.
    RedisRoomDirectory(Cluster& cluster, GameHub& hub);

    Reservation Reserve(const RoomAsk& ask) override;
    std::optional<std::vector<std::string>> WaitingRooms(size_t most) override;
    Placement Place(const RoomAsk& ask, Reservation& r, const Peer& self, const RoomTable& rooms,
                    const Room* current) override;
    std::shared_ptr<Room> RoomElsewhere(const Reservation& r, uint64_t seq) override;
    void JoinedElsewhere(Room& room, const Peer& joiner, Json config, std::string hostPacket) override;
    void Release(Reservation& r) override;
    void Added(const std::shared_ptr<Room>& room, bool made) override;
    void Started(Room&) override {}
    void Removed(const std::shared_ptr<Room>& room) override;
    void SeatLeft(Room& room, const Peer& who) override;
    bool DecideOnce(Room& room, const Seat& other, std::function<void()> tell) override;
    void PlayerHere(const std::string& sid) override { cluster.PlayerHere(sid); }
    void PlayerGone(const std::string& sid) override { cluster.PlayerGone(sid); }
    void LobbyLine(const std::string& packet) override { cluster.PublishLobbyLine(packet); }
    void Settle() override;

    // ClusterHost: called on the cluster's threads.
    void DeliverRelayed(const std::string& sid, std::string packet) override;
    void OnClusterMessage(const std::string& json) override;
    void OnLobbyLine(std::string packet) override { hub.Broadcast(packet); }
    std::vector<std::string> RemoteNodes() override;
    void OnNodesDead(const std::vector<std::string>& nodes) override;
    void OnClusterBack() override;
    void OnGivenUp() override;

private:
    using Outbox = GameHub::Outbox;
    // The node of a seat whose player is on another node; null for a player here.
    static const RemotePeer* Remote(const Seat& s);
    void DropRemoteSeats(const std::shared_ptr<Room>& room, const std::vector<std::string>& nodes);
    // A match whose result a lost seat may give, decided after the hub's lock (Redis is asked).
    struct Deciding {
        std::shared_ptr<Room> Match;
        Seat Gone;                     // the seat lost
        std::shared_ptr<Peer> Told;    // the player here, who wins
        bool Counted;                  // counted as a relay
    };
    void Decide(const std::vector<Deciding>& matches);
    // Runs `call` once the hub's lock is released (Settle), in order.
    void Later(std::function<void()> call);

    Cluster& cluster;
    GameHub& hub;
    // Under the hub's lock:
    // Rooms this node holds in Redis, by string and number.
    std::set<std::pair<std::string, uint64_t>> registered;
    // Rooms with a seat on another node, by room string and match number (a restarted Redis
    // numbers matches from 1 again).
    std::map<std::pair<std::string, uint64_t>, std::shared_ptr<Room>> crossRooms;

    std::mutex laterMutex;
    std::vector<std::function<void()>> later;
    std::atomic<bool> hasLater{false};
    std::mutex settling;   // one Settle at a time: the calls keep their order
};

} // namespace capsa::server
