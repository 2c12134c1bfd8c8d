// The game server's message bodies, member for member as they travel: records written with
// JsonUtils keep this declaration order, and reading takes only the members listed here.
#pragma once
#include "engine/json/JsonUtils.h"
#include "playerdata/SaveRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Online {

using Player::PlayerData;

// One player as the room messages describe it. Unset members differ from empty ones: without
// player data GetPlayerRoomConfig leaves the first three unset. Equality covers all four, so the
// same player on a new connection, with another SocketId, compares unequal.
struct PlayerRoomConfig {
    std::optional<std::string> FbId;
    std::optional<std::string> Username;
    std::optional<std::string> CountryCode;
    std::optional<std::string> SocketId;
    bool operator==(const PlayerRoomConfig&) const = default;
};
// A member added to the struct must be named here too, in declaration order, to be read and
// written.
CAPSA_JSON_RECORD(PlayerRoomConfig, FbId, Username, CountryCode, SocketId)

struct ResponseRoomPlayer {
    std::vector<PlayerRoomConfig> players;
};
CAPSA_JSON_RECORD(ResponseRoomPlayer, players)

struct ResponseQuickRoomPlayer {
    // Becomes RoomManager::RoomInfo, so it needs the six-field form that RoomManager::Field cuts
    // apart.
    std::optional<std::string> room;
    std::vector<PlayerRoomConfig> players;
};
CAPSA_JSON_RECORD(ResponseQuickRoomPlayer, room, players)

struct ResponseRoomList {
    std::vector<std::string> rooms;
};
CAPSA_JSON_RECORD(ResponseRoomList, rooms)

struct ResponseEatMonster {
    std::optional<std::string> socketId;
    int32_t monster = 0;
};
CAPSA_JSON_RECORD(ResponseEatMonster, socketId, monster)

struct ResponseWinGame {
    std::optional<std::string> socketId;
};
CAPSA_JSON_RECORD(ResponseWinGame, socketId)

struct ResponseLoseGame {
    std::optional<std::string> socketId;
};
CAPSA_JSON_RECORD(ResponseLoseGame, socketId)

struct ResponseDisconnect {
    std::optional<std::string> socketId;
};
CAPSA_JSON_RECORD(ResponseDisconnect, socketId)

struct ResponseChatChallenge {
    int32_t id = 0;
};
CAPSA_JSON_RECORD(ResponseChatChallenge, id)

struct ResponseRank {
    std::vector<PlayerData> list;
    // Per row: the server says replays back its totals ("Verified": true). Not a member of its
    // own on the wire; an old server's rows are all unverified.
    std::vector<bool> verified;
};
CAPSA_JSON_RECORD(ResponseRank, list)

struct ChatMessage {
    std::optional<std::string> FbId;
    std::optional<std::string> UserName;
    std::optional<std::string> Message;
    int32_t EmotionId = 0;
    int32_t Type = 0;  // 0 text, 1 emoji, 4 arena notice
    int32_t Data = 0;
    std::optional<std::string> RoomId;
    std::optional<std::string> CountryCode;
};
CAPSA_JSON_RECORD(ChatMessage, FbId, UserName, Message, EmotionId, Type, Data, RoomId, CountryCode)

struct ChatResponse {
    std::vector<ChatMessage> data;
};
CAPSA_JSON_RECORD(ChatResponse, data)

// Not on the wire: the JSON text of a response event, for a request's callback to read.
struct ResponseData {
    // Produced by dump(), so a callback has to parse it again; a plain string body keeps its JSON
    // quotes.
    std::string Data;
};

// Bodies the game sends.
struct RoomBody {
    std::optional<std::string> room;
    PlayerRoomConfig player;
    int32_t maxPlayers = 2;
};
CAPSA_JSON_RECORD(RoomBody, room, player, maxPlayers)

struct JoinCodeBody {
    std::optional<std::string> code;
    PlayerRoomConfig player;
    int32_t maxPlayers = 2;
};
CAPSA_JSON_RECORD(JoinCodeBody, code, player, maxPlayers)

struct RoomOnlyBody {
    std::optional<std::string> room;
};
CAPSA_JSON_RECORD(RoomOnlyBody, room)

struct EatMonsterBody {
    std::optional<std::string> room;
    int32_t monster = 0;
};
CAPSA_JSON_RECORD(EatMonsterBody, room, monster)

struct ChatGameBody {
    std::optional<std::string> room;
    int32_t id = 0;
};
CAPSA_JSON_RECORD(ChatGameBody, room, id)

struct ModeBody {
    int32_t mode = 0;
};
CAPSA_JSON_RECORD(ModeBody, mode)

}  // namespace Online
