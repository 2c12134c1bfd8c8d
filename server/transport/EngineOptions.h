// The transport's settings: what EngineServer is started with and its core reads.
#pragma once

#include "server/transport/TrustedProxies.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace capsa::server {

// Four threads (fewer on a smaller machine): one thread costs the least CPU per event but
// is one core, which paced traffic fills and then queues behind; each thread added finds
// fewer events per wake-up, so every event costs more.
inline const int DefaultThreads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));

struct EngineOptions {
    std::string Bind = "127.0.0.1";
    uint16_t Port = 3000;
    std::chrono::milliseconds PingInterval{25000};
    std::chrono::milliseconds PingTimeout{20000};
    std::chrono::milliseconds ConnectTimeout{45000};    // Socket.IO CONNECT due after the handshake
    std::chrono::milliseconds HandshakeTimeout{10000};  // HTTP request head, WebSocket handshake, upgrade probe
    size_t MaxPayload = 100000;                         // bytes per message or polling body
    size_t MaxConnections = 10000;
    size_t MaxPerAddress = 256;                         // sessions of one client address
    size_t MaxPendingPerAddress = 32;                   // of those, still waiting for the Socket.IO CONNECT
    size_t MaxOutboundBytes = 1 << 20;                  // queued for one client before it is dropped
    int Threads = 0;                                    // 0: DefaultThreads
    std::vector<std::string> Namespaces{"/"};           // Socket.IO namespaces a client may connect to
    std::string SidPrefix;                              // starts every Engine.IO sid: a load balancer routes on it
    TrustedProxies Proxies;                             // balancers whose X-Forwarded-For or PROXY header names the client
    // PEM files; both set: every connection is TLS (HTTPS and WSS), none in clear.
    std::string TlsCert;
    std::string TlsKey;
    // Past the TCP caps a connection is still answered (503, or 429 for its address) while
    // fewer than OverCapAnswers are; HealthReserve more serve /healthz and /metrics to
    // HealthAddresses (loopback when none is given), so a balancer's check does not fail
    // under a flood.
    size_t OverCapAnswers = 64;
    size_t HealthReserve = 8;
    std::vector<std::string> HealthAddresses;
    std::chrono::milliseconds OverCapTimeout{1000};     // for the one request head of such a connection
    // Connection state recovery: a socket whose connection drops is held this long for a
    // client that presents its private id and last offset (zero: off).
    std::chrono::milliseconds RecoveryWindow{120000};
    // What one socket keeps of the events it was sent, for a client that comes back; a
    // held socket that would need more is not recoverable.
    size_t RecoveryMaxPackets = 128;
    size_t RecoveryMaxBytes = 32 * 1024;
};

} // namespace capsa::server
