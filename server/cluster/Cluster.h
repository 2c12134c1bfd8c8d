// What a game node shares with the other nodes of a cluster: rooms, quick join, join by
// code, match results, relays to seats on other nodes, lobby lines. RedisRoomDirectory
// calls it for the game; RedisCluster is the implementation.
#pragma once

#include "server/game/Peer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace capsa::server {

// A waiting room as the cluster knows it.
struct SharedRoom {
    std::string Str;
    std::string Node;      // the node that holds it (and its host)
    std::string HostSid;   // the host's socket id
    std::string HostFbId;
    std::string Config;    // the host's PlayerRoomConfig, JSON text
    uint64_t Match = 0;    // unique per room made: names the match it becomes
    int32_t Races = 0;     // the rules version its host races (0: none); quick join pairs alike only
};

// The answers of a claim (join, join by code, quick join).
struct RoomClaim {
    enum class Outcome { Claimed, Empty, Full, Queued, Refused };
    Outcome Result = Outcome::Refused;
    SharedRoom Room;       // Claimed: the room taken; Queued: unused
    uint64_t Match = 0;    // Queued / Created: the new room's match number
};

// What the cluster calls back into the game (on its own threads).
class ClusterHost {
public:
    virtual ~ClusterHost() = default;
    // A Socket.IO packet relayed from another node for a local socket.
    virtual void DeliverRelayed(const std::string& sid, std::string packet) = 0;
    // A control message from another node (JSON text): seats taken, rooms gone.
    virtual void OnClusterMessage(const std::string& json) = 0;
    // A lobby line committed on another node.
    virtual void OnLobbyLine(std::string packet) = 0;
    // The other nodes that this node's matches have seats on (watched for their heartbeat).
    virtual std::vector<std::string> RemoteNodes() = 0;
    // Nodes whose heartbeat expired.
    virtual void OnNodesDead(const std::vector<std::string>& nodes) = 0;
    // Redis answers again after an outage: the shared state may be gone, register again.
    virtual void OnClusterBack() = 0;
    // The other nodes gave this node up for dead (it could not beat for a whole expiry) and
    // ended its cross-node matches on their side: this side must end them too.
    virtual void OnGivenUp() = 0;
};

class Cluster {
public:
    virtual ~Cluster() = default;
    virtual const std::string& NodeId() const = 0;
    // False while Redis cannot be reached: no new match may start.
    virtual bool Up() const = 0;

    // Rooms (they wait for Redis: never called under the game's room lock).
    virtual std::optional<uint64_t> CreateRoom(const SharedRoom& room, const std::string& code, bool quick,
                                               bool again = false) = 0;
    virtual void DropRoom(const std::string& str, uint64_t match) = 0;
    virtual std::optional<std::vector<std::string>> WaitingRooms(size_t most) = 0;
    virtual RoomClaim ClaimRoom(const std::string& str) = 0;
    virtual RoomClaim ClaimCode(const std::string& code, const std::string& except) = 0;
    // `again`: `mine` is the asker's own waiting room made again (its string stays its own).
    virtual RoomClaim QuickJoin(const SharedRoom& mine, const std::string& code, bool again = false) = 0;
    // A claimed room its claimer could not take after all: it waits again, as before the claim.
    virtual void ReleaseClaim(const std::string& str, uint64_t match) = 0;
    // True for the first caller of a match across every node. While that cannot be asked,
    // false, and `tell` runs once this caller is found to be the first (never otherwise).
    virtual bool DecideOnce(const std::string& str, uint64_t match, std::function<void()> tell) = 0;

    // Presence of local sockets.
    virtual void PlayerHere(const std::string& sid) = 0;
    virtual void PlayerGone(const std::string& sid) = 0;

    // Without waiting: batched, in order per target node.
    virtual void Relay(const std::string& node, const std::string& sid, std::string packet) = 0;
    virtual void SendMessage(const std::string& node, std::string json) = 0;
    virtual void PublishLobbyLine(const std::string& packet) = 0;
};

// A seat of a player on another node: what is sent to it is relayed there.
class RemotePeer : public Peer {
public:
    RemotePeer(Cluster& c, std::string node, std::string sid) : Peer(std::move(sid)), cluster(c), home(std::move(node)) {}
    const std::string& Node() const { return home; }
    void SendPacket(std::string sioText) override { cluster.Relay(home, Id(), std::move(sioText)); }
    void SendBinaryPacket(std::string sioText, std::vector<std::string>) override { SendPacket(std::move(sioText)); }
    void Disconnect() override {}

private:
    Cluster& cluster;
    std::string home;
};

} // namespace capsa::server
