// The cluster on Redis. Three connections of its own: one for the game's calls (rooms,
// claims, results; each waits for its answer, under a time limit), one publisher thread
// that sends relays in batches (one PUBLISH per target node and pass) and presence
// updates, and one subscriber thread reading this node's channel and the lobby channel.
// A heartbeat thread keeps this node's key alive, finds nodes whose key expired, and
// reconnects with backoff after Redis was lost.
#pragma once

#include "server/cluster/Cluster.h"
#include "server/cluster/RedisClient.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <mutex>
#include <thread>

namespace capsa::server {

struct RedisClusterOptions {
    std::chrono::milliseconds Heartbeat{1000};    // this node's key is refreshed this often
    std::chrono::milliseconds Expiry{3000};       // and expires after this: the node is dead
    std::chrono::milliseconds Watch{250};         // other nodes' keys are checked this often
    std::chrono::milliseconds CallTimeout{500};   // one Redis call, at most
    std::chrono::milliseconds ListFor{200};       // list.rooms answers from one read this long
    std::chrono::microseconds Linger{500};        // a batch gathers relays this long after its first
    size_t MaxBatchBytes = 256 * 1024;            // a batch this big goes at once
    size_t MaxPendingBytes = 16 * 1024 * 1024;    // relays kept for a node while Redis is away
};

class RedisCluster : public Cluster {
public:
    RedisCluster(RedisAddress address, std::string nodeId, RedisClusterOptions options = {});
    ~RedisCluster() override;

    // Connects and starts the threads; throws std::runtime_error when Redis does not answer.
    void Start(ClusterHost& host);
    void Stop();

    const std::string& NodeId() const override { return node; }
    // Redis answers and this node's channel is subscribed: other nodes can reach it.
    bool Up() const override { return up.load(std::memory_order_acquire) && subscribed.load(std::memory_order_acquire); }

    std::optional<uint64_t> CreateRoom(const SharedRoom& room, const std::string& code, bool quick, bool again) override;
    void DropRoom(const std::string& str, uint64_t match) override;
    std::optional<std::vector<std::string>> WaitingRooms(size_t most) override;
    RoomClaim ClaimRoom(const std::string& str) override;
    RoomClaim ClaimCode(const std::string& code, const std::string& except) override;
    RoomClaim QuickJoin(const SharedRoom& mine, const std::string& code, bool again) override;
    void ReleaseClaim(const std::string& str, uint64_t match) override;
    bool DecideOnce(const std::string& str, uint64_t match, std::function<void()> tell) override;

    void PlayerHere(const std::string& sid) override;
    void PlayerGone(const std::string& sid) override;

    void Relay(const std::string& node, const std::string& sid, std::string packet) override;
    void SendMessage(const std::string& node, std::string json) override;
    void PublishLobbyLine(const std::string& packet) override;

    // Relays sent and batches published (for the metrics and tests).
    uint64_t RelaysSent() const { return relaysSent.load(std::memory_order_relaxed); }
    uint64_t BatchesSent() const { return batchesSent.load(std::memory_order_relaxed); }
    // Batches from other nodes that had arrived before (sent again after a timeout) and were dropped.
    uint64_t BatchesDoubled() const { return batchesDoubled.load(std::memory_order_relaxed); }
    // Results waiting for Redis to say whether they are their match's first.
    size_t ResultsHeld() const;

private:
    std::optional<RedisReply> Call(const std::vector<std::string>& args);
    RoomClaim ReadClaim(const std::optional<RedisReply>& r);
    void ForgetList();
    void Lost(const std::string& why);
    void Append(const std::string& node, char type, std::string_view sid, std::string_view payload);
    void Post(std::vector<std::string> command);

    void PublisherLoop();
    void SubscriberLoop();
    void HeartbeatLoop();
    void Dispatch(const std::string& payload);
    // A batch's number from its sender, false when it was seen before (subscriber thread).
    bool FirstSight(std::string_view sender, std::string_view seq);
    // Asks Redis again for the results held while it could not answer (heartbeat thread).
    void SettleHeldResults();
    std::string KeyValue() const { return incarnation + "." + std::to_string(epoch.load()); }

    RedisAddress address;
    std::string node;
    RedisClusterOptions options;
    ClusterHost* host = nullptr;
    std::atomic<bool> up{false};
    std::atomic<bool> subscribed{false};
    std::atomic<bool> stopping{false};

    std::mutex callMutex;   // the game's connection
    RedisConnection calls;

    std::mutex outMutex;    // what the publisher sends next
    std::condition_variable outReady;
    std::map<std::string, std::string> batches;   // by target node
    std::vector<std::vector<std::string>> posted;  // commands without an answer
    size_t pendingBytes = 0;
    std::chrono::steady_clock::time_point firstQueued;   // of the batches now gathering
    bool batchFull = false;

    std::mutex listMutex;   // the last read of the waiting rooms
    std::vector<std::string> listed;
    size_t listedMost = 0;
    int64_t listedAt = -1'000'000;

    std::mutex waitMutex;   // wakes the heartbeat and subscriber threads at Stop
    std::condition_variable wake;

    // This process, and how often it lost Redis: the value of its heartbeat key. A judgement
    // of other nodes carries it, so one sent before a loss never runs after it.
    const std::string incarnation;
    std::atomic<uint64_t> epoch{1};
    // Redis's clock (ms) less ours, a lower bound, from the last beat (heartbeat thread).
    std::optional<int64_t> redisClockAhead;

    struct HeldResult {
        std::string Key;
        std::function<void()> Tell;
    };
    mutable std::mutex heldMutex;
    std::vector<HeldResult> heldResults;

    // Per sending node: its process, the highest batch number seen and the recent ones.
    struct Seen {
        std::string Incarnation;
        uint64_t Floor = 0;            // everything up to here counts as seen
        std::set<uint64_t> Recent;     // seen above Floor
    };
    std::map<std::string, Seen> seen;   // subscriber thread only

    std::atomic<uint64_t> batchesDoubled{0};
    std::atomic<uint64_t> relaysSent{0};
    std::atomic<uint64_t> batchesSent{0};
    std::atomic<int64_t> upSince{0};   // steady ms when Redis last came back

    std::thread publisher, subscriber, heartbeat;
};

} // namespace capsa::server
