/*
 * Turns Engine.IO packets into frame text or a long-polling body and back, and does the same for
 * the handshake JSON of the open packet. The type's enum value is itself the digit on the wire, so
 * a cast is the whole conversion. The polling functions build on the text ones and add base64 for
 * binary messages. Decoders return an empty optional on bad input, except the one for binary
 * frames, which accepts any bytes.
 */
#include "engine/net/sio/EngineIoPacket.h"

#include "engine/net/sio/Base64.h"
#include "engine/net/sio/JsonLimits.h"

namespace capsa::sio {

std::string EncodeEioText(const EioPacket& packet) {
    std::string out;
    out.reserve(packet.Data.size() + 1);
    out += static_cast<char>(packet.Type);
    out += packet.Data;
    return out;
}

std::optional<EioPacket> DecodeEioText(std::string_view frame) {
    if (frame.empty()) return std::nullopt;
    char t = frame[0];
    if (t < '0' || t > '6') return std::nullopt;
    EioPacket packet;
    packet.Type = static_cast<EioType>(t);
    packet.Data.assign(frame.substr(1));
    return packet;
}

EioPacket DecodeEioBinaryFrame(std::string_view frame) {
    return EioPacket{EioType::Message, std::string(frame), true};
}

// Text data must not contain the separator: it is written unescaped, and decoding would split
// there.
std::string EncodePollingPayload(const std::vector<EioPacket>& packets) {
    std::string out;
    bool first = true;
    for (const auto& p : packets) {
        if (!first) out += RecordSeparator;
        first = false;
        if (p.Binary) {
            out += 'b';
            out += Base64Encode(p.Data);
        } else {
            out += EncodeEioText(p);
        }
    }
    return out;
}

std::optional<std::vector<EioPacket>> DecodePollingPayload(std::string_view payload) {
    std::vector<EioPacket> packets;
    size_t start = 0;
    // The <= lets the empty part after a final separator be seen and refused; an empty payload is
    // refused the same way.
    while (start <= payload.size()) {
        size_t end = payload.find(RecordSeparator, start);
        if (end == std::string_view::npos) end = payload.size();
        std::string_view part = payload.substr(start, end - start);
        // No type digit is 'b', so the first character alone tells the two forms apart.
        if (!part.empty() && part[0] == 'b') {
            auto bytes = Base64Decode(part.substr(1));
            if (!bytes) return std::nullopt;
            packets.push_back(EioPacket{EioType::Message, std::move(*bytes), true});
        } else {
            auto p = DecodeEioText(part);
            if (!p) return std::nullopt;
            packets.push_back(std::move(*p));
        }
        start = end + 1;
    }
    return packets;
}

std::string EncodeHandshake(const EioHandshake& h) {
    nlohmann::ordered_json j;
    j["sid"] = h.Sid;
    j["upgrades"] = h.Upgrades;
    j["pingInterval"] = h.PingInterval;
    j["pingTimeout"] = h.PingTimeout;
    j["maxPayload"] = h.MaxPayload;
    return j.dump();
}

std::optional<EioHandshake> DecodeHandshake(std::string_view data) {
    // A normal handshake needs two levels, the object and its upgrades array, so 4 leaves room to
    // spare.
    auto j = ParseJsonLimited(data, 4);
    if (!j || !j->is_object()) return std::nullopt;
    EioHandshake h;
    auto sid = j->find("sid");
    if (sid == j->end() || !sid->is_string()) return std::nullopt;
    h.Sid = sid->get<std::string>();
    if (auto u = j->find("upgrades"); u != j->end() && u->is_array())
        for (const auto& e : *u)
            if (e.is_string()) h.Upgrades.push_back(e.get<std::string>());
    // An absent or non-integer value, 25000.0 included, leaves the default in place.
    auto num = [&](const char* key, int64_t& into) {
        if (auto v = j->find(key); v != j->end() && v->is_number_integer()) into = v->get<int64_t>();
    };
    num("pingInterval", h.PingInterval);
    num("pingTimeout", h.PingTimeout);
    num("maxPayload", h.MaxPayload);
    return h;
}

} // namespace capsa::sio
