// The wire records of the lobby chat, the match phrases and the ranking lists, in the member
// order the game server expects.
#pragma once
#include "engine/json/JsonUtils.h"
#include "playerdata/SaveRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Online {

// One lobby line: Type 0 text, 1 emoji ("e" with EmotionId), 4 an arena notice of the server.
struct ChatMessage {
    std::optional<std::string> FbId;
    std::optional<std::string> UserName;
    std::optional<std::string> Message;
    int32_t EmotionId = -1;
    int32_t Type = 0;
    int32_t Data = 0;
    std::optional<std::string> RoomId;
    std::optional<std::string> CountryCode;
    bool operator==(const ChatMessage&) const = default;
};
CAPSA_JSON_RECORD(ChatMessage, FbId, UserName, Message, EmotionId, Type, Data, RoomId, CountryCode)

// The lobby history, newest first.
struct ChatResponse {
    std::vector<ChatMessage> data;
};
CAPSA_JSON_RECORD(ChatResponse, data)

// A ranking, best first (also the players offered for challenges).
struct ResponseRank {
    std::vector<Player::PlayerData> list;
};
CAPSA_JSON_RECORD(ResponseRank, list)

// A canned phrase said by the other player of a match.
struct ResponseChatChallenge {
    int32_t id = 0;
};
CAPSA_JSON_RECORD(ResponseChatChallenge, id)

}  // namespace Online
