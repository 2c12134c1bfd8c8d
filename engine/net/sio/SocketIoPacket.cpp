/*
 * Writes Socket.IO packets as text plus separate attachments, and reads them back. Encoding swaps
 * each binary value for a numbered placeholder and builds the text prefix by prefix. Decoding
 * parses the same prefixes in order, then checks that the payload suits the type. SioDecoder adds
 * the state between messages: a text packet that announces attachments is held until FeedBinary
 * has collected that number, and then the placeholders are filled in. Both Feed methods write the
 * output packet only when they return Packet.
 */
#include "engine/net/sio/SocketIoPacket.h"

#include "engine/net/sio/JsonLimits.h"

#include <charconv>

namespace capsa::sio {

namespace {

// Walks depth first, so the numbers follow document order: ["f", A, {"x": B}] gives A number 0 and
// B number 1. The bytes are copied out before the node that holds them is overwritten.
void ExtractBinary(Json& node, std::vector<std::string>& out) {
    if (node.is_binary()) {
        const auto& bin = node.get_binary();
        out.emplace_back(bin.begin(), bin.end());
        Json placeholder;
        placeholder["_placeholder"] = true;
        placeholder["num"] = out.size() - 1;
        node = std::move(placeholder);
    } else if (node.is_array() || node.is_object()) {
        for (auto& child : node) ExtractBinary(child, out);
    }
}

bool HasBinary(const Json& node) {
    if (node.is_binary()) return true;
    if (node.is_array() || node.is_object())
        for (const auto& child : node)
            if (HasBinary(child)) return true;
    return false;
}

// Replaces placeholders by the attachments; false when a placeholder is out of range.
bool RestoreBinary(Json& node, const std::vector<std::string>& attachments) {
    if (node.is_object()) {
        auto ph = node.find("_placeholder");
        if (ph != node.end() && ph->is_boolean() && ph->get<bool>()) {
            auto num = node.find("num");
            // The parser stores non-negative integers as unsigned, so this refuses negative and
            // fractional numbers as well as ones past the last attachment.
            if (num == node.end() || !num->is_number_unsigned() || num->get<uint64_t>() >= attachments.size())
                return false;
            const auto& bytes = attachments[num->get<size_t>()];
            node = Json::binary(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            return true;
        }
    }
    if (node.is_array() || node.is_object())
        for (auto& child : node)
            if (!RestoreBinary(child, attachments)) return false;
    return true;
}

bool PayloadValid(SioType type, const std::optional<Json>& data) {
    switch (type) {
    case SioType::Connect: return !data || data->is_object();
    case SioType::Disconnect: return !data;
    case SioType::ConnectError: return data && (data->is_object() || data->is_string());
    case SioType::Event:
    case SioType::BinaryEvent:
        return data && data->is_array() && !data->empty() && ((*data)[0].is_string() || (*data)[0].is_number());
    case SioType::Ack:
    case SioType::BinaryAck: return data && data->is_array();
    }
    return false;
}

} // namespace

EncodedSio EncodeSio(const SioPacket& packet) {
    EncodedSio out;
    // Extraction rewrites the data, so it works on a copy and the caller's packet stays whole.
    std::optional<Json> data = packet.Data;
    SioType type = packet.Type;
    if (data && HasBinary(*data)) {
        ExtractBinary(*data, out.Attachments);
        if (type == SioType::Event) type = SioType::BinaryEvent;
        if (type == SioType::Ack) type = SioType::BinaryAck;
    }
    out.Text += static_cast<char>('0' + static_cast<int>(type));
    // Event 12 on "/chat" with one binary argument starts as 51-/chat,12[ and without any as
    // 2/chat,12[.
    if (type == SioType::BinaryEvent || type == SioType::BinaryAck) {
        out.Text += std::to_string(out.Attachments.size());
        out.Text += '-';
    }
    if (packet.Nsp != "/" && !packet.Nsp.empty()) {
        out.Text += packet.Nsp;
        out.Text += ',';
    }
    if (packet.Id) out.Text += std::to_string(*packet.Id);
    if (data) out.Text += data->dump();
    return out;
}

// Writes the text EncodeSio would give for such a packet, without building one. The body must hold
// no binary values, as nothing here extracts them.
std::string EncodeEventText(std::string_view name, const Json& body) {
    std::string out = "2[";
    out += Json(name).dump();
    out += ',';
    out += body.dump();
    out += ']';
    return out;
}

std::optional<SioPacket> DecodeSioText(std::string_view text, size_t* attachmentCount, SioDecoderLimits limits) {
    if (text.empty()) return std::nullopt;
    size_t i = 0;
    char t = text[i++];
    if (t < '0' || t > '6') return std::nullopt;
    SioPacket p;
    p.Type = static_cast<SioType>(t - '0');
    size_t attachments = 0;
    if (p.Type == SioType::BinaryEvent || p.Type == SioType::BinaryAck) {
        size_t dash = text.find('-', i);
        if (dash == std::string_view::npos || dash == i) return std::nullopt;
        auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + dash, attachments);
        // The number must fill all the text up to the dash. In 52["a-b"] the dash belongs to the
        // payload, so parsing stops at the bracket and the packet is refused.
        if (ec != std::errc() || ptr != text.data() + dash) return std::nullopt;
        if (attachments > limits.MaxAttachments) return std::nullopt;
        i = dash + 1;
    }
    if (i < text.size() && text[i] == '/') {
        size_t comma = text.find(',', i);
        // Without a comma the rest is all namespace, so 1/chat has neither id nor data.
        if (comma == std::string_view::npos) {
            p.Nsp.assign(text.substr(i));
            i = text.size();
        } else {
            p.Nsp.assign(text.substr(i, comma - i));
            i = comma + 1;
        }
    }
    size_t idStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i > idStart) {
        uint64_t id = 0;
        auto [ptr, ec] = std::from_chars(text.data() + idStart, text.data() + i, id);
        // The range holds digits only, so what fails here is an id too large for 64 bits.
        if (ec != std::errc()) return std::nullopt;
        p.Id = id;
    }
    if (i < text.size()) {
        auto json = ParseJsonLimited(text.substr(i), limits.MaxDepth);
        if (!json) return std::nullopt;
        p.Data = std::move(*json);
    }
    if (!PayloadValid(p.Type, p.Data)) return std::nullopt;
    if (attachmentCount) *attachmentCount = attachments;
    else if (attachments > 0) return std::nullopt;
    return p;
}

SioDecoder::Result SioDecoder::FeedText(std::string_view text, SioPacket& out) {
    if (pending) return Result::Error;   // a text packet while attachments are due
    size_t count = 0;
    auto p = DecodeSioText(text, &count, limits);
    if (!p) return Result::Error;
    if (count == 0) {
        if (p->Type == SioType::BinaryEvent || p->Type == SioType::BinaryAck) {
            // A binary type that announces 0 attachments is complete at once, but a placeholder in
            // it would have nothing to point to.
            if (p->Data && !RestoreBinary(*p->Data, {})) return Result::Error;
        }
        out = std::move(*p);
        return Result::Packet;
    }
    pending = std::move(*p);
    attachmentsDue = count;
    attachments.clear();
    return Result::Pending;
}

SioDecoder::Result SioDecoder::FeedBinary(std::string_view bytes, SioPacket& out) {
    if (!pending) return Result::Error;
    // Arrival order sets the index that a placeholder's num refers to.
    attachments.emplace_back(bytes);
    if (attachments.size() < attachmentsDue) return Result::Pending;
    SioPacket p = std::move(*pending);
    // Cleared before the restore, so that a bad placeholder also leaves the decoder ready for a
    // new text packet.
    pending.reset();
    bool ok = !p.Data || RestoreBinary(*p.Data, attachments);
    attachments.clear();
    if (!ok) return Result::Error;
    out = std::move(p);
    return Result::Packet;
}

} // namespace capsa::sio
