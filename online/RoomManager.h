// The client's room: its status, the room string with the match's rules, the typed code, the
// winner of the match and the players as the server last reported them. Kept in the run state
// of the App: it survives scene loads and is gone with the App.
// The room string's format is in WireEvents.h.
#pragma once
#include "engine/core/Event.h"
#include "online/WireEvents.h"
#include "online/WireRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Online {

enum class RoomStatus : int32_t { NONE = 0, WAIT = 1, PLAY = 2 };

enum class RoomIndex : int32_t { FBID = 1, MONSTER = 2, MODE = 3, ROOMCODE = 5 };

// One run's room, held by the App.
struct RoomState {
    Online::RoomStatus Status = Online::RoomStatus::NONE;
    std::optional<std::string> Info;
    std::optional<std::string> Code;
    std::optional<std::string> SocketWin;
    std::optional<std::vector<PlayerRoomConfig>> Players;
    std::vector<std::string> ChallengeMe;
    // The waiting icon is up; the icons listen for the match start that takes them down.
    bool WaitingIcon = false;
    Engine::Event<> WaitOver;
    // The running match's result once it is committed to the save document (true: a win);
    // nothing books a second one.
    std::optional<bool> Booked;
    // What this player waits with (a made room or a quick-join queue) and the session id it was
    // sent from: the server forgets both when that connection goes.
    enum class Waiting { None, Host, Quick } WaitKind = Waiting::None;
    std::string WaitSid;
};

class RoomManager {
public:
    static constexpr int MAX_PLAYER = Wire::RoomPlayers;

    // The running App's room.
    static RoomState& State();
    static Online::RoomStatus& RoomStatus() { return State().Status; }
    static std::optional<std::string>& RoomInfo() { return State().Info; }
    static std::optional<std::string>& RoomCode() { return State().Code; }
    static std::optional<std::string>& SocketWin() { return State().SocketWin; }
    static std::optional<std::vector<PlayerRoomConfig>>& PlayerRoomList() { return State().Players; }
    static std::vector<std::string>& ChallengeMeList() { return State().ChallengeMe; }

    // Six digits, each uniform in 0..8 (9 never occurs), in drawing order.
    static std::string GenerateRoomCode();
    // Field 2 of RoomInfo as an integer ("07" reads 7); 0 when it is not one or lies outside 5-50.
    static int GetNumberMonster();
    // -1 without a room, else field 3 as an integer (-1 when it is not one).
    static int GetMode();
    // "" without a room, else field 5.
    static std::string GetRoomCode();
    static bool IsStatusWait() { return RoomStatus() == Online::RoomStatus::WAIT; }
    static void DeleteRoom();
    // This player's FbId, Username, CountryCode and the current session id.
    static PlayerRoomConfig GetPlayerRoomConfig();

    // "r_" + social id + "_" + monsters + "_" + mode + "_2_" + code.
    static std::string MakeRoomString(const std::string& fbId, const std::string& monsters, int mode,
                                      const std::string& code);
    // Field `index` of a room string; empty when it has fewer fields.
    static std::string Field(const std::string& room, int index);
    // Stars a result is worth in a room of this mode: 1, 2, 3; 0 for anything else.
    static int StarsForMode(int mode);
    // The room body {"room", "player", "maxPlayers": 2} of RoomInfo.
    static RoomBody GetRoomBody();

    // The match start of a two-player answer (joined by list, code or quick join): the list
    // stored and the difficulty set to Challenge; with exactly two players the waiting icon
    // goes, the status becomes PLAY and the game scene loads. `seed`: the bottle the server
    // deals both players, none for a server that deals none.
    // A two-player answer whose room has no virus count in range starts nothing (logged, false).
    static bool OnRoomPlayers(const std::vector<PlayerRoomConfig>& players,
                              std::optional<uint32_t> seed = std::nullopt);
    // A match is being played: room answers must not restart or blank it.
    static bool InMatch() { return RoomStatus() == Online::RoomStatus::PLAY; }
};

}  // namespace Online
