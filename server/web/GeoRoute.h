// GET /geo: the requesting address's country from Debian's GeoIP country databases (libGeoIP,
// package geoip-database), as {"countryCode": "DE", "country": "Germany"}. Loopback, private,
// link-local and unknown addresses, or a missing database, answer {} (the game asks again later).
#pragma once

#include "server/transport/HttpRoutes.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace capsa::server {

class GeoLookup {
public:
    static constexpr const char* DefaultDir = "/usr/share/GeoIP";

    // Opens GeoIP.dat (IPv4) and GeoIPv6.dat (IPv6) of `dir`; a missing file leaves that family
    // unknown.
    explicit GeoLookup(const std::string& dir = DefaultDir);
    ~GeoLookup();
    GeoLookup(const GeoLookup&) = delete;
    GeoLookup& operator=(const GeoLookup&) = delete;

    bool HasIPv4() const { return v4 != nullptr; }
    // The reply body for an address in text form ("::ffff:a.b.c.d" counts as IPv4).
    std::string Answer(std::string_view address) const;

private:
    void* v4 = nullptr;  // GeoIP*, kept out of this header
    void* v6 = nullptr;
    mutable std::mutex lock;  // libGeoIP handles are not documented as thread-safe
};

// Registers GET /geo with a lookup on the default databases.
void AddGeoRoute(HttpRoutes& routes, const std::string& dir = GeoLookup::DefaultDir);

} // namespace capsa::server
