// The game server's event names and the room string, as they travel. Only the game-server
// client and the socket session spell them; screens go through the client's calls and events.
#pragma once
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace Online::Wire {

// Requests the game sends (an answer, where one comes, is the name + ".response").
inline constexpr const char* ListRooms = "list.rooms";
inline constexpr const char* CreateRooms = "create.rooms";
inline constexpr const char* QuickRooms = "quick.rooms";
inline constexpr const char* JoinRooms = "join.rooms";
inline constexpr const char* JoinCodeRooms = "join.code.rooms";
inline constexpr const char* LeaveRooms = "leave.rooms";
inline constexpr const char* EatMonsterGames = "eat.monster.games";
inline constexpr const char* WinGames = "win.games";
inline constexpr const char* LoseGames = "lose.games";
inline constexpr const char* LeaveGames = "leave.games";
inline constexpr const char* ChatGames = "chat.games";
inline constexpr const char* SendChats = "send.chats";
inline constexpr const char* ListChats = "list.chats";
inline constexpr const char* PutRanks = "put.ranks";
inline constexpr const char* PutReplay = "put.replay";
inline constexpr const char* InputGames = "input.games";
inline constexpr const char* ListRanks = "list.ranks";
inline constexpr const char* TopRanks = "top.ranks";
inline constexpr const char* TopScoreRanks = "topScore.ranks";
inline constexpr const char* ChallengeRanks = "challenge.ranks";
inline constexpr const char* InviteOnesignal = "invite.onesignal";

// The rules version this build races seeded bottles with, announced in its CONNECT auth as
// "races" (GameServerClient.cpp checks it is the rules library's).
inline constexpr int RacesRules = 1;

// The answer to the CONNECT (token, read-only flag).
inline constexpr const char* Connect = "connect";

// What the server pushes on its own.
inline constexpr const char* JoinRoomsResponse = "join.rooms.response";
inline constexpr const char* QuickJoinRoomsResponse = "quick.join.rooms.response";
inline constexpr const char* FullRoomsResponse = "full.rooms.response";
inline constexpr const char* EmptyRoomsResponse = "empty.rooms.response";
// A racer's join into a room of a client that does not race, or the other way round.
inline constexpr const char* MixedRoomsResponse = "mixed.rooms.response";
inline constexpr const char* EatMonsterGamesResponse = "eat.monster.games.response";
inline constexpr const char* WinGamesResponse = "win.games.response";
// A racer's win its streamed inputs do not back, or a stream past its bounds: {"room", "reason"}.
inline constexpr const char* WinGamesRefused = "win.games.refused";
inline constexpr const char* InputGamesRefused = "input.games.refused";
inline constexpr const char* LoseGamesResponse = "lose.games.response";
inline constexpr const char* DisconnectGamesResponse = "disconnect.games.response";
inline constexpr const char* ChatGamesResponse = "chat.games.response";
// The rival's connection dropped: {"socketId", "seconds"} the server waits; 0 when it is back.
inline constexpr const char* ReconnectingGamesResponse = "reconnecting.games.response";
inline constexpr const char* SendChatsResponse = "send.chats.response";
inline constexpr const char* ListChatsResponse = "list.chats.response";
// The token of an id this connection's first write claimed.
inline constexpr const char* TokenPlayers = "token.players";

// The answer event of a request: index 0 answers on "<ev>.response", index n on "<ev>.response.n".
inline std::string ResponseEvent(const std::string& ev, int index) {
    return index <= 0 ? ev + ".response" : ev + ".response." + std::to_string(index);
}

// ---- the room string ------------------------------------------------------------------------
// Six fields joined by "_": "r", the maker's social id, the virus count, the mode (0 Easy,
// 1 Normal, 2 Hard: the stakes), the player count "2" and the six-digit room code.

enum class RoomField : int { FbId = 1, Monsters = 2, Mode = 3, Code = 5 };

inline constexpr int RoomPlayers = 2;

inline std::string MakeRoomString(const std::string& fbId, const std::string& monsters, int mode,
                                  const std::string& code) {
    return "r_" + fbId + "_" + monsters + "_" + std::to_string(mode) + "_" + std::to_string(RoomPlayers) + "_" + code;
}

// Field `index` of a room string; empty when it has fewer fields.
inline std::string RoomStringField(const std::string& room, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = room.find('_', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const size_t end = room.find('_', start);
    return room.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
inline std::string RoomStringField(const std::string& room, RoomField field) {
    return RoomStringField(room, static_cast<int>(field));
}

// A field as a whole number ("07" reads 7); none when it is not one.
inline std::optional<int> RoomStringNumber(const std::string& room, RoomField field) {
    const std::string text = RoomStringField(room, field);
    int value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
    return value;
}

// The virus count a room may carry (the server refuses any other).
inline constexpr int MinRoomMonsters = 5;
inline constexpr int MaxRoomMonsters = 50;

// A room's virus count; none when the string carries no count in range. Cards, board and win
// all read this one value, so a room string cannot make them disagree.
inline std::optional<int> RoomMonsters(const std::string& room) {
    const auto n = RoomStringNumber(room, RoomField::Monsters);
    if (!n || *n < MinRoomMonsters || *n > MaxRoomMonsters) return std::nullopt;
    return n;
}

// The fields a room row shows: the virus count as typed and the stakes' name ("" for a mode
// that is none of the three).
struct RoomRow {
    std::string Monsters;
    std::string ModeName;
};
inline RoomRow ParseRoomRow(const std::string& room) {
    const std::string mode = RoomStringField(room, RoomField::Mode);
    RoomRow row;
    row.Monsters = RoomStringField(room, RoomField::Monsters);
    if (mode == "0") row.ModeName = "Easy";
    else if (mode == "1") row.ModeName = "Normal";
    else if (mode == "2") row.ModeName = "Hard";
    return row;
}

}  // namespace Online::Wire
