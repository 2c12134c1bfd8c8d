/*
 * Reads and changes the one room kept in the App's run state. Getters take the match rules out of
 * the room string through the Wire helpers and fall back to fixed values when a field cannot be
 * read. A player list from the server is stored here, and a full one moves the room to PLAY and
 * loads the game scene.
 */
#include "online/RoomManager.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "online/SocketManager.h"
#include "playerdata/PlayerManager.h"
#include "puzzle/GameContext.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenSounds.h"

namespace Online {

RoomState& RoomManager::State() { return Engine::App::Current().State<RoomState>(); }

std::string RoomManager::GenerateRoomCode() {
    std::string code;
    // Digits are joined as text, so leading zeros stay: 0, 4, 1, 7, 2, 5 gives "041725".
    for (int i = 0; i < 6; ++i) code += static_cast<char>('0' + Engine::Random::Range(0, 9));
    return code;
}

std::string RoomManager::Field(const std::string& room, int index) { return Wire::RoomStringField(room, index); }

int RoomManager::GetNumberMonster() {
    return Wire::RoomMonsters(RoomInfo().value_or("")).value_or(0);
}

int RoomManager::GetMode() {
    // Both an unset and an empty string mean no room, because DeleteRoom leaves "" behind.
    if (!RoomInfo() || RoomInfo()->empty()) return -1;
    return Wire::RoomStringNumber(*RoomInfo(), Wire::RoomField::Mode).value_or(-1);
}

std::string RoomManager::GetRoomCode() {
    if (!RoomInfo() || RoomInfo()->empty()) return {};
    return Wire::RoomStringField(*RoomInfo(), Wire::RoomField::Code);
}

// Resets the match and the wait, but leaves the invited ids and the WaitingIcon flag as they are.
void RoomManager::DeleteRoom() {
    RoomStatus() = Online::RoomStatus::NONE;
    RoomInfo() = "";
    RoomCode() = "";
    SocketWin() = "";
    if (PlayerRoomList()) PlayerRoomList()->clear();
    State().Booked.reset();
    State().WaitKind = RoomState::Waiting::None;
    State().WaitSid.clear();
}

PlayerRoomConfig RoomManager::GetPlayerRoomConfig() {
    PlayerRoomConfig config;
    // Without player data only the socket id is filled in.
    if (const auto* data = Player::PlayerManager::GetPlayerData()) {
        config.FbId = data->FbId;
        config.Username = data->Username;
        config.CountryCode = data->CountryCode;
    }
    config.SocketId = SocketManager::CurrentSocketId();
    return config;
}

std::string RoomManager::MakeRoomString(const std::string& fbId, const std::string& monsters, int mode,
                                        const std::string& code) {
    return Wire::MakeRoomString(fbId, monsters, mode, code);
}

int RoomManager::StarsForMode(int mode) { return mode >= 0 && mode <= 2 ? mode + 1 : 0; }

RoomBody RoomManager::GetRoomBody() {
    RoomBody body;
    body.room = RoomInfo();
    body.player = GetPlayerRoomConfig();
    body.maxPlayers = MAX_PLAYER;
    return body;
}

bool RoomManager::OnRoomPlayers(const std::vector<PlayerRoomConfig>& players, std::optional<uint32_t> seed) {
    // Checked before anything is stored, so a refused match leaves the room state unchanged.
    if (players.size() == static_cast<size_t>(MAX_PLAYER) && !Wire::RoomMonsters(RoomInfo().value_or(""))) {
        Engine::Log::Warning("[Room] match refused: room \"" + RoomInfo().value_or("") + "\" has no virus count from " +
                             std::to_string(Wire::MinRoomMonsters) + " to " + std::to_string(Wire::MaxRoomMonsters));
        return false;
    }
    PlayerRoomList() = players;
    Puzzle::GameContext::GameChallenge();
    Puzzle::GameContext::BottleSeed() = seed;
    // A list of another size is stored but starts no match; that still counts as accepted.
    if (players.size() != static_cast<size_t>(MAX_PLAYER)) return true;
    if (State().WaitingIcon) {
        // Cleared before the event, so listeners already see the wait as over and a repeated
        // answer does not raise it again.
        State().WaitingIcon = false;
        State().WaitOver.Raise();
    }
    // Set before the scene loads so that InMatch already holds during the load. The old booking is
    // cleared because it would block this match's result.
    RoomStatus() = Online::RoomStatus::PLAY;
    State().Booked.reset();
    State().WaitKind = RoomState::Waiting::None;
    Screens::LoadScene(Screens::SceneNames::MainGameScene);
    return true;
}

}  // namespace Online
