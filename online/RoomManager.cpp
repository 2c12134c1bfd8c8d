#include "online/RoomManager.h"

#include "engine/core/App.h"
#include "engine/core/Random.h"
#include "online/IconWait.h"
#include "online/SocketManager.h"
#include "playerdata/PlayerManager.h"
#include "puzzle/GameContext.h"
#include "screens/flow/SceneNames.h"
#include "screens/flow/ScreenSounds.h"

#include <charconv>

namespace Online {

namespace {

std::optional<int> ToInt(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

RoomState& RoomManager::State() { return Engine::App::Current().State<RoomState>(); }

std::string RoomManager::GenerateRoomCode() {
    std::string code;
    for (int i = 0; i < 6; ++i) code += static_cast<char>('0' + Engine::Random::Range(0, 9));
    return code;
}

std::string RoomManager::Field(const std::string& room, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = room.find('_', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const size_t end = room.find('_', start);
    return room.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int RoomManager::GetNumberMonster() {
    return ToInt(Field(RoomInfo().value_or(""), static_cast<int>(RoomIndex::MONSTER))).value_or(0);
}

int RoomManager::GetMode() {
    if (!RoomInfo() || RoomInfo()->empty()) return -1;
    return ToInt(Field(*RoomInfo(), static_cast<int>(RoomIndex::MODE))).value_or(-1);
}

std::string RoomManager::GetRoomCode() {
    if (!RoomInfo() || RoomInfo()->empty()) return {};
    return Field(*RoomInfo(), static_cast<int>(RoomIndex::ROOMCODE));
}

void RoomManager::DeleteRoom() {
    RoomStatus() = Online::RoomStatus::NONE;
    RoomInfo() = "";
    RoomCode() = "";
    SocketWin() = "";
    if (PlayerRoomList()) PlayerRoomList()->clear();
}

PlayerRoomConfig RoomManager::GetPlayerRoomConfig() {
    PlayerRoomConfig config;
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
    return "r_" + fbId + "_" + monsters + "_" + std::to_string(mode) + "_" + std::to_string(MAX_PLAYER) + "_" + code;
}

int RoomManager::StarsForMode(int mode) { return mode >= 0 && mode <= 2 ? mode + 1 : 0; }

RoomBody RoomManager::GetRoomBody() {
    RoomBody body;
    body.room = RoomInfo();
    body.player = GetPlayerRoomConfig();
    body.maxPlayers = MAX_PLAYER;
    return body;
}

void RoomManager::OnRoomPlayers(const std::vector<PlayerRoomConfig>& players) {
    PlayerRoomList() = players;
    Puzzle::GameContext::GameChallenge();
    if (players.size() != static_cast<size_t>(MAX_PLAYER)) return;
    if (IconWait::IsShow()) IconWait::HideAll();
    RoomStatus() = Online::RoomStatus::PLAY;
    Screens::LoadScene(Screens::SceneNames::MainGameScene);
}

}  // namespace Online
