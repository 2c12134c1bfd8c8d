#include "online/social/PutRank.h"

#include "online/GameServerClient.h"
#include "online/social/SocialLink.h"

namespace Online {

void PutRank::Put() {
    const Player::PlayerData* record = OwnRecord();
    if (!record || !IsSignedIn()) return;
    GameServerClient::Get().PutRank(*record);
}

}  // namespace Online
