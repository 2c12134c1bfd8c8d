/*
 * Sends the whole record as JSON without waiting for an answer; a missing record sends nothing.
 */
#include "online/social/PutRank.h"

#include "online/social/SocialLink.h"

namespace Online {

void PutRank::Put() {
    const Player::PlayerData* record = OwnRecord();
    if (!record || !IsSignedIn()) return;
    SocialLink::Get().Send("put.ranks", JsonUtils::ToJson(*record), 0, nullptr);
}

}  // namespace Online
