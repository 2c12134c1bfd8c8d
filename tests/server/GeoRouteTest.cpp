// The country lookup behind GET /geo, on Debian's real GeoIP databases.
#include "server/web/GeoRoute.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using capsa::server::GeoLookup;

TEST(GeoRoute, PublicAddressesGetTheirCountryLocalAndBadOnesNothing) {
    GeoLookup geo;
    ASSERT_TRUE(geo.HasIPv4()) << "geoip-database (scripts/setup) is missing";
    struct Case {
        const char* address;
        const char* code;  // nullptr: {}
    };
    const Case cases[] = {
        {"8.8.8.8", "US"},          {"::ffff:8.8.8.8", "US"},  {"2001:4860:4860::8888", "US"},
        {"127.0.0.1", nullptr},     {"10.1.2.3", nullptr},     {"172.16.5.4", nullptr},
        {"192.168.0.10", nullptr},  {"169.254.1.1", nullptr},  {"::1", nullptr},
        {"fe80::1", nullptr},       {"fd00::1", nullptr},      {"not an address", nullptr},
        {"", nullptr},              {"8.8.8.8.8", nullptr},
    };
    for (const auto& c : cases) {
        const auto body = nlohmann::json::parse(geo.Answer(c.address));
        if (!c.code) {
            EXPECT_EQ(body, nlohmann::json::object()) << c.address;
            continue;
        }
        EXPECT_EQ(body.value("countryCode", ""), c.code) << c.address;
        EXPECT_EQ(body.value("country", ""), "United States") << c.address;
    }
}

TEST(GeoRoute, MissingDatabaseAnswersNothing) {
    GeoLookup geo("/nonexistent-geoip-folder");
    EXPECT_FALSE(geo.HasIPv4());
    EXPECT_EQ(geo.Answer("8.8.8.8"), "{}");
}
