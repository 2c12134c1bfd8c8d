// Socket.IO v5 packets, carried in Engine.IO message packets:
//   <type>[<attachments>-][<namespace>,][<ack id>][<JSON>]
// Binary values (JSON binary) travel as {"_placeholder":true,"num":n} plus one binary
// Engine.IO message per attachment, in order.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capsa::sio {

using Json = nlohmann::ordered_json;

enum class SioType : int {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

struct SioPacket {
    SioType Type = SioType::Event;
    std::string Nsp = "/";
    std::optional<uint64_t> Id;
    std::optional<Json> Data;   // absent: no payload at all
};

struct EncodedSio {
    std::string Text;                      // first Engine.IO message (text)
    std::vector<std::string> Attachments;  // then one binary message each
};

// Binary values inside Data are moved out into attachments; Event/Ack become
// BinaryEvent/BinaryAck when any are found.
EncodedSio EncodeSio(const SioPacket& packet);

// Convenience: text of an EVENT packet ["name", body] on the main namespace.
std::string EncodeEventText(std::string_view name, const Json& body);

struct SioDecoderLimits {
    int MaxDepth = 64;
    size_t MaxAttachments = 16;
};

// Decodes one connection's packets; keeps state only while binary attachments are due.
class SioDecoder {
public:
    enum class Result { Packet, Pending, Error };

    explicit SioDecoder(SioDecoderLimits limits = {}) : limits(limits) {}

    // A text message. Packet: `out` holds a complete packet. Pending: attachments follow.
    Result FeedText(std::string_view text, SioPacket& out);
    // A binary message; only valid while attachments are due.
    Result FeedBinary(std::string_view bytes, SioPacket& out);
    bool AwaitingAttachments() const { return pending.has_value(); }

private:
    SioDecoderLimits limits;
    std::optional<SioPacket> pending;
    size_t attachmentsDue = 0;
    std::vector<std::string> attachments;
};

// Standalone text decode (no attachments expected); Error for binary packets with attachments.
std::optional<SioPacket> DecodeSioText(std::string_view text, size_t* attachmentCount = nullptr,
                                       SioDecoderLimits limits = {});

} // namespace capsa::sio
