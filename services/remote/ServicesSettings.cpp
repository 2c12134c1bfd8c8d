/*
 * Reads the services' settings, can redirect their addresses to a single server, and checks the
 * form of server addresses. IsServerAddress reduces its text to host and port, adding the scheme's
 * port where one is missing, and leaves the verdict to IsHostPort. UseServer does no such check
 * itself.
 */
#include "services/remote/ServicesSettings.h"

#include "engine/core/Log.h"
#include "engine/net/ServerAddress.h"

#include <cctype>

namespace VeskGame {

ServicesSettings ServicesSettings::Load() {
    auto parsed = JsonUtils::ParserDataFromTxtFile<ServicesSettings>("settings/services");
    if (!parsed) {
        Engine::Log::Error("[Services] settings/services.json: " + parsed.error());
        return {};
    }
    return std::move(parsed).value();
}

void ServicesSettings::UseServer(const std::string& address) {
    const std::string root = Engine::Net::WebRoot(address);
    urlDropbox = root + "/config.json";
    urlParsebin = urlDropbox;
    GeoUrl = root + "/geo";
    ServerType = 1;
    LocalServer = address;
}

bool IsServerAddress(std::string_view text) {
    const auto parts = Engine::Net::SplitServerAddress(text);
    std::string hostPort(parts.HostPort);
    const auto colon = hostPort.rfind(':'), bracket = hostPort.rfind(']');
    // A colon inside brackets belongs to an IPv6 host: in [::1] the last colon comes before the
    // bracket, so there is no port.
    const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    // With a scheme the port may go: the scheme's own.
    if (!hasPort && text.find("://") != std::string_view::npos) hostPort += parts.Tls ? ":443" : ":80";
    return IsHostPort(hostPort);
}

bool IsHostPort(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    auto host = text.substr(0, colon);
    const auto port = text.substr(colon + 1);
    // Five digits at most keep value within 99999, so it cannot overflow before the range check.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    // host is not empty here, as a colon at position 0 was refused above. An unbracketed IPv6 host
    // fails below, where colons are not allowed.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        return true;
    }
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    return true;
}

}  // namespace VeskGame
