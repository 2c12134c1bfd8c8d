// Counters behind GET /metrics (Prometheus text format).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace capsa::server {

struct Metrics {
    std::atomic<int64_t> Connections{0};       // open Engine.IO sessions
    std::atomic<uint64_t> ConnectionsTotal{0};
    std::atomic<int64_t> SocketsHeld{0};        // dropped, waiting for their client to come back
    std::atomic<uint64_t> SocketsRecovered{0};
    std::atomic<uint64_t> EventsIn{0};
    std::atomic<uint64_t> EventsRelayed{0};
    std::atomic<uint64_t> EventsRefused{0};
    std::atomic<uint64_t> WinsRefused{0};     // "win.games" its sender's record does not back
    std::atomic<uint64_t> RacesForfeited{0};  // input streams past their bounds
    std::atomic<uint64_t> ReplaysVerified{0};  // put.replay re-played to its win and kept
    std::atomic<uint64_t> ReplaysRefused{0};   // put.replay that is no win of its level
    std::atomic<uint64_t> PacketsInvalid{0};   // protocol errors that closed a connection
    std::atomic<uint64_t> StorageRefused{0};   // writes refused: storage queue or a connection's share full

    std::string Render(size_t roomsWaiting, size_t roomsPlaying, size_t storageQueued = 0, uint64_t storageFailed = 0) const;
    // The cluster's lines, for a node run with --redis.
    static std::string RenderCluster(bool up, uint64_t relays, uint64_t batches, uint64_t doubled = 0, size_t held = 0);
};

} // namespace capsa::server
