#include "server/transport/ProxyHeader.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace capsa::server {

namespace {

constexpr char Signature[ProxyHeader::SignatureSize] = {'\r', '\n', '\r', '\n', '\0', '\r', '\n', 'Q', 'U', 'I', 'T', '\n'};

ProxyHeader Bad(std::string why) {
    ProxyHeader h;
    h.Outcome = ProxyHeader::Result::Bad;
    h.Error = std::move(why);
    return h;
}

} // namespace

ProxyHeader ProxyHeader::Parse(std::string_view bytes) {
    ProxyHeader h;
    if (bytes.empty()) {
        h.Outcome = Result::NeedMore;
        return h;
    }
    const size_t n = std::min(bytes.size(), SignatureSize);
    if (std::memcmp(bytes.data(), Signature, n) != 0) return h;   // NotProxy
    if (bytes.size() < 16) {
        h.Outcome = Result::NeedMore;
        return h;
    }
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned version = byte(12) >> 4, command = byte(12) & 0x0f;
    if (version != 2) return Bad("PROXY header version " + std::to_string(version));
    if (command > 1) return Bad("PROXY header command " + std::to_string(command));
    const size_t length = (size_t{byte(14)} << 8) | byte(15);
    if (16 + length > MaxLength) return Bad("PROXY header of " + std::to_string(16 + length) + " bytes");
    if (bytes.size() < 16 + length) {
        h.Outcome = Result::NeedMore;
        return h;
    }
    h.Outcome = Result::Ok;
    h.Length = 16 + length;
    const unsigned family = byte(13) >> 4, transport = byte(13) & 0x0f;
    if (command == 0) return h;   // LOCAL: the balancer speaks for itself; the block is ignored
    if (transport > 2) return Bad("PROXY header transport " + std::to_string(transport));
    if (family != 0 && transport == 0) return Bad("PROXY header with an address and no transport");
    const char* body = bytes.data() + 16;
    char text[INET6_ADDRSTRLEN] = {};
    switch (family) {
    case 0:   // UNSPEC: the balancer does not know; the peer's own address stands
        return h;
    case 1:   // IPv4: source, destination, their ports
        if (length < 12) return Bad("PROXY header IPv4 block of " + std::to_string(length) + " bytes");
        inet_ntop(AF_INET, body, text, sizeof text);
        break;
    case 2:
        if (length < 36) return Bad("PROXY header IPv6 block of " + std::to_string(length) + " bytes");
        // An IPv4 client named as IPv4-mapped counts as that IPv4 address, as a direct one would.
        if (std::memcmp(body, "\0\0\0\0\0\0\0\0\0\0\xff\xff", 12) == 0) inet_ntop(AF_INET, body + 12, text, sizeof text);
        else inet_ntop(AF_INET6, body, text, sizeof text);
        break;
    case 3:   // a UNIX socket: no address to judge by, as with UNSPEC
        if (length < 216) return Bad("PROXY header UNIX block of " + std::to_string(length) + " bytes");
        return h;
    default: return Bad("PROXY header address family " + std::to_string(family));
    }
    h.Source = text;
    return h;
}

} // namespace capsa::server
