// The game server's address as a player or the settings give it: "HOST:PORT" (in clear),
// "http://HOST[:PORT]", or "https://HOST[:PORT]" (TLS: HTTPS and WSS, never clear text).
// Header-only: the settings, the avatars and the socket all read it.
#pragma once

#include <string>
#include <string_view>

namespace Engine::Net {

struct ServerAddressParts {
    bool Tls = false;
    std::string_view HostPort;   // what follows the scheme, without a trailing slash
};

inline ServerAddressParts SplitServerAddress(std::string_view address) {
    ServerAddressParts p;
    const auto starts = [&](std::string_view prefix) {
        if (address.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if ((address[i] | 0x20) != prefix[i]) return false;   // schemes are case-insensitive
        address.remove_prefix(prefix.size());
        return true;
    };
    if (starts("https://") || starts("wss://")) p.Tls = true;
    else if (!starts("http://")) starts("ws://");
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    p.HostPort = address;
    return p;
}

// "https://HOST:PORT" or "http://HOST:PORT": the root of the server's web routes.
inline std::string WebRoot(std::string_view address) {
    const auto p = SplitServerAddress(address);
    return std::string(p.Tls ? "https://" : "http://") + std::string(p.HostPort);
}

// Which certificates https and wss trust: the system's store, or only those of a CA file
// (--ca-file: a test CA, or a private server's own).
inline std::string& CaFile() {
    static std::string file;
    return file;
}

}  // namespace Engine::Net
