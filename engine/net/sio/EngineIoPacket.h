// Engine.IO v4 packets: one type digit then the data. Over WebSocket a text frame is
// one packet and a binary frame is a binary message; over HTTP long-polling packets are
// joined by the record separator and binary ones travel as "b" + base64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capsa::sio {

enum class EioType : char {
    Open = '0',
    Close = '1',
    Ping = '2',
    Pong = '3',
    Message = '4',
    Upgrade = '5',
    Noop = '6',
};

constexpr char RecordSeparator = '\x1e';
constexpr int EngineProtocolVersion = 4;

struct EioPacket {
    EioType Type = EioType::Message;
    std::string Data;
    bool Binary = false;   // only for Message

    bool operator==(const EioPacket&) const = default;
};

// Text form of a packet (binary packets are not text; see EncodePollingPayload).
std::string EncodeEioText(const EioPacket& packet);
// Empty optional for an empty frame or an unknown type digit.
std::optional<EioPacket> DecodeEioText(std::string_view frame);
// A binary WebSocket frame is always a binary message.
EioPacket DecodeEioBinaryFrame(std::string_view frame);

std::string EncodePollingPayload(const std::vector<EioPacket>& packets);
// Empty optional when any packet of the payload is invalid.
std::optional<std::vector<EioPacket>> DecodePollingPayload(std::string_view payload);

struct EioHandshake {
    std::string Sid;
    std::vector<std::string> Upgrades;
    int64_t PingInterval = 25000;
    int64_t PingTimeout = 20000;
    int64_t MaxPayload = 1000000;
};

// Data of the open packet: {"sid":..,"upgrades":[..],"pingInterval":..,"pingTimeout":..,"maxPayload":..}
std::string EncodeHandshake(const EioHandshake& handshake);
std::optional<EioHandshake> DecodeHandshake(std::string_view data);

} // namespace capsa::sio
