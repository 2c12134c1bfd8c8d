// The remote configuration document and the geolocation reply. Every record is plain data read
// by member name; a missing member keeps its default (false, 0, empty, or an absent list).
#pragma once
#include "engine/json/JsonUtils.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VeskGame {

struct AdConfig {
    bool BannerShow = false;
    bool InterShow = false;
    bool VideoShow = false;
};
CAPSA_JSON_RECORD(AdConfig, BannerShow, InterShow, VideoShow)

// One screen that asks for a banner ("menu", "mode", "game").
struct VeskBannerAction {
    std::string action;
    bool show = false;
};
CAPSA_JSON_RECORD(VeskBannerAction, action, show)

// One moment that may show an interstitial: every count-th time; -1 never, 0 and 1 always.
struct VeskInterAction {
    std::string action;
    int32_t count = 0;
};
CAPSA_JSON_RECORD(VeskInterAction, action, count)

// One rewarded-video network: `view` videos in a row before the next network, by priority.
struct VeskVideoMediation {
    std::string mediation;
    int32_t view = 0;
    int32_t priority = 0;
};
CAPSA_JSON_RECORD(VeskVideoMediation, mediation, view, priority)

struct MoreGameData {
    std::string icon;
    std::string name;
    std::string url;
};
CAPSA_JSON_RECORD(MoreGameData, icon, name, url)

struct GameData {
    int32_t Version = 0;     // above 1 asks the player to upgrade
    int32_t Rate = 0;        // finished games in a run before the rating prompt
    std::string GameServer;  // host:port of the game server; empty starts no socket
};
CAPSA_JSON_RECORD(GameData, Version, Rate, GameServer)

// The document's root. The lists are optional so that "absent" and "empty" differ.
struct Config {
    VeskGame::AdConfig AdConfig;
    std::optional<std::vector<VeskBannerAction>> Banners;
    std::optional<std::vector<VeskInterAction>> Inters;
    std::optional<std::vector<VeskVideoMediation>> Videos;
    std::optional<std::vector<MoreGameData>> MoreGames;
    std::optional<VeskGame::GameData> GameData;
};
CAPSA_JSON_RECORD(Config, AdConfig, Banners, Inters, Videos, MoreGames, GameData)

// An empty container: the document maps onto its nested Config.
struct VeskRespone {
    using Config = VeskGame::Config;
};

// The geolocation reply; other members are skipped.
struct GeoIP {
    std::string countryCode;
    std::string country;
};
CAPSA_JSON_RECORD(GeoIP, countryCode, country)

}  // namespace VeskGame
