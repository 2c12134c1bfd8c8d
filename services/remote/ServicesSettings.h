// The services' scene settings, read from the game's assets (settings/services.json): the
// configuration and geolocation addresses, the push id, the game-server choice, advert
// identifiers and defaults, the store page and the database address. None of these values is
// part of the code.
#pragma once
#include "services/remote/VeskRespone.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VeskGame {

struct AdmobIds {
    std::string APP_ID, BANNER_ID, INTERSTITIAL_ID, REWARD_ID;
    std::string APP_ANDROID_ID, BANNER_ANDROID_ID, INTERSTITIAL_ANDROID_ID, REWARD_ANDROID_ID;
};
CAPSA_JSON_RECORD(AdmobIds, APP_ID, BANNER_ID, INTERSTITIAL_ID, REWARD_ID, APP_ANDROID_ID, BANNER_ANDROID_ID,
                  INTERSTITIAL_ANDROID_ID, REWARD_ANDROID_ID)

struct ServicesSettings {
    std::string urlDropbox;
    std::string urlParsebin;
    std::string GeoUrl;
    std::string PushId;
    int32_t ServerType = 0;  // 0 VPS (the document's address), 1 LOCAL
    std::string LocalServer;
    std::string StorePageUrl;
    AdmobIds Admob;
    std::string VidnetAppId;
    VeskGame::AdConfig AdConfig;
    std::vector<VeskBannerAction> Banners;
    std::vector<VeskInterAction> Inters;
    std::vector<VeskVideoMediation> Videos;
    std::string FirebaseUrl;
    std::string FirebaseTable;
    std::string AvatarUrl;  // players' pictures, "{id}" for the id; empty: the game server's

    // The shipped settings; on a missing or broken file, an error line and these defaults.
    static ServicesSettings Load();

    // Points everything at one server: the document from http://HOST:PORT/config.json (both
    // addresses), geolocation from its /geo, the socket at HOST:PORT; with https://HOST[:PORT]
    // all of it over TLS.
    void UseServer(const std::string& address);
};
CAPSA_JSON_RECORD(ServicesSettings, urlDropbox, urlParsebin, GeoUrl, PushId, ServerType, LocalServer, StorePageUrl,
                  Admob, VidnetAppId, AdConfig, Banners, Inters, Videos, FirebaseUrl, FirebaseTable, AvatarUrl)

// "host:port" with a host of letters, digits, dots, dashes (or a bracketed IPv6 address) and a
// port 1-65535; false for anything else.
bool IsHostPort(std::string_view text);
// The same, or http://HOST:PORT, or https://HOST[:PORT] (port 443 when absent).
bool IsServerAddress(std::string_view text);

}  // namespace VeskGame
