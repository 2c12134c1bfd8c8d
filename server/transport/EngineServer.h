// The HTTP side of capsa-server: Engine.IO v4 (WebSocket and HTTP long-polling with
// the upgrade) carrying Socket.IO v5 on the main namespace, plus a table of plain HTTP
// routes. Beast and Asio stay inside the transport's own files.
#pragma once

#include "server/transport/EngineOptions.h"
#include "server/transport/HttpRoutes.h"
#include "server/game/Metrics.h"
#include "server/game/Peer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace capsa::server {

struct EngineCore;   // the transport's state, shared by its files

class EngineServer {
public:
    EngineServer(EngineOptions options, SocketHandler& handler, Metrics& metrics, HttpRoutes routes);
    ~EngineServer();
    EngineServer(const EngineServer&) = delete;
    EngineServer& operator=(const EngineServer&) = delete;

    // Binds and listens; throws std::runtime_error when it cannot. Returns the port.
    uint16_t Listen();
    // SIGTERM and SIGINT start Stop().
    void StopOnSignals();
    // Runs the I/O threads until Stop() has finished. Blocks.
    void Run();
    // Thread-safe: closes the listener, closes every client (WebSocket "going away",
    // polling close packet), and lets Run() return once they are flushed or after 2 s.
    void Stop();

private:
    std::shared_ptr<EngineCore> impl;
};

} // namespace capsa::server
