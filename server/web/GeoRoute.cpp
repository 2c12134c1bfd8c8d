/*
 * Turns an address in text form into a small JSON body naming its country. The constructor opens
 * one database per address family and leaves a null handle for a family it could not open. Answer
 * parses the text, screens out local ranges, then looks the address up under the mutex that both
 * handles share; a failure at any of these steps ends in "{}", so the route replies 200 either
 * way.
 */
#include "server/web/GeoRoute.h"

#include <GeoIP.h>
#include <arpa/inet.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cstring>
#include <filesystem>

namespace capsa::server {

namespace {

// Null stands for "this family is unknown". The error_code overload keeps an unreadable path from
// throwing.
GeoIP* open(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
    GeoIP* db = GeoIP_open(file.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
    if (db) GeoIP_set_charset(db, GEOIP_CHARSET_UTF8);  // "Côte d'Ivoire", not Latin-1 bytes
    return db;
}

// Addresses no database can place: loopback, private, link-local, unspecified, multicast.
bool IsLocalV4(const in_addr& a) {
    const uint32_t ip = ntohl(a.s_addr);
    const auto top = ip >> 24;
    return top == 0 || top == 10 || top == 127 || (ip >> 20) == (172u << 4 | 1u) || (ip >> 16) == (192u << 8 | 168u) ||
           (ip >> 16) == (169u << 8 | 254u) || (ip >> 22) == (100u << 2 | 1u) || top >= 224;
}

bool IsLocalV6(const in6_addr& a) {
    static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
    static const in6_addr any = IN6ADDR_ANY_INIT;
    if (std::memcmp(&a, &loopback, sizeof a) == 0 || std::memcmp(&a, &any, sizeof a) == 0) return true;
    const uint8_t b0 = a.s6_addr[0], b1 = a.s6_addr[1];
    return (b0 & 0xfe) == 0xfc /* unique local */ || (b0 == 0xfe && (b1 & 0xc0) == 0x80) /* link-local */ || b0 == 0xff;
}

std::string reply(const char* code, const char* name) {
    // The null tests must come first, since strlen and strcmp need real strings.
    if (!code || !name || std::strlen(code) != 2 || code[0] == '-' || std::strcmp(code, "A1") == 0 ||
        std::strcmp(code, "A2") == 0 || std::strcmp(code, "O1") == 0)
        return "{}";  // anonymous proxies, satellite providers and "other" are no country
    // With `replace`, a name holding invalid UTF-8 is still written; the default handler would
    // throw.
    return nlohmann::json{{"countryCode", code}, {"country", name}}.dump(-1, ' ', false,
                                                                          nlohmann::json::error_handler_t::replace);
}

} // namespace

GeoLookup::GeoLookup(const std::string& dir) {
    v4 = open(std::filesystem::path(dir) / "GeoIP.dat");
    v6 = open(std::filesystem::path(dir) / "GeoIPv6.dat");
    if (!v4) spdlog::warn("geolocation: no IPv4 country database in {}; /geo answers {{}}", dir);
}

GeoLookup::~GeoLookup() {
    if (v4) GeoIP_delete(static_cast<GeoIP*>(v4));
    if (v6) GeoIP_delete(static_cast<GeoIP*>(v6));
}

std::string GeoLookup::Answer(std::string_view address) const {
    // inet_pton needs a terminated string, which a string_view does not promise; 64 characters
    // hold the longest IPv6 text.
    std::string text(address.substr(0, 64));
    in_addr a4{};
    in6_addr a6{};
    if (inet_pton(AF_INET, text.c_str(), &a4) != 1) {
        if (inet_pton(AF_INET6, text.c_str(), &a6) != 1) return "{}";
        if (IN6_IS_ADDR_V4MAPPED(&a6)) {
            std::memcpy(&a4, a6.s6_addr + 12, 4);
        } else {
            if (IsLocalV6(a6) || !v6) return "{}";
            std::lock_guard g(lock);
            auto* db = static_cast<GeoIP*>(v6);
            const int id = GeoIP_id_by_ipnum_v6(db, a6);
            return id > 0 ? reply(GeoIP_code_by_id(id), GeoIP_country_name_by_id(db, id)) : "{}";
        }
    }
    if (IsLocalV4(a4) || !v4) return "{}";
    std::lock_guard g(lock);
    auto* db = static_cast<GeoIP*>(v4);
    const int id = GeoIP_id_by_ipnum(db, ntohl(a4.s_addr));
    return id > 0 ? reply(GeoIP_code_by_id(id), GeoIP_country_name_by_id(db, id)) : "{}";
}

void AddGeoRoute(HttpRoutes& routes, const std::string& dir) {
    // The handler owns the lookup through the shared_ptr: GeoLookup cannot be copied, and its
    // databases must stay open as long as the route can be called.
    auto geo = std::make_shared<GeoLookup>(dir);
    routes.Get("/geo", [geo](const HttpRequestInfo& req) {
        return HttpReply{200, "application/json", geo->Answer(req.RemoteAddress)};
    });
}

} // namespace capsa::server
