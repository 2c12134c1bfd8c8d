/*
 * Reads the player's record afresh on each call; a missing record and a missing id both count as
 * signed out.
 */
#include "online/social/SocialLink.h"

#include "playerdata/PlayerManager.h"

namespace Online {

const Player::PlayerData* OwnRecord() { return Player::PlayerManager::GetPlayerData(); }

std::string OwnFbId() {
    const Player::PlayerData* data = OwnRecord();
    return data && data->FbId ? *data->FbId : std::string();
}

bool IsSignedIn() { return !OwnFbId().empty(); }

}  // namespace Online
