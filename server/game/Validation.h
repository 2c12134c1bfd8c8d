// Checks and normalises every body a client sends: types, sizes, and only the listed
// members, in their declared order. A body that fails is refused as a whole.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace capsa::server {

using Json = nlohmann::ordered_json;

constexpr size_t MaxIdLength = 64;        // ids, names, country fields, push ids
constexpr size_t MaxChatLength = 300;     // lobby chat text and invitation text
constexpr size_t MaxSkins = 64;
constexpr int MinMonsters = 5;
constexpr int MaxMonsters = 50;

// "r_<fbid>_<monsters>_<mode>_2_<code>"
struct RoomString {
    std::string FbId;
    int Monsters = 0;
    int Mode = 0;
    std::string Code;
};

std::optional<RoomString> ParseRoomString(std::string_view text);
bool IsRoomCode(std::string_view text);   // exactly six ASCII digits
size_t Utf8Length(std::string_view text);

// Reads `key` of `obj` as a string of at most maxLength characters. Missing or null
// gives an empty string when allowNull; any other type fails.
std::optional<std::string> ReadString(const Json& obj, const char* key, size_t maxLength, bool allowNull);
// Reads `key` as a 32-bit integer; missing gives `fallback` when given, else fails.
std::optional<int> ReadInt(const Json& obj, const char* key, std::optional<int> fallback = std::nullopt);

// PlayerRoomConfig: FbId (required), Username, CountryCode; SocketId is always
// the server's own id for the sender, whatever the body says.
std::optional<Json> SanitizeRoomPlayer(const Json& player, const std::string& socketId);

// ChatMessage from a client: Type 0 (text) or 1 (emoji) only, Data 0, RoomId null.
std::optional<Json> SanitizeChatMessage(const Json& body);

// PlayerData with its nested records; FbId required.
std::optional<Json> SanitizePlayerData(const Json& body);

// {"mode": 0..3}
std::optional<int> ReadRankMode(const Json& body);

} // namespace capsa::server
