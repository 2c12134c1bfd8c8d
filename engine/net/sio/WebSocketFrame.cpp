/*
 * Builds WebSocket frames onto the end of a string, and parses received bytes back into whole
 * messages. Feed walks the bytes frame by frame, checks and unmasks each one, and joins data
 * fragments in `partial` until the final one arrives; control frames go to the caller directly.
 * What one call cannot finish stays in `buffer` and `partial` for the next, so bytes must be fed
 * in the order received. A fault or a close frame ends the reading for good.
 */
#include "engine/net/sio/WebSocketFrame.h"

#include <cstring>

namespace capsa::sio {

namespace {
// The length takes the shortest form that fits: 5 is one byte; 300 is 126, then 0x01 0x2C; 65536
// is 127, then eight bytes, highest first. maskBit must be 0 or 0x80, because it shares a byte
// with the 7-bit length or marker.
void AppendHeader(std::string& out, WsOpcode op, uint64_t n, uint8_t maskBit) {
    // 0x80 is the final-frame bit: a message built here is one frame, not fragments.
    out += static_cast<char>(0x80 | static_cast<uint8_t>(op));
    if (n < 126) {
        out += static_cast<char>(maskBit | n);
    } else if (n <= 0xFFFF) {
        out += static_cast<char>(maskBit | 126);
        out += static_cast<char>((n >> 8) & 0xFF);
        out += static_cast<char>(n & 0xFF);
    } else {
        out += static_cast<char>(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
    }
}
} // namespace

void AppendWsFrameHeader(std::string& out, WsOpcode op, uint64_t length) { AppendHeader(out, op, length, 0); }

void AppendWsFrame(std::string& out, WsOpcode op, std::string_view payload, const uint8_t* maskKey) {
    const uint64_t n = payload.size();
    AppendHeader(out, op, n, maskKey ? 0x80 : 0);
    if (!maskKey) {
        out += payload;
        return;
    }
    out.append(reinterpret_cast<const char*>(maskKey), 4);
    // `out` may already hold earlier frames, so masking starts at this payload, and the key index
    // counts from its first byte.
    size_t start = out.size();
    out += payload;
    for (size_t i = 0; i < n; ++i) out[start + i] = static_cast<char>(out[start + i] ^ maskKey[i & 3]);
}

std::string WsClosePayload(uint16_t code, std::string_view reason) {
    std::string p;
    p += static_cast<char>(code >> 8);
    p += static_cast<char>(code & 0xFF);
    // A control frame carries at most 125 bytes and the code takes two, which leaves 123 for the
    // reason.
    p += reason.substr(0, 123);
    return p;
}

// The lead byte gives the length and the top bits, each following byte adds six more, and the
// finished code point is then range-checked. E2 82 AC gives 2, then 130, then 8364 (U+20AC). Empty
// text is valid.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        // Plain ASCII, eight bytes at a time: most of what a game sends.
        uint64_t word;
        while (i + 8 <= n && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080ULL) == 0)) i += 8;
        // The eight-byte steps can end exactly at the end, where s[i] would read past the text.
        if (i == n) break;
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // A character cut off by the end is invalid, so callers must pass complete text, not a
        // fragment.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // No overlong forms, no surrogates, nothing above U+10FFFF.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

namespace {

// A close frame's payload: empty, or a code a peer may send followed by a UTF-8 reason.
// 0 when it is sound, else the code to close with (never echo 1005, 1006 or junk back).
uint16_t CloseFrameFault(std::string_view payload) {
    if (payload.empty()) return 0;
    if (payload.size() == 1) return WsClose::ProtocolError;
    const auto code = static_cast<uint16_t>((static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]));
    // 1004 to 1006 and 1012 to 2999 fall between these ranges and are answered with ProtocolError.
    const bool sendable = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
    if (!sendable) return WsClose::ProtocolError;
    if (!IsValidUtf8(payload.substr(2))) return WsClose::InvalidData;
    return 0;
}

} // namespace

// Messages completed before a fault in the same call stay in `out`, even though the result is
// false.
bool WsFrameReader::Feed(std::string_view bytes, std::vector<WsMessage>& out) {
    if (error) return false;
    if (closeSeen) return true;
    // Parse straight from the received bytes; only an unfinished frame is kept.
    std::string_view data = bytes;
    // From here `data` may view `buffer` itself, so `buffer` must not change until the loop is
    // done.
    if (!buffer.empty()) {
        buffer.append(bytes);
        data = buffer;
    }
    size_t offset = 0;
    bool closed = false;
    while (!closed) {
        const size_t avail = data.size() - offset;
        // Each break for missing bytes leaves `offset` at the start of the frame, so the next call
        // parses its header again from the first byte.
        if (avail < 2) break;
        const auto* p = reinterpret_cast<const uint8_t*>(data.data() + offset);
        const bool fin = p[0] & 0x80;
        const auto op = static_cast<WsOpcode>(p[0] & 0x0F);
        if (p[0] & 0x70) return Fail(WsClose::ProtocolError);   // no extensions agreed
        const bool masked = p[1] & 0x80;
        if (masked != expectMasked) return Fail(WsClose::ProtocolError);
        uint64_t len = p[1] & 0x7F;
        size_t head = 2;
        if (len == 126) {
            if (avail < 4) break;
            len = (uint64_t(p[2]) << 8) | p[3];
            head = 4;
        } else if (len == 127) {
            if (avail < 10) break;
            len = 0;
            for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
            if (len >> 63) return Fail(WsClose::ProtocolError);
            head = 10;
        }
        const bool control = static_cast<uint8_t>(op) & 0x08;
        if (control && (!fin || len > 125)) return Fail(WsClose::ProtocolError);
        if (!control && op != WsOpcode::Continuation && op != WsOpcode::Text && op != WsOpcode::Binary)
            return Fail(WsClose::ProtocolError);
        if (control && op != WsOpcode::Close && op != WsOpcode::Ping && op != WsOpcode::Pong)
            return Fail(WsClose::ProtocolError);
        // Control frames may arrive between fragments and do not count towards the message being
        // joined.
        size_t already = partial && !control ? partial->Data.size() : 0;
        // Tested before the payload has arrived, so an oversized message is refused by its header
        // instead of being buffered. With a limit of 100 and 60 bytes joined, a fragment of 50
        // fails.
        if (len > maxMessage || already + len > maxMessage) return Fail(WsClose::TooBig);
        if (masked) head += 4;
        if (avail < head + len) break;
        std::string payload(data.data() + offset + head, static_cast<size_t>(len));
        if (masked) {
            const uint8_t* key = p + head - 4;
            // Two copies of the key fill a word. Loading key and data alike with memcpy keeps the
            // bytes paired on either byte order, and needs no alignment.
            const uint8_t key8[8] = {key[0], key[1], key[2], key[3], key[0], key[1], key[2], key[3]};
            uint64_t k;
            std::memcpy(&k, key8, 8);
            size_t i = 0;
            for (; i + 8 <= payload.size(); i += 8) {   // eight bytes at a time: the key repeats every four
                uint64_t w;
                std::memcpy(&w, payload.data() + i, 8);
                w ^= k;
                std::memcpy(payload.data() + i, &w, 8);
            }
            // `i` is a multiple of eight here, so the key starts over at key[0]: of 13 bytes, the
            // last five use key bytes 0, 1, 2, 3, 0.
            for (; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ key[i & 3]);
        }
        offset += head + static_cast<size_t>(len);

        if (control) {
            if (op == WsOpcode::Close)
                if (uint16_t fault = CloseFrameFault(payload)) return Fail(fault);
            closed = op == WsOpcode::Close;   // nothing after a close counts
            out.push_back({op, std::move(payload)});
            continue;
        }
        if (op == WsOpcode::Continuation) {
            if (!partial) return Fail(WsClose::ProtocolError);
            partial->Data += payload;
        } else {
            // A new data message may not begin while another is still in fragments.
            if (partial) return Fail(WsClose::ProtocolError);
            partial = WsMessage{op, std::move(payload)};
        }
        if (fin) {
            // Checked on the joined message, because a character may be split between two
            // fragments.
            if (partial->Type == WsOpcode::Text && !IsValidUtf8(partial->Data)) return Fail(WsClose::InvalidData);
            out.push_back(std::move(*partial));
            // Moving out of the optional leaves it engaged; without the reset the next message
            // would be refused as overlapping.
            partial.reset();
        }
    }
    if (closed) {
        closeSeen = true;
        offset = data.size();
    }
    // The remainder is copied before the swap because `data` may point into `buffer`. The old
    // storage is freed with `rest`.
    std::string rest(data.substr(offset));
    buffer.swap(rest);   // an idle connection keeps no read buffer
    return true;
}

} // namespace capsa::sio
